// Who is banned where, from the chain alone: the check of one ban record, the
// ban state of one handle in one channel, the banned handles of one or all
// channels, and the highest deciding ban time seen per handle and channel.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "node/chain/tx_fetch.h"
#include "node/chain/txid_list.h"
#include "node/channels/governance_record.h"
#include "node/channels/record_source.h"

namespace vn {

inline constexpr long kBanScanLimit = 1000;

// clean handle lower-cased, LF, channel trimmed and lower-cased; empty when
// either part is. Every ban comparison goes through it.
std::string ban_key(const std::string& handle, const std::string& channel);

// Checks one transaction as a ban record; skip and verdict as for admin
// records.
bool verify_ban_record(const std::string& txid, const TxPrefetchMap* prefetched, BanRecord& record,
                       bool& skip, PayloadRead* verdict = nullptr);

// The newest counting record for a handle in a channel, by chain position; a
// record counts only when its actor administered the channel at that position.
struct BanDecision {
    bool found = false;
    BanRecord record;
};
BanDecision decide_ban(const std::vector<BanRecord>& bans, const std::vector<AdminRecord>& admins,
                       const std::string& handle, const std::string& channel);

// 1 banned, 0 not, -1 cannot tell, over the listing of the ban addresses. A
// listed ban transaction that could not be read whole may be the ban or the
// unban that decides: any such failure answers -1.
struct BanScanCounts {
    int failures = 0;
    int recent_failures = 0;
};
int scan_bans(const std::vector<AdminRecord>& admins, const std::vector<std::string>& txids,
              bool listing_ok, const std::string& handle, const std::string& channel,
              const TxidSet& recent, BanScanCounts& counts);

// The ban state from a fresh scan of the admin and ban addresses. complete:
// both listings read their confirmed history, neither only in part. A
// listing read only in part answers -1, whatever the part read says; with
// strict, a recent ban txid that could not be read turns 0 into -1.
int is_banned_in(const std::string& handle, const std::string& channel, bool strict, bool& complete,
                 int& recent_failures);

// Banned handles by channel (as written in its first record), each list
// sorted without regard to case; one channel or, with an empty channel, all.
// 0, or -1 when the chain cannot tell. capped: a limit was reached, or the ban
// or admin history was listed only in part, so the lists may be incomplete.
int ban_history(const std::string& channel, long limit, bool& capped,
                std::map<std::string, std::vector<std::string>>& banned);

// The highest deciding ban time per ban key; only grows.
void raise_ban_score(const std::string& key, std::int64_t score);
std::int64_t ban_score_of(const std::string& key);  // 0 when none

// The newest deciding ban record per ban key, by place in the chain: raises
// the key's mark (and its score) to the record and answers true when the
// record lies after the mark, or when the key had none; false leaves the mark.
// The record a mark names keeps its place as last read: read again (mined
// since), the mark moves with it and the answer is false.
bool raise_ban_mark(const std::string& key, const BanRecord& record);

// The txid of the key's mark while its record was not known to be mined (such
// a mark sorts after every block); empty when the mark is placed or absent.
// seen_height, when given, receives latest_governance_height() as it was when
// the mark was set.
std::string unplaced_ban_mark(const std::string& key, std::int64_t* seen_height = nullptr);

// When the key's mark names the txid: moves it to the record's place as now
// read, or, with no place (the transaction is no longer a counting record),
// removes it. Any other mark stays.
void follow_ban_mark(const std::string& key, const std::string& txid, const ChainPos* now_at);

namespace testing {
void clear_ban_scores_for_tests();
}  // namespace testing

}  // namespace vn
