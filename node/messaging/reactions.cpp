// Received reactions: the checks, the store and the "[VN-REACT]" line.
#include "node/messaging/reactions.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_set>

#include "node/chain/payload_parse.h"
#include "node/channels/channel_state.h"
#include "node/core/tagged_output.h"
#include "node/core/text_helpers.h"
#include "node/messaging/contacts.h"
#include "node/messaging/pending_chat.h"
#include "node/messaging/record_fields.h"
#include "node/messaging/record_verify.h"
#include "node/wallet/coins.h"

namespace vn {
namespace {

using nlohmann::json;

// Judges reaction records that arrive in transactions and keeps the accepted ones in the shared
// recall cache. The receive functions confirm that a payload is a reaction and hand it to
// judge_react, which checks readability, signature, payment and fields in that order before
// storing. A reaction is printed when it is new, its sender is not blocked and it belongs to the
// current channel. Later replays come from the cache, not from the transactions. The cache lock is
// taken inside store_reaction, react_exists and print_cached_reactions, so a caller must not
// already hold it.
constexpr std::array<std::string_view, 8> kReactionNames = {"up",  "heart", "laugh", "wow",
                                                            "sad", "fire",  "eyes",  "party"};

// A missing "ts" or one of another type, such as the text "5", gives 0. Since reaction_well_formed
// does not look at the time, such a record is not refused for it.
std::int64_t number_or_zero(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_number() ? json_get_int(object, key) : 0;
}

// The txid, root and key are lower-cased here so that later lookups can compare them directly;
// emoji, handle and location keep their spelling.
ChatReaction reaction_from_record(const std::string& txid, const json& payload) {
    ChatReaction r;
    r.txid = to_lower_copy(txid);
    r.root = to_lower_copy(json_get_string(payload, "root"));
    r.emoji = json_get_string(payload, "emoji");
    r.handle = json_get_string(payload, "handle");
    r.pubkey = to_lower_copy(json_get_string(payload, "pubkey"));
    r.location = record_location(payload);
    r.ts = number_or_zero(payload, "ts");
    return r;
}

// Location and time are not required: a reaction without a location can be stored.
bool reaction_well_formed(const ChatReaction& r) {
    return is_txid_hex(r.root) && emoji_allowed(r.emoji) && !r.pubkey.empty() && !r.handle.empty();
}

// Stores the reaction under the cache lock; true when it was new.
bool store_reaction(const ChatReaction& r) {
    RecallCache& cache = recall_cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    return recall_cache_put_reaction(cache, r);
}

}  // namespace

bool emoji_allowed(std::string_view name) {
    return std::find(kReactionNames.begin(), kReactionNames.end(), name) != kReactionNames.end();
}

bool react_payment_ok(const OutputPayments& outputs) {
    const std::string channel_address = chat_protocol_address("parlo");
    bool paid_channel = false;
    // The sign tests in the loop come before the limit comparisons because subtracting a negative
    // amount from the maximum, or a positive one from the minimum, would itself overflow.
    std::int64_t total = 0;
    for (const OutputPayment& output : outputs) {
        if (output.address != channel_address)
            continue;
        paid_channel = true;
        // Each amount is bounded well inside the type: the total saturates
        // rather than overflow.
        if (output.sats > 0 && total > std::numeric_limits<std::int64_t>::max() - output.sats)
            total = std::numeric_limits<std::int64_t>::max();
        else if (output.sats < 0 && total < std::numeric_limits<std::int64_t>::min() - output.sats)
            total = std::numeric_limits<std::int64_t>::min();
        else
            total += output.sats;
    }
    // Outputs of 200 and 100 sats to the address total 300 and pass; 200 and 50 total 250 and
    // fail.
    return !paid_channel || total >= kReactionFeeSats;
}

bool react_payment_ok(const json& tx) {
    return react_payment_ok(output_payments(tx));
}

namespace {

bool is_react_payload(const json& payload) {
    return payload.is_object() && json_get_string(payload, "protocol") == "ZPT-Parlo" &&
           json_get_string(payload, "type") == "react";
}

// receive_react's judgement of a "react" payload, told whether its
// transaction's OP_RETURN data is readable (tx_has_op_return) and whether it
// paid enough (react_payment_ok).
int judge_react(const std::string& txid, const json& payload, bool readable, bool paid) {
    if (!readable)
        return kReactUnreadable;
    switch (check_signed_record(payload)) {
        case RecordTrust::Verified:
            break;
        case RecordTrust::Rejected:
            return kReactRefused;
        case RecordTrust::Undecided:
            // The key service could not be asked: judged again later, like a
            // chat record, rather than refused for good.
            return kReactUndecided;
    }
    if (!paid)
        return kReactRefused;
    const ChatReaction r = reaction_from_record(txid, payload);
    if (!reaction_well_formed(r))
        return kReactRefused;
    // A blocked sender's reaction is still stored, so the transaction counts as known. It is left
    // out when printing, and because print_cached_reactions asks about blocking at each replay, it
    // can appear there once the contact is unblocked.
    if (contact_is_blocked(r.handle)) {
        store_reaction(r);
        return kReactTaken;
    }
    // store_reaction has to stand on the left of the &&: it must run for reactions of other
    // channels too, which are kept without being printed.
    if (store_reaction(r) && to_lower_copy(r.location) == to_lower_copy(current_channel()))
        print_reaction_line(r);
    return kReactTaken;
}

bool react_record_finished(int code) {
    return code != kReactNotReaction && code != kReactUndecided;
}

}  // namespace

int receive_react(const std::string& txid, const json* given, const json& tx) {
    json taken;
    if (given == nullptr) {
        if (!tx_op_return_json(tx, taken))
            return kReactNotReaction;
        // From here on, given points either at the caller's payload or at the local taken, which
        // lives until the function returns.
        given = &taken;
    }
    if (!is_react_payload(*given))
        return kReactNotReaction;
    return judge_react(txid, *given, tx_has_op_return(tx), react_payment_ok(tx));
}

bool receive_react_record(const std::string& txid, const json& payload, const json& tx) {
    return react_record_finished(receive_react(txid, &payload, tx));
}

bool receive_react_record(const std::string& txid, const json& payload, const FetchedTx& tx) {
    // judge_react takes it for granted that the payload is a reaction, so the type is settled here
    // first.
    if (!is_react_payload(payload))
        return react_record_finished(kReactNotReaction);
    // A raw answer is weighed on its outputs' values and locks, read from its
    // bytes, as its document would be.
    const bool paid = react_payment_ok(output_payments(tx));
    return react_record_finished(judge_react(txid, payload, fetched_tx_has_op_return(tx), paid));
}

std::string reaction_tag_line(const ChatReaction& r) {
    return tag_line("[VN-REACT]", {r.txid, r.root, r.emoji, r.handle, r.pubkey,
                                   std::to_string(r.ts), r.location});
}

void print_reaction_line(const ChatReaction& reaction) {
    if (!stdout_is_console())
        emit_tag_line(reaction_tag_line(reaction));
}

// The stored key is lower-cased as well because entries read through reaction_from_json keep
// whatever case they were saved in.
bool react_exists(const std::string& root, const std::string& name, const std::string& pubkey) {
    const std::string root_key = to_lower_copy(root);
    const std::string key = to_lower_copy(pubkey);
    RecallCache& cache = recall_cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    return std::any_of(cache.react.begin(), cache.react.end(), [&](const auto& entry) {
        const ChatReaction& r = entry.second;
        return r.root == root_key && r.emoji == name && to_lower_copy(r.pubkey) == key;
    });
}

void print_cached_reactions(const std::string& channel_key, const std::vector<std::string>& ids) {
    std::unordered_set<std::string> wanted;
    for (const std::string& id : ids)
        wanted.insert(to_lower_copy(id));
    // Matches are copied out under the lock, so sorting and printing can go on after it is
    // released.
    std::vector<ChatReaction> shown;
    {
        RecallCache& cache = recall_cache();
        std::lock_guard<std::mutex> hold(cache.lock);
        for (const auto& [txid, r] : cache.react) {
            // The location is lower-cased here but channel_key is not, so a key with capitals
            // would match nothing.
            if (to_lower_copy(r.location) == channel_key && wanted.count(r.root) != 0 &&
                !contact_is_blocked(r.handle))
                shown.push_back(r);
        }
    }
    std::sort(shown.begin(), shown.end(), [](const ChatReaction& a, const ChatReaction& b) {
        // The txid settles equal times, which makes the order the same on each replay whatever
        // order the map yields.
        return a.ts != b.ts ? a.ts < b.ts : a.txid < b.txid;
    });
    for (const ChatReaction& r : shown)
        print_reaction_line(r);
}

}  // namespace vn
