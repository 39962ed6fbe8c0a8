// Who administers each channel, from the chain alone: the check of one admin
// record, the scan of the admin addresses into records in chain order, a
// 20-second cache of the last scan, and the replay into the admin table.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "node/chain/tx_fetch.h"
#include "node/chain/txid_list.h"
#include "node/channels/governance_record.h"
#include "node/channels/record_source.h"
#include "node/messaging/signing_preimage.h"

namespace vn {

inline constexpr long kAdminScanLimit = 1000;
// How long a cached admin scan is used, in nanoseconds.
inline constexpr long long kAdminCacheLifetimeNs = 20'000'000'000LL;

struct AdminEntry {
    std::string handle;  // as the deciding record wrote it
    double join_fee = kMinJoinFeeBsv;
};
// Channel key (trimmed, lower-cased) -> its admin. No entry: no admin.
using AdminTable = std::map<std::string, AdminEntry>;

// One listed set of admin records, read into records in chain order.
struct AdminScan {
    std::vector<AdminRecord> records;
    bool ok = false;          // the scan answered
    bool incomplete = false;  // capped, partial, or some records could not be read
    bool listed = false;      // the confirmed history was read
    bool capped = false;      // a listing limit was reached
    bool partial = false;     // a history was listed only in part (its fetch failed)
    // Listed transactions that could not be read whole: any one of them may
    // be the claim, fee change, hand-over or leave that decides a channel.
    int failures = 0;
    int recent_failures = 0;
};

// The listing of the admin addresses.
struct AdminListing {
    std::vector<std::string> txids;
    TxidSet recent;
    bool listed = false;
    bool capped = false;
    bool partial = false;
    // When the listing was asked for (steady clock, ns): the chain it shows
    // is at least that old, and the cache counts its age from then.
    long long listed_at_ns = 0;
};

// Checks one transaction as an admin record. skip tells that it can never be
// one (a scan may skip-list it); false with skip clear may be read again.
// verdict, when given, tells how the transaction was read: Ok, Skip, Refused
// (read whole, no record now, never kept) or Retry (not read whole).
bool verify_admin_record(const std::string& txid, const TxPrefetchMap* prefetched,
                         AdminRecord& record, bool& skip, PayloadRead* verdict = nullptr);

// Reads the listed txids into scan.records (chain order) through the record
// cache; refreshes the admin scan cache (unless it holds a later listing, or
// the listing was asked for before the cache was last reset) and saves the
// oracle tx cache. A partial listing is never cached as valid: a claim
// missing from it would read as no admin.
bool scan_admin_claims(const AdminListing& listing, bool listing_ok, AdminScan& scan);

// Lists the admin addresses (progress 32 before, 38 after); true when the
// listing succeeded or returned any txid. Stamps the listing first.
bool admin_scan_worker(long limit, AdminListing& listing);

// The cached admin scan when it is younger than 20 seconds; copied out under
// the cache's lock. False (scan untouched) when there is none.
bool admin_scan_from_cache(AdminScan& scan);

// The full admin scan, or with use_cache and the ordinary limit, the cached
// one younger than 20 seconds.
bool admin_scan_cached(bool use_cache, long limit, AdminScan& scan);
// True when every listed admin record was read whole and the listing was
// whole: the scan can decide who administers a channel.
inline bool admin_scan_whole(const AdminScan& scan) {
    return scan.failures == 0 && !scan.partial;
}

// Drops the cached scan after an admin record was posted; a listing asked for
// before this call is never cached afterwards.
void reset_admin_scan_cache();

// Replays the records up to and including the position as_of (with as_of_txid
// breaking a tie) into the admin table.
AdminTable build_admin_table(const std::vector<AdminRecord>& records, const ChainPos& as_of,
                             std::string_view as_of_txid = {});

// Whether handle administered channel by the records up to as_of. Without a
// record list it scans (use_cache as admin_scan_cached) and answers false when
// that fails.
bool is_admin_at(const std::string& channel, const std::string& handle, const ChainPos& as_of,
                 std::string_view as_of_txid, const std::vector<AdminRecord>* records,
                 bool use_cache);

// 1: the channel has an admin (filled with its handle and fee), 0: none,
// -1: cannot tell (capped and no admin found).
int current_admin_of(const std::vector<AdminRecord>& records, bool capped,
                     const std::string& channel, std::string& admin, double& join_fee);

// current_admin_of over a scan read whole: a listing that reached its limit,
// one listed only in part, or a scan with a record it could not read cannot
// tell anything (-1), as what was not read may claim, hand over or leave any
// channel, or change its fee.
int scanned_channel_admin(const AdminScan& scan, const std::string& channel, std::string& admin,
                          double& join_fee);

// Whether `from`, as the channel's admin, handed the channel to `to` by a
// record that counted (an admin claim with actor from and handle to).
bool admin_handed_over(const std::vector<AdminRecord>& records, const std::string& channel,
                       const std::string& from, const std::string& to);

// 1 when the user administers the channel, 0 when not, -1 when the chain
// cannot tell now; admin is filled when the channel has one.
int is_admin_of(const std::string& channel, std::string& admin);

// is_admin_of by the mined admin records alone, which an unconfirmed record
// can no longer undo.
int mined_admin_of(const std::string& channel);

}  // namespace vn
