// The records of the paid chat and channel actions, built from the pending
// slots, and the payment that carries them. Each selecting mode is reset as
// soon as it is picked, so a record that fails to build never carries over.
#include "node/wallet/action_record.h"

#include <algorithm>
#include <ctime>
#include <optional>
#include <utility>

#include "node/channels/ban_record.h"
#include "node/channels/channel_state.h"
#include "node/channels/governance_record.h"
#include "node/channels/governance_steps.h"
#include "node/core/settings.h"
#include "node/core/text_helpers.h"
#include "node/messaging/dm_envelope.h"
#include "node/messaging/peer_keys.h"
#include "node/messaging/pending_chat.h"
#include "node/messaging/record_fields.h"
#include "node/messaging/record_signing.h"
#include "node/messaging/sealed_fields.h"
#include "node/paymail/operator_lookups.h"
#include "node/wallet/identity_signing.h"
#include "node/wallet/pending_record.h"
#include "node/wallet/sends.h"
#include "node/wallet/wallet_state.h"

namespace vn {
namespace {

using nlohmann::json;

// Turns the action waiting in the pending chat or channel slots into one JSON record and pays to
// have it carried. The paying call checks its arguments, picks and builds a record, applies the
// ban checks to channel posts, resolves the address and sends. A builder reports failure as text
// starting with "error: ", which goes back to the caller unchanged. Lock records can also be paid
// for directly from arguments, without the slots. Wallet, clock, signing and sending are reached
// through one replaceable set of hooks.
constexpr char kProtocol[] = "ZPT-Parlo";
// Bounds applied to the join fee of an admin claim; a fee outside them is moved to the nearer
// bound, not refused.
constexpr double kMinJoinFee = 0.00001;
constexpr double kMaxJoinFee = 1.0;

bool mode_is(int value, int wanted) {
    return value == wanted;
}
// For slots with two actions, 2 selects the first (lock, claim, join) and 3 its opposite (unlock,
// leave). Picking a slot puts it back to 1, which selects nothing.
bool mode_set(int value) {
    return value == 2 || value == 3;
}

// Gives an empty string when the key cannot be derived. The presence record then goes out without
// the key instead of failing.
std::string own_encryption_pub() {
    std::string pub, error;
    SecretString priv;
    if (!derive_encryption_key(pub, priv, error))
        return std::string();
    return pub;
}

ActionRecordHooks default_action_hooks() {
    return {
        .wallet_connected = trel_hd_connected,
        .own_alias = trel_paymail_alias,
        .current_channel = current_channel,
        .now = [] { return static_cast<std::int64_t>(std::time(nullptr)); },
        .sign = sign_record,
        .pack_dm = [](const std::string& text, const std::string& own, const std::string& to,
                      json& record,
                      std::string& error) { return pack_dm_text(text, own, to, record, error); },
        .encryption_pub = own_encryption_pub,
        .enforce_pending_ban = enforce_pending_ban,
        .ban_unsettled = has_unsettled_ban_records,
        .resolve_address = resolve_handle_address,
        .send = send_sats,
    };
}

// Built on first use and returned by reference, so a replacement made by a test is seen by all
// later calls.
ActionRecordHooks& action_hooks() {
    static ActionRecordHooks h = default_action_hooks();
    return h;
}

// One record being built: the record, or the error that ended it.
struct Built {
    json record;  // null: the payment carries no record
    std::string error;
};

Built failed(std::string text) {
    return {json(), "error: " + std::move(text)};
}

// For failures of a chat record: the send state is reset as well, which the channel builders do
// not do.
Built chat_failed(std::string text) {
    reset_send_state();
    return failed(std::move(text));
}

// Takes the record by value because signing works on it in place; on failure the half-made record
// is dropped and only the error returns.
Built signed_record(json record) {
    std::string error;
    if (!action_hooks().sign(record, error))
        return failed(error);
    return {std::move(record), std::string()};
}

// Builds a direct message or a channel post from the pending chat. Both kinds share the protocol,
// location and time fields, then the signing and the sealing of names at the end. Every failure
// leaves through chat_failed.
Built build_chat_record() {
    PendingChat& chat = pending_chat();
    const std::string handle = action_hooks().own_alias();
    if (chat.text.empty() || chat.text.size() > kMaxChatTextBytes)
        return chat_failed("message length invalid");
    // The location is the channel stored with the message, not the one current at this moment.
    json record = {
        {"protocol", kProtocol}, {"location", chat.channel}, {"ts", action_hooks().now()}};
    if (mode_is(chat.whisper, 2)) {
        if (handle.empty() || chat.recipient.empty())
            return chat_failed("missing handle for direct message");
        record["type"] = "whisper";
        record["handle"] = handle;
        record["to_handle"] = chat.recipient;
        std::string error;
        // The packer writes its fields straight into the record, so it must run before the signing
        // below. It may fail without a text, hence the fallback.
        if (!action_hooks().pack_dm(chat.text, handle, chat.recipient, record, error))
            return chat_failed(error.empty() ? "failed to encrypt direct message" : error);
        if (!chat.notice.empty())
            record["notice"] = chat.notice;
        // The notice goes out with one direct message and must not be repeated in the next.
        chat.notice.clear();
    } else {
        if (handle.empty())
            return chat_failed("missing handle for channel message");
        std::string sealed;
        if (!seal_text(chat.text, sealed))
            return chat_failed("failed to encrypt channel message");
        record["pmessage1"] = sealed;
        // A reply needs both the mode and a root; with either missing the text is posted as an
        // ordinary message. Mode and root are cleared once used, so that the next post does not
        // join the same thread.
        if (mode_is(chat.thread, 2) && !chat.thread_root.empty()) {
            record["type"] = "thread_reply";
            record["root"] = chat.thread_root;
            chat.thread = 1;
            chat.thread_root.clear();
        } else {
            record["type"] = "message";
        }
        record["handle"] = handle;
        record["enc_v"] = 3;
    }
    std::string error;
    if (!action_hooks().sign(record, error))
        return chat_failed(error);
    // Names are sealed after signing, so the signature is made over the record as it was before
    // sealing. Swapping the two steps would change what is signed.
    if (!seal_record_names(record, error))
        return chat_failed(error.empty() ? "failed to seal names" : error);
    return {std::move(record), std::string()};
}

// A channel's lock or unlock record before signing. One without its handle,
// its channel or (for a lock) its token is refused: readers ignore it.
Built lock_record(const std::string& handle, const std::string& channel, bool lock,
                  const std::string& token) {
    if (handle.empty())
        return failed("missing handle for channel lock");
    if (channel.empty())
        return failed("channel has no name");
    if (lock && token.empty())
        return failed("missing wrapped token id");
    // The time passes through next_governance_time, as in the admin and ban records; chat and
    // presence records take the clock as it is.
    json record = {{"protocol", kProtocol},
                   {"type", lock ? "channel_lock" : "channel_unlock"},
                   {"handle", handle},
                   {"channel", channel},
                   {"ts", next_governance_time(action_hooks().now())}};
    if (lock)
        record["token"] = token;
    return {std::move(record), std::string()};
}

// Both slots are copied and cleared before anything can fail, so a refused lock leaves no channel
// or token for the next one. An empty channel slot means the current channel.
Built build_lock_record(bool lock) {
    PendingChannelRecord& slots = pending_channel_record();
    const std::string channel =
        slots.lock_channel.empty() ? action_hooks().current_channel() : slots.lock_channel;
    const std::string token = slots.lock_token;
    slots.lock_channel.clear();
    slots.lock_token.clear();
    Built built = lock_record(action_hooks().own_alias(), channel, lock, token);
    // Only a complete record is signed; a refusal passes through with its own error.
    return built.error.empty() ? signed_record(std::move(built.record)) : built;
}

// A claim may name another handle through the slot, but a leave is written for the wallet's own
// handle whatever the slot holds. Without an own handle both are refused.
Built build_admin_record(bool claim) {
    PendingChannelRecord& slots = pending_channel_record();
    const std::string own = action_hooks().own_alias();
    if (own.empty())
        return failed("missing Trel handle for admin claim");
    const std::string channel =
        slots.admin_channel.empty() ? action_hooks().current_channel() : slots.admin_channel;
    const std::string handle = slots.admin_handle.empty() ? own : slots.admin_handle;
    slots.admin_channel.clear();
    slots.admin_handle.clear();
    if (channel.empty())
        return failed("channel has no name");
    json record = {{"protocol", kProtocol},
                   {"type", claim ? "admin_claim" : "admin_leave"},
                   {"handle", claim ? handle : own},
                   {"channel", channel},
                   {"ts", next_governance_time(action_hooks().now())}};
    // For example, a fee of 0 is written as 0.00001 and a fee of 2.5 as 1.0.
    if (claim)
        record["join_fee"] = std::clamp(slots.join_fee, kMinJoinFee, kMaxJoinFee);
    return signed_record(std::move(record));
}

Built build_ban_record() {
    PendingChannelRecord& slots = pending_channel_record();
    // The channel the command checked, not the current one: a ban enforced
    // by the gate may have parked the admin by now.
    const std::string channel =
        slots.ban_channel.empty() ? action_hooks().current_channel() : slots.ban_channel;
    slots.ban_channel.clear();
    if (slots.ban_handle.empty() || channel.empty())
        return failed("missing handle or channel for ban");
    // The status text becomes the record's type as it stands, so anything but these two words is
    // stopped here.
    if (slots.ban_status != "banned" && slots.ban_status != "unbanned")
        return failed("invalid ban status");
    return signed_record({{"protocol", kProtocol},
                          {"type", slots.ban_status},
                          {"handle", slots.ban_handle},
                          {"channel", channel},
                          {"ts", next_governance_time(action_hooks().now())}});
}

// Handle and channel come from the slots, or from the wallet and the current channel where a slot
// is empty. Both slots are cleared before the checks.
Built build_presence_record(bool join) {
    PendingChannelRecord& slots = pending_channel_record();
    const std::string own = action_hooks().own_alias();
    const std::string channel =
        slots.presence_channel.empty() ? action_hooks().current_channel() : slots.presence_channel;
    std::string handle = slots.presence_handle.empty() ? own : slots.presence_handle;
    slots.presence_channel.clear();
    slots.presence_handle.clear();
    // One leading "@" is removed; a handle that was only "@" becomes empty and is refused below.
    if (!handle.empty() && handle.front() == '@')
        handle.erase(0, 1);
    if (handle.empty())
        return failed("missing Trel handle for channel presence");
    if (channel.empty())
        return failed("channel has no name");
    const std::int64_t ts = action_hooks().now();
    json record = {{"protocol", kProtocol},
                   {"type", join ? "channel_join" : "channel_leave"},
                   {"handle", handle},
                   {"channel", channel},
                   {"ts", ts}};
    // The key is optional. When present it is published in the record and also stored locally
    // under the wallet's own alias, with the same time as the record.
    const std::string enc_pub = action_hooks().encryption_pub();
    if (!enc_pub.empty()) {
        record["enc_pub"] = enc_pub;
        enc_pub_store(own, enc_pub, ts);
    }
    return signed_record(std::move(record));
}

// This record is not signed; the caller's data is placed in it unchanged. A missing handle is no
// error, the field is just left out.
Built build_game_record(const std::string& data) {
    json record = {{"protocol", settings().game_record_protocol},
                   {"hmac", data},
                   {"note", settings().game_record_note}};
    const std::string own = action_hooks().own_alias();
    if (!own.empty())
        record["handle"] = own;
    return {std::move(record), std::string()};
}

// Picks the one record the slots select, resetting the slot it picked.
Built build_selected_record(const std::string& data) {
    // The order of the tests is the priority: profile save, chat, lock, admin, ban, presence. One
    // call picks at most one, and the slots below it stay set for a later payment.
    PendingChat& chat = pending_chat();
    PendingChannelRecord& slots = pending_channel_record();
    // Without data the profile save is passed over and its slot stays selected.
    if (mode_is(slots.profile_save, 2) && !data.empty()) {
        slots.profile_save = 1;
        return build_game_record(data);
    }
    if (mode_is(chat.chat_pending, 2)) {
        chat.chat_pending = 1;
        return build_chat_record();
    }
    if (mode_set(slots.lock_mode)) {
        // The mode is read before the reset, which would otherwise lose the difference between 2
        // and 3.
        const bool lock = slots.lock_mode == 2;
        slots.lock_mode = 1;
        return build_lock_record(lock);
    }
    if (mode_set(slots.admin_mode)) {
        const bool claim = slots.admin_mode == 2;
        slots.admin_mode = 1;
        return build_admin_record(claim);
    }
    if (mode_is(slots.ban_flag, 2)) {
        slots.ban_flag = 1;
        return build_ban_record();
    }
    if (mode_set(slots.presence_mode)) {
        const bool join = slots.presence_mode == 2;
        slots.presence_mode = 1;
        return build_presence_record(join);
    }
    // Nothing selected is not an error: the null record makes this a plain payment.
    return {};
}

// A leading "@"/"$" run is dropped; what starts with "1" is an address,
// anything else is a handle or paymail to resolve.
std::string payment_address(const std::string& destination) {
    const std::string rest(without_handle_marks(destination));
    if (!rest.empty() && rest.front() == '1')
        return rest;
    // When the destination is nothing but marks, such as "$$", it is passed on whole instead of as
    // an empty string.
    return action_hooks().resolve_address(rest.empty() ? destination : rest);
}

}  // namespace

// Adding 0.5 before the cast, which cuts off the fraction, rounds a positive amount to the nearest
// satoshi: 0.000000016 BSV is 1.6, becomes 2.1 and yields 2. Negative amounts would not round this
// way; compose_and_pay turns them away first.
std::int64_t bsv_to_sats(double amount_bsv) {
    return static_cast<std::int64_t>(amount_bsv * 100000000.0 + 0.5);
}

// The checks on wallet, destination and amount come before any slot is touched, so a payment
// refused by them leaves the pending action selected. Later failures come after the pick, and the
// action must be staged again.
std::string compose_and_pay(const std::string& destination, double amount_bsv,
                            const std::string& data) {
    if (!action_hooks().wallet_connected())
        return "error: Connect Trel.";
    if (destination.empty())
        return "error: destination is empty.";
    // Written as a negated comparison so that a NaN amount is refused too.
    if (!(amount_bsv > 0))
        return "error: amount must be positive.";
    const PendingChat& chat = pending_chat();
    // Must be worked out before the record is built, because the build resets chat_pending and the
    // ban checks below would then be skipped.
    const bool channel_post = mode_is(chat.chat_pending, 2) && !mode_is(chat.whisper, 2);
    const Built built = build_selected_record(data);
    if (!built.error.empty())
        return built.error;
    // Direct messages and channel records are not held back by the ban checks.
    if (channel_post && action_hooks().enforce_pending_ban()) {
        reset_send_state();
        return "error: you have been banned from your previous channel.";
    }
    // A ban transaction not yet read may be the user's ban in this channel.
    if (channel_post && action_hooks().ban_unsettled()) {
        reset_send_state();
        return "error: could not check ban status. Try again in a moment.";
    }
    const std::string address = payment_address(destination);
    if (address.empty())
        return "error: no payment address for that paymail";
    // Written exactly as signed, or refused: a record that cannot be written
    // as JSON must not end a command (or a ban's leave post) half-way.
    std::optional<std::string> record_data;
    if (!built.record.is_null()) {
        record_data = record_json_text(built.record);
        if (!record_data)
            return "error: record text is not UTF-8";
    }
    const std::string result =
        action_hooks().send(address, bsv_to_sats(amount_bsv), record_data.value_or(std::string()));
    // Anything that begins with "success" is cut down to that one word, so callers can compare for
    // equality; other results pass unchanged.
    if (result.rfind("success", 0) == 0)
        return "success";
    return result;
}

// Pays for a lock or unlock at once, leaving the pending slots alone, with the configured lock
// address and the governance fee. sign_error is filled only when signing fails, which lets the
// caller tell that case from the others. The result of the send is returned as it comes, without
// the shortening done in compose_and_pay.
std::string pay_lock_record(const std::string& channel, bool lock, const std::string& token,
                            std::string& sign_error) {
    sign_error.clear();
    Built built = lock_record(action_hooks().own_alias(), channel, lock, token);
    if (!built.error.empty())
        return built.error;
    std::string error;
    if (!action_hooks().sign(built.record, error)) {
        // With no text from the signer the caller gets "Could not sign the lock." here and the
        // same words after "error: " as the result.
        sign_error = error.empty() ? "Could not sign the lock." : error;
        return "error: " + sign_error;
    }
    const std::optional<std::string> data = record_json_text(built.record);
    if (!data)
        return "error: record text is not UTF-8";
    return action_hooks().send(settings().channel_lock_address, kGovernanceFeeSats, *data);
}

namespace testing {

void set_action_record_hooks_for_tests(ActionRecordHooks replacement) {
    ActionRecordHooks& h = action_hooks();
    // Starting from the defaults drops the replacements of an earlier call. A member left unset in
    // the argument keeps its default, so a test names only the hooks it needs, and the unnamed
    // ones reach the real wallet and clock.
    h = default_action_hooks();
    if (replacement.wallet_connected)
        h.wallet_connected = std::move(replacement.wallet_connected);
    if (replacement.own_alias)
        h.own_alias = std::move(replacement.own_alias);
    if (replacement.current_channel)
        h.current_channel = std::move(replacement.current_channel);
    if (replacement.now)
        h.now = std::move(replacement.now);
    if (replacement.sign)
        h.sign = std::move(replacement.sign);
    if (replacement.pack_dm)
        h.pack_dm = std::move(replacement.pack_dm);
    if (replacement.encryption_pub)
        h.encryption_pub = std::move(replacement.encryption_pub);
    if (replacement.enforce_pending_ban)
        h.enforce_pending_ban = std::move(replacement.enforce_pending_ban);
    if (replacement.ban_unsettled)
        h.ban_unsettled = std::move(replacement.ban_unsettled);
    if (replacement.resolve_address)
        h.resolve_address = std::move(replacement.resolve_address);
    if (replacement.send)
        h.send = std::move(replacement.send);
}

void reset_action_record_hooks_for_tests() {
    action_hooks() = default_action_hooks();
}

}  // namespace testing
}  // namespace vn
