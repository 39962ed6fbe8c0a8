// Ordinal locks of channels: the lock and unlock records at the channel-lock
// address (the token id wrapped under a shared label), the rule that decides
// a channel's current lock, and the "lock channel", "change lock" and
// "remove lock" commands with the unlock that goes with an admin change.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "node/chain/tx_fetch.h"
#include "node/channels/admin_records.h"
#include "node/channels/governance_record.h"

namespace vn {

// One lock or unlock record as read back.
struct LockRecord {
    std::string txid;
    std::string type;  // "channel_lock" or "channel_unlock"
    std::string channel;
    std::string handle;
    std::string actor;
    std::string token;  // wrapped token id; empty for unlocks
    std::string pubkey;
    std::int64_t ts = 0;
    ChainPos pos;
};

// How one transaction of the lock address reads.
enum class LockRead {
    Valid,       // a record that counts
    Ignored,     // not a (counting) lock record
    Unreadable,  // the transaction could not be fetched now
};

// Reads one transaction as a lock record. The admin test runs over `admins`
// (the records of one admin scan).
LockRead parse_lock_record(const std::string& txid, LockRecord& record,
                           const TxPrefetchMap* prefetched, const std::vector<AdminRecord>& admins);

// The token id wrapped under the shared label (IV + AES-256-CBC, hex), and the
// reverse; empty on failure.
std::string wrap_lock_token(const std::string& token_id);
std::string unwrap_lock_token(const std::string& wrapped);

// 0 not locked, 1 locked (token_id set), -1 cannot tell: the lock address
// could not be listed, the lock or admin history was listed only in part, the
// admin scan failed, or the newest lock's token does not unwrap. A listed
// transaction that cannot be fetched twice is skipped.
int current_channel_lock(const std::string& channel, std::string& token_id);

// Pays one lock (or unlock) record of the channel; true when posted. With the
// HD wallet connected the record is signed and paid straight to the lock
// address (a signing failure is printed); otherwise the payment gate answers.
bool post_lock_record(const std::string& channel, bool unlock, const std::string& wrapped,
                      const std::string& memo);

// The lock commands act on the named channel, or with none on the current
// one. A newest lock whose token does not unwrap is replaced or removed only
// by the channel's admin by the mined admin records; so the admin can settle
// it from outside the channel, which nobody can join while it stands.
void lock_channel(const std::string& token_id, bool change, const std::string& channel = {});
void remove_channel_lock(const std::string& channel = {});
// Removes the channel's lock before an admin leave or hand-over; false (with
// the reason printed) when the unlock was not posted, or when the newest lock
// does not unwrap and the user is not the admin by the mined admin records.
// When the lock address or the admin records cannot be read it says that the
// lock was not removed and answers true: the change goes on.
bool remove_lock_on_admin_change(const std::string& channel);

// "lock channel <id>", "change lock [<channel>] <id>", "remove lock
// [<channel>]" (case-sensitive).
void channel_lock_command();

// The key role lookup the unlock rule asks (nullopt when it could not be
// read); tests replace it.
struct LockHooks {
    std::function<std::optional<std::string>(const std::string& pubkey)> host_role;
};

namespace testing {
void set_lock_hooks_for_tests(LockHooks hooks);
void reset_lock_hooks_for_tests();
}  // namespace testing

}  // namespace vn
