// The "react" command: checks, signs and pays a reaction record, keeps it in
// the recall cache and shows it; every refusal is reported with its reason.
#include "node/messaging/react_commands.h"

#include <ctime>
#include <string_view>

#include <nlohmann/json.hpp>

#include "node/channels/channel_post.h"
#include "node/channels/channel_state.h"
#include "node/core/program_state.h"
#include "node/core/tagged_output.h"
#include "node/core/text_helpers.h"
#include "node/messaging/chat_commands.h"
#include "node/messaging/pending_chat.h"
#include "node/messaging/reactions.h"
#include "node/messaging/recall_cache.h"
#include "node/messaging/record_fields.h"
#include "node/messaging/record_signing.h"
#include "node/wallet/broadcast.h"
#include "node/wallet/coins.h"
#include "node/wallet/sends.h"
#include "node/wallet/wallet_state.h"

namespace vn {
namespace {

// Publishes the user's own reaction as a signed record carried by a payment. cmd_react makes its
// local checks first, then signs, looks for a duplicate, pays, and after a successful payment
// files the reaction in the shared recall cache. A step that fails ends the command through
// react_error with a short reason code, which console_text_for turns into a sentence for some of
// the codes. Signing comes before the duplicate check because the signer's public key is part of
// what identifies a duplicate.
std::string_view console_text_for(std::string_view reason) {
    if (reason == "fail")
        return "Reaction was not sent.";
    if (reason == "channel")
        return "Join a channel before leaving a reaction.";
    if (reason == "trel")
        return "Connect Trel to leave a reaction.";
    if (reason == "autopay")
        return "Turn Auto Pay on via the Settings to leave a reaction.";
    if (reason == "funds")
        return "Not enough funds for a reaction.";
    // "banned" and "already" end up here: for them react_error prints the tagged line and no
    // console sentence.
    return {};
}

}  // namespace

// The checks run in a fixed order and the first one that fails names the reason: with no channel
// selected and Trel not connected, the report says "channel".
void cmd_react(const std::string& id, const std::string& name) {
    const std::string root = to_lower_copy(id);
    if (!is_txid_hex(root) || !emoji_allowed(name))
        return react_error(root, name, "fail");
    if (no_channel_selected())
        return react_error(root, name, "channel");
    if (!trel_hd_connected())
        return react_error(root, name, "trel");
    if (autopay_mode() != kModeOn)
        return react_error(root, name, "autopay");
    if (channel_post_blocked())
        return react_error(root, name, "banned");
    // react_exists below looks at the cache in memory, so the cache has to be loaded before that
    // check.
    recall_cache_load();

    // One copy serves both the signed record and the cached reaction, so the two name the same
    // channel even if the selection changes meanwhile.
    const std::string channel = current_channel();
    nlohmann::json record = {{"protocol", "ZPT-Parlo"},
                             {"type", "react"},
                             {"location", channel},
                             {"handle", trel_paymail_alias()},
                             {"root", root},
                             {"emoji", name},
                             {"ts", static_cast<std::int64_t>(std::time(nullptr))},
                             {"enc_v", 0}};
    std::string error;
    if (!sign_record(record, error))
        return react_error(root, name,
                           error.find("Connect Trel") != std::string::npos ? "trel" : "fail");
    // The key is not among the fields set above; it can be read from the record only after
    // sign_record has succeeded.
    const std::string pubkey = json_get_string(record, "pubkey");
    if (react_exists(root, name, pubkey))
        return react_error(root, name, "already");

    // Written as it was signed, or not at all: a changed record would fail
    // every receiver's signature check after it was paid for.
    const std::optional<std::string> data = record_json_text(record);
    if (!data)
        return react_error(root, name, "fail");
    const std::string result = send_sats(chat_protocol_address("parlo"), kReactionFeeSats, *data);
    // compare takes at most the first seven characters, so an empty or shorter result counts as a
    // failure.
    if (result.compare(0, 7, "success") != 0) {
        const bool funds = result.find("insufficient") != std::string::npos ||
                           result.find("not enough") != std::string::npos;
        return react_error(root, name, funds ? "funds" : "fail");
    }
    // The txid and key are lower-cased as reaction_from_record does it. The cache key then matches
    // when this transaction also comes in through receive_react, and the reaction is not shown
    // twice.
    ChatReaction reaction{.txid = to_lower_copy(last_broadcast_txid()),
                          .root = root,
                          .emoji = name,
                          .handle = json_get_string(record, "handle"),
                          .pubkey = to_lower_copy(pubkey),
                          .location = channel,
                          .ts = json_get_int(record, "ts")};
    if (reaction.txid.empty())
        return react_error(root, name, "fail");
    bool fresh = false;
    {
        RecallCache& cache = recall_cache();
        std::lock_guard<std::mutex> hold(cache.lock);
        fresh = recall_cache_put_reaction(cache, reaction);
    }
    // Printed after the cache lock is released, and skipped when the received transaction was
    // stored first.
    if (fresh)
        print_reaction_line(reaction);
}

void react_error(const std::string& root, const std::string& name, const std::string& reason) {
    // Fields are cleaned: a root or name from the command line must not start
    // a new line or field.
    emit_tag_line(tag_line("[VN-REACT-ERR]", {root, name, reason}));
    std::string_view text = console_text_for(reason);
    if (!text.empty())
        emit_tag_line(text);
}

}  // namespace vn
