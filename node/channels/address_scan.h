// The txids of the records at a protocol address: unconfirmed ones always
// fresh, the confirmed history through a scan cursor kept in the oracle tx
// cache, fetched again only when something new was confirmed there, when a
// larger limit is asked for, or for a full scan.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "node/chain/txid_list.h"

namespace vn {

// The stored record limit of a full fetch without a limit.
inline constexpr std::int64_t kUnlimitedScan = 2147483647;
// Newest confirmed txids compared against a cursor's tips.
inline constexpr long kScanProbeSize = 24;
inline constexpr std::size_t kScanTipCount = 16;

// The cursor of one scan key ("admin", "ban_legacy", "chlock", ...): the
// newest txids and the whole confirmed list of the last full fetch (newest
// first) and that fetch's limit.
struct ScanCursor {
    std::vector<std::string> tips;
    std::vector<std::string> list;
    std::int64_t limit = 0;
};

// Cursor accessors on the cache document, each under the cache lock.
std::vector<std::string> read_cache_list(const std::string& section, const std::string& key);
void write_cache_list(const std::string& section, const std::string& key,
                      const std::vector<std::string>& list);
// False for every key while the cache file found at load was invalid.
bool has_scan_tips(const std::string& key);
// True when the probe (the newest confirmed txids, read whole now) agrees
// with the cursor: the same tips, and the stored list opens with exactly the
// probe's txids (all of them when the probe holds the whole history). A
// stored list that holds a txid the chain no longer lists there, or lacks
// one it lists, never outvotes the chain: the history is read again.
bool scan_cursor_matches(const std::string& key, const std::vector<std::string>& probe);
std::int64_t scan_limit_of(const std::string& key);
void save_scan_cursor(const std::string& key, const std::vector<std::string>& list, long limit);
ScanCursor read_scan_cursor(const std::string& key);

// One address: its unconfirmed txids, then confirmed ones (newest first) up to
// limit beyond the unconfirmed (limit <= 0: all). `recent` receives the
// unconfirmed txids that no confirmed list showed; `listed` tells whether the
// confirmed history was read. `partial` tells that the address could not be
// listed whole: the unconfirmed listing failed or was cut short, or the full
// fetch of the confirmed history failed or was cut short by a failed page (or
// answered with nothing after the probe showed txids), so records may be
// missing, or the listings failed altogether and the history is unknown. An
// address whose listings answered without a txid has an empty history and is
// not partial. True when anything was listed.
bool scan_address_records(const std::string& address, long limit, const std::string& key,
                          std::vector<std::string>& out, TxidSet* recent = nullptr,
                          bool* listed = nullptr, bool* partial = nullptr);

// A role's current and legacy address, the current one's txids first, each
// txid once. `capped`: either address reached the limit, so older records may
// be missing. `partial`: either address was listed only in part or not at
// all.
bool scan_address_pair(const std::string& current, const std::string& legacy, long limit,
                       const std::string& key, const std::string& legacy_key,
                       std::vector<std::string>& out, TxidSet* recent = nullptr,
                       bool* listed = nullptr, bool* capped = nullptr, bool* partial = nullptr);

// The block height the last confirmed listing of a scan gave for the txid;
// 0 when none gave one. The height a transaction answer gives is a member
// beside the bytes its txid covers: where a listing gives one too, the two
// must agree before the answer's height orders a record.
std::int64_t listed_height_of(const std::string& txid);

// The address listings the scans use; tests replace them. Both answer as
// address_zeroconf_txids and address_confirmed_txids: true when the indexer
// answered with the listing (empty or not), false when it failed or was cut
// short.
struct ScanListingHooks {
    std::function<bool(const std::string& address, TxidList& list, long limit, TxidSet* seen)>
        zeroconf;
    std::function<bool(const std::string& address, TxidList& list, long limit)> confirmed;
};

namespace testing {
// Members left empty keep their real operation. Both forget the heights
// earlier listings gave.
void set_scan_listing_hooks_for_tests(ScanListingHooks hooks);
void reset_scan_listing_hooks_for_tests();
}  // namespace testing

}  // namespace vn
