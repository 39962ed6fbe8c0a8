// Ordinal channel locks. The newest counting record of a channel decides, by
// its place in the chain (its record time only inside one block, and only
// within the record-time window), so a future-dated lock cannot outlast a
// later unlock. A join's lock check never fails open: no listing, a lock or
// admin history listed only in part (the lock record, or the claim that makes
// it count, may be in the missing part), no admin scan or a newest lock whose
// token does not unwrap answers -1 and the join waits. So does a listed
// transaction that cannot be read whole (it is fetched twice first): it may
// be the newest lock of the channel.
#include "node/channels/channel_lock.h"

#include <algorithm>
#include <vector>

#include "node/chain/payload_parse.h"
#include "node/channels/address_scan.h"
#include "node/channels/channel_state.h"
#include "node/channels/governance_steps.h"
#include "node/channels/record_source.h"
#include "node/core/aes_cbc.h"
#include "node/core/command_list.h"
#include "node/core/digests.h"
#include "node/core/program_state.h"
#include "node/core/settings.h"
#include "node/core/tagged_output.h"
#include "node/core/text_helpers.h"
#include "node/paymail/operator_lookups.h"
#include "node/wallet/action_record.h"
#include "node/wallet/coin_count.h"
#include "node/wallet/payment_gate.h"
#include "node/wallet/pending_record.h"
#include "node/wallet/wallet_state.h"

namespace vn {
namespace {

constexpr long kLockScanLimit = 400;
constexpr const char* kLockUnknownText =
    "Could not check the channel lock. Try again in a moment.\n";

LockHooks real_lock_hooks() {
    return LockHooks{.host_role = lookup_host_role};
}

LockHooks& lock_hooks() {
    static LockHooks h = real_lock_hooks();
    return h;
}

// The wrap key: SHA-256 of the shared label. Every node derives the same
// key, so the wrap keeps the token id from casual readers of the chain only.
void lock_wrap_key(SecretArray<32>& key) {
    const std::string& label = settings().lock_wrap_label;
    Digest32 digest =
        digest_sha256(reinterpret_cast<const std::uint8_t*>(label.data()), label.size());
    std::copy(digest.begin(), digest.end(), key.data());
    cleanse_bytes(digest.data(), digest.size());
}

// The channel a lock command acts on, trimmed: the one named on the line,
// else the current one; false (with the reason printed) when it is not a
// named channel, or Auto Pay or the wallet is missing.
bool lock_command_channel(const std::string& named, std::string& ch) {
    ch = trim_spaces(named.empty() ? current_channel() : named);
    if (is_unnamed_channel(ch)) {
        write_out_locked(named.empty() ? "You are not in a named channel. Join a channel first.\n"
                                       : "That channel cannot have an admin.\n");
        return false;
    }
    return governance_autopay_on() && governance_wallet_connected();
}

// The admin test of the lock commands; prints the refusal.
bool lock_admin_passes(const std::string& ch, const std::string& refusal) {
    std::string admin;
    const int is_admin = is_admin_of(ch, admin);
    if (is_admin < 0)
        write_out_locked(kVerifyAdminUnknownText);
    else if (is_admin == 0)
        write_out_locked(refusal);
    return is_admin > 0 && posts_as_admin(ch, admin);
}

// Whether the user may settle a lock whose token does not unwrap: nobody can
// tell what it locked to, not even by joining, so only the channel's admin by
// the mined admin records may replace or remove it (an unconfirmed record may
// still vanish). Prints why not.
bool settles_unreadable_lock(const std::string& ch) {
    const int admin = mined_admin_of(ch);
    if (admin < 0)
        write_out_locked(kVerifyAdminUnknownText);
    else if (admin == 0)
        write_out_locked(kLockUnknownText);
    return admin > 0;
}

std::string lock_question(const std::string& head) {
    return head + "\n\nRecording it on-chain costs " + governance_fee_text() + " BSV.";
}

// A channel's lock as the lock check and the admin change tell it apart.
enum class LockState {
    open,       // no counting lock record
    locked,     // token_id set
    bad_token,  // the newest lock's token does not unwrap
    unknown,    // the lock address or the admin records could not be read whole
};

// What a lock record's signature covers, in its signed forms.
std::string lock_content(const LockRecord& r) {
    return r.type + "\n" + to_lower_copy(trim_spaces(r.channel)) + "\n" +
           to_lower_copy(clean_handle(r.handle)) + "\n" + to_lower_copy(clean_handle(r.actor)) +
           "\n" + std::to_string(r.ts) + "\n" + to_lower_copy(r.token);
}

LockState channel_lock_state(const std::string& channel, std::string& token_id) {
    token_id.clear();
    const std::string c = to_lower_copy(trim_spaces(channel));
    if (is_unnamed_channel(c))
        return LockState::open;
    std::vector<std::string> txids;
    bool partial = false;
    if (!scan_address_records(settings().channel_lock_address, kLockScanLimit, "chlock", txids,
                              nullptr, nullptr, &partial) ||
        partial)
        return LockState::unknown;
    AdminScan admins;
    if ((!admin_scan_cached(true, kAdminScanLimit, admins) && admins.records.empty()) ||
        !admin_scan_whole(admins))
        return LockState::unknown;
    TxPrefetchMap prefetched;
    record_source().prefetch(txids, prefetched);

    std::vector<LockRecord> records;
    for (const std::string& txid : txids) {
        LockRecord r;
        LockRead read = parse_lock_record(txid, r, &prefetched, admins.records);
        if (read == LockRead::Unreadable)  // fetched once more
            read = parse_lock_record(txid, r, nullptr, admins.records);
        // A lock transaction that cannot be read whole may be the newest lock
        // or unlock of this channel.
        if (read == LockRead::Unreadable)
            return LockState::unknown;
        if (read == LockRead::Valid && to_lower_copy(trim_spaces(r.channel)) == c)
            records.push_back(std::move(r));
    }
    drop_later_copies(records, lock_content);
    bool found = false;
    LockRecord best;
    for (LockRecord& r : records) {
        if (!found || record_before(best, r)) {
            best = std::move(r);
            found = true;
        }
    }
    if (!found || best.type == "channel_unlock")
        return LockState::open;
    token_id = unwrap_lock_token(best.token);
    return token_id.empty() ? LockState::bad_token : LockState::locked;
}

}  // namespace

std::string wrap_lock_token(const std::string& token_id) {
    if (token_id.empty())
        return {};
    SecretArray<32> key;
    lock_wrap_key(key);
    return aes256cbc_encrypt_hex(Bytes(token_id.begin(), token_id.end()), key);
}

std::string unwrap_lock_token(const std::string& wrapped) {
    SecretArray<32> key;
    lock_wrap_key(key);
    const Bytes plain = aes256cbc_decrypt_hex(wrapped, key);
    return std::string(plain.begin(), plain.end());
}

LockRead parse_lock_record(const std::string& txid, LockRecord& record,
                           const TxPrefetchMap* prefetched,
                           const std::vector<AdminRecord>& admins) {
    record = LockRecord{};
    if (txid.empty())
        return LockRead::Ignored;
    nlohmann::json tx, payload;
    // A transaction read whole that holds no good record can never lock.
    switch (read_signed_record(txid, prefetched, "chlock", "channel_lock", "channel_unlock", tx,
                               payload)) {
        case PayloadRead::Ok:
            break;
        case PayloadRead::Retry:
            return LockRead::Unreadable;
        case PayloadRead::Skip:
        case PayloadRead::Refused:
            return LockRead::Ignored;
    }
    LockRecord r;
    r.txid = txid;
    r.type = payload_text(payload, "type");
    r.handle = payload_text(payload, "handle");
    r.channel = payload_text(payload, "channel");
    r.actor = payload_text(payload, "actor");
    if (r.actor.empty())
        r.actor = r.handle;
    r.pubkey = payload_text(payload, "pubkey");
    if (r.handle.empty() || r.channel.empty() || r.actor.empty())
        return LockRead::Ignored;
    r.ts = message_timestamp(payload, tx);
    if (r.ts <= 0)
        return LockRead::Ignored;
    if (!place_record(r.ts, tx, r.pos))
        return unplaced_verdict(tx) == PayloadRead::Retry ? LockRead::Unreadable
                                                          : LockRead::Ignored;
    const bool admin = is_admin_at(r.channel, r.actor, r.pos, r.txid, &admins, false);
    if (r.type == "channel_lock") {
        r.token = payload_text(payload, "token");
        if (!admin || r.token.empty())
            return LockRead::Ignored;
    } else if (!admin) {
        if (r.pubkey.empty())
            return LockRead::Ignored;
        // An unlock by the architect's key counts; a role that could not be
        // read may be that, so the lock state waits for it.
        const std::optional<std::string> role = lock_hooks().host_role(r.pubkey);
        if (!role)
            return LockRead::Unreadable;
        if (*role != "architect")
            return LockRead::Ignored;
    }
    record = std::move(r);
    return LockRead::Valid;
}

int current_channel_lock(const std::string& channel, std::string& token_id) {
    switch (channel_lock_state(channel, token_id)) {
        case LockState::open:
            return 0;
        case LockState::locked:
            return 1;
        case LockState::bad_token:
        case LockState::unknown:
            break;
    }
    return -1;
}

bool post_lock_record(const std::string& channel, bool unlock, const std::string& wrapped,
                      const std::string& memo) {
    if (trel_hd_connected()) {
        std::string sign_error;
        const std::string answer = pay_lock_record(channel, !unlock, wrapped, sign_error);
        if (!sign_error.empty())
            write_out_locked(sign_error + "\n");
        else if (is_coin_hold_answer(answer))
            write_out_locked(answer + "\n");
        return answer.rfind("success", 0) == 0;
    }
    // Without the HD wallet the gate answers for the payment, as for every
    // paid record.
    PendingChannelRecord& slots = pending_channel_record();
    slots.lock_channel = channel;
    slots.lock_token = unlock ? std::string() : wrapped;
    slots.lock_mode = unlock ? 3 : 2;
    set_one_use_approval(kModeOn);
    const std::string answer =
        payment_gate(settings().channel_lock_address, kGovernanceFeeSats, memo, "");
    slots.lock_mode = 1;
    slots.lock_channel.clear();
    slots.lock_token.clear();
    set_one_use_approval(kModeOff);
    return gate_answer_ok(answer);
}

void lock_channel(const std::string& token_id, bool change, const std::string& channel) {
    std::string ch;
    if (!lock_command_channel(channel, ch))
        return;
    if (!lock_admin_passes(ch, std::string("Only the channel admin can ") +
                                   (change ? "change" : "set") + " the ordinal lock.\n"))
        return;
    if (token_id.empty()) {
        write_out_locked("token id is empty\n");
        return;
    }
    const std::string wrapped = wrap_lock_token(token_id);
    if (wrapped.empty()) {
        write_out_locked("could not wrap token id\n");
        return;
    }
    // The lock address's scan comes after the checks that cost nothing.
    std::string current_token;
    if (channel_lock_state(ch, current_token) == LockState::bad_token &&
        !settles_unreadable_lock(ch))
        return;
    const std::string question = lock_question(std::string(change ? "Change" : "Lock") +
                                               " channel \"" + ch + "\" to this ordinal?");
    if (!confirm_prompt(change ? "Change lock" : "Lock channel", question,
                        question + "\nProceed? (yes / no): ")) {
        write_out_locked("Lock cancelled.\n");
        return;
    }
    if (post_lock_record(ch, false, wrapped, change ? "Channel lock change" : "Channel lock"))
        write_out_locked("Channel \"" + ch + "\" is locked to that ordinal.\n");
    else
        write_out_locked("Lock was not posted.\n");
}

void remove_channel_lock(const std::string& channel) {
    std::string ch;
    if (!lock_command_channel(channel, ch) ||
        !lock_admin_passes(ch, "Only the channel admin can remove the ordinal lock.\n"))
        return;
    std::string token;
    switch (channel_lock_state(ch, token)) {
        case LockState::open:
            write_out_locked("Channel \"" + ch + "\" is not locked.\n");
            return;
        case LockState::unknown:
            write_out_locked(kLockUnknownText);
            return;
        case LockState::bad_token:
            if (!settles_unreadable_lock(ch))
                return;
            break;
        case LockState::locked:
            break;
    }
    const std::string question = lock_question("Remove the ordinal lock on \"" + ch + "\"?");
    if (!confirm_prompt("Remove lock", question, question + "\nProceed? (yes / no): ")) {
        write_out_locked("Remove lock cancelled.\n");
        return;
    }
    if (post_lock_record(ch, true, "", "Channel unlock"))
        write_out_locked("Ordinal lock on \"" + ch + "\" was removed.\n");
    else
        write_out_locked("Lock was not removed.\n");
}

bool remove_lock_on_admin_change(const std::string& channel) {
    const std::string not_removed = "Could not remove the ordinal lock on \"" + channel + "\".\n";
    std::string token;
    switch (channel_lock_state(channel, token)) {
        case LockState::open:
            return true;
        case LockState::unknown:
            // An indexer outage must not hold an admin change back: it goes on,
            // and the user learns that a lock, if there is one, stays.
            write_out_locked(not_removed);
            return true;
        case LockState::bad_token:
            if (!settles_unreadable_lock(channel))
                return false;
            break;
        case LockState::locked:
            break;
    }
    if (post_lock_record(channel, true, "", "Channel unlock")) {
        write_out_locked("Ordinal lock on \"" + channel + "\" was removed.\n");
        return true;
    }
    write_out_locked(not_removed);
    return false;
}

namespace {

// The trimmed rest of a command line after its words and a blank; empty when
// there is none.
std::string command_rest(const std::string& line, Command command) {
    const std::size_t words = command_words(command).size();
    return line.size() > words + 1 ? trim_spaces(line.substr(words + 1)) : std::string();
}

// "change lock [<channel>] <token-id>": token ids hold no blanks, so a rest
// with one names the channel before its last word (a channel name may hold
// blanks); a single word is a token for the current channel.
void change_lock_line(const std::string& rest) {
    const std::size_t split = rest.find_last_of(" \t");
    if (split == std::string::npos)
        lock_channel(rest, true);
    else
        lock_channel(trim_spaces(rest.substr(split + 1)), true, trim_spaces(rest.substr(0, split)));
}

}  // namespace

void channel_lock_command() {
    const std::string& line = command_line();
    if (command_matches(line, Command::lock_channel)) {
        const std::string token = command_rest(line, Command::lock_channel);
        if (token.empty())
            write_out_locked("Usage: lock channel <token-id>\n");
        else
            lock_channel(token, false);
    } else if (command_matches(line, Command::change_lock)) {
        const std::string rest = command_rest(line, Command::change_lock);
        if (rest.empty())
            write_out_locked("Usage: change lock <token-id>\n");
        else
            change_lock_line(rest);
    } else if (command_matches(line, Command::remove_lock)) {
        remove_channel_lock(command_rest(line, Command::remove_lock));
    }
}

namespace testing {

void set_lock_hooks_for_tests(LockHooks hooks) {
    LockHooks h = real_lock_hooks();
    if (hooks.host_role)
        h.host_role = std::move(hooks.host_role);
    lock_hooks() = std::move(h);
}

void reset_lock_hooks_for_tests() {
    lock_hooks() = real_lock_hooks();
}

}  // namespace testing

}  // namespace vn
