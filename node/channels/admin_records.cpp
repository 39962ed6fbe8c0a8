// Admin records. Records count in chain order, not in the order of the times
// their authors wrote into them: a back-dated claim cannot take a channel that
// is already owned.
#include "node/channels/admin_records.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <mutex>

#include "node/chain/payload_parse.h"
#include "node/channels/address_scan.h"
#include "node/channels/oracle_tx_cache.h"
#include "node/channels/record_source.h"
#include "node/core/settings.h"
#include "node/core/tagged_output.h"
#include "node/core/text_helpers.h"
#include "node/messaging/signing_preimage.h"
#include "node/paymail/own_handle.h"
#include "node/wallet/coins.h"

namespace vn {
namespace {

struct AdminScanCache {
    std::mutex lock;
    std::vector<AdminRecord> records;
    long long stamp_ns = 0;  // when the cached listing was asked for
    long long reset_ns = 0;  // when the cache was last reset
    bool valid = false;
    bool incomplete = false;
    bool capped = false;
};

AdminScanCache& scan_cache() {
    static AdminScanCache* c = new AdminScanCache();
    return *c;
}

long long steady_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Keeps a scan for the 20-second cache. Scans run on several threads (the
// commands, the ban watcher, the join's worker) and finish in any order: a
// scan whose listing is older than the cached one, or was asked for before
// the last reset (an admin record posted since), would serve an outdated
// admin as fresh, so it is not kept.
void cache_admin_scan(const AdminScan& scan, long long listed_at_ns, bool valid) {
    AdminScanCache& c = scan_cache();
    std::lock_guard<std::mutex> hold(c.lock);
    if (listed_at_ns <= c.reset_ns || listed_at_ns < c.stamp_ns)
        return;
    c.records = scan.records;
    c.stamp_ns = listed_at_ns;
    c.valid = valid;
    c.incomplete = scan.incomplete;
    c.capped = scan.capped;
}

std::string table_key(const std::string& channel) {
    return to_lower_copy(trim_copy(channel));
}

// What an admin record's signature covers, in its signed forms (the fee as
// the eight-decimal text it is signed as).
std::string admin_content(const AdminRecord& r) {
    char fee[32];
    std::snprintf(fee, sizeof fee, "%.8f", r.join_fee);
    return r.type + "\n" + table_key(r.channel) + "\n" + to_lower_copy(clean_handle(r.handle)) +
           "\n" + to_lower_copy(clean_handle(r.actor)) + "\n" + std::to_string(r.score) + "\n" +
           fee;
}

}  // namespace

bool verify_admin_record(const std::string& txid, const TxPrefetchMap* prefetched,
                         AdminRecord& record, bool& skip, PayloadRead* verdict) {
    record = AdminRecord{};
    skip = false;
    PayloadRead own_verdict = PayloadRead::Retry;
    PayloadRead& read = verdict != nullptr ? *verdict : own_verdict;
    nlohmann::json tx, payload;
    read = read_signed_record(txid, prefetched, "admin", "admin_claim", "admin_leave", tx, payload);
    if (read != PayloadRead::Ok) {
        skip = read == PayloadRead::Skip;
        return false;
    }
    read = PayloadRead::Skip;
    const std::string type = payload_text(payload, "type");
    AdminRecord r;
    r.txid = txid;
    r.type = type;
    r.handle = payload_text(payload, "handle");
    r.channel = payload_text(payload, "channel");
    r.actor = payload_text(payload, "actor");
    if (r.actor.empty())
        r.actor = r.handle;
    if (r.handle.empty() || r.channel.empty() || r.actor.empty() || is_txid_hex(r.channel) ||
        (type == "admin_leave" && !same_handle(r.actor, r.handle))) {
        skip = true;
        return false;
    }
    r.join_fee = type == "admin_claim" ? record_join_fee(payload) : kMinJoinFeeBsv;
    r.score = message_timestamp(payload, tx);
    if (r.score <= 0) {
        skip = true;
        return false;
    }
    if (!place_record(r.score, tx, r.pos)) {
        read = unplaced_verdict(tx);
        return false;
    }
    read = PayloadRead::Ok;
    record = std::move(r);
    return true;
}

bool scan_admin_claims(const AdminListing& listing, bool listing_ok, AdminScan& scan) {
    const std::vector<std::string>& txids = listing.txids;
    const TxidSet& recent = listing.recent;
    const bool capped = listing.capped;
    scan.records.clear();
    scan.failures = scan.recent_failures = 0;
    auto cached = [](const std::string& txid) {
        AdminRecord r;
        bool skip = false;
        return cached_admin_record(txid, r, skip);
    };
    TxPrefetchMap prefetched;
    record_source().prefetch(txids_to_fetch(txids, recent, cached), prefetched);

    int ok = 0;
    const std::size_t n = txids.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& txid = txids[i];
        const bool is_recent = recent.count(txid) != 0;
        AdminRecord r;
        bool skip = false;
        bool have = false;
        PayloadRead verdict = PayloadRead::Retry;
        if (!is_recent && cached_admin_record(txid, r, skip)) {
            ++ok;
            have = !skip;
        } else if (verify_admin_record(txid, &prefetched, r, skip, &verdict)) {
            ++ok;
            have = true;
            // Only a mined record's place is final enough to keep.
            if (!is_recent && r.pos.height != kUnconfirmedHeight)
                store_admin_record(r);
        } else if (verdict != PayloadRead::Retry) {
            // Read whole: no record. Kept as such only when it never will be one.
            ++ok;
            if (skip && !is_recent)
                skip_admin_record(txid);
        } else {
            ++scan.failures;
            if (is_recent)
                ++scan.recent_failures;
        }
        if (have)
            scan.records.push_back(std::move(r));
        if (n > 0)
            emit_load_progress(static_cast<int>(24 * (i + 1) / n) + 38);
    }
    emit_load_progress(62);
    std::sort(scan.records.begin(), scan.records.end(), record_before<AdminRecord>);
    drop_later_copies(scan.records, admin_content);
    const bool all_failed = ok == 0 && scan.failures > 0;
    scan.partial = listing.partial;
    scan.incomplete = capped || scan.partial || all_failed || scan.failures > 0;
    scan.capped = capped;
    cache_admin_scan(scan, listing.listed_at_ns, listing_ok && admin_scan_whole(scan));
    save_oracle_tx_cache();
    scan.ok = listing_ok && !all_failed;
    return scan.ok;
}

bool admin_scan_worker(long limit, AdminListing& listing) {
    listing.listed_at_ns = steady_ns();
    emit_load_progress(32);
    const ProtocolAddressPair admin = role_addresses("admin");
    const bool listed = scan_address_pair(admin.current, admin.legacy, limit, "admin",
                                          "admin_legacy", listing.txids, &listing.recent,
                                          &listing.listed, &listing.capped, &listing.partial);
    emit_load_progress(38);
    return listed || !listing.txids.empty();
}

bool admin_scan_from_cache(AdminScan& scan) {
    AdminScanCache& c = scan_cache();
    std::lock_guard<std::mutex> hold(c.lock);
    if (!c.valid || steady_ns() - c.stamp_ns >= kAdminCacheLifetimeNs)
        return false;
    scan = AdminScan{};
    scan.records = c.records;
    scan.incomplete = c.incomplete;
    scan.capped = c.capped;
    scan.ok = true;
    emit_load_progress(62);
    return true;
}

bool admin_scan_cached(bool use_cache, long limit, AdminScan& scan) {
    scan = AdminScan{};
    if (use_cache && limit == kAdminScanLimit && admin_scan_from_cache(scan))
        return true;
    AdminListing listing;
    const bool listing_ok = admin_scan_worker(limit, listing);
    scan.listed = listing.listed;
    const bool result = scan_admin_claims(listing, listing_ok, scan);
    scan.listed = listing.listed;
    return result;
}

void reset_admin_scan_cache() {
    AdminScanCache& c = scan_cache();
    std::lock_guard<std::mutex> hold(c.lock);
    c.records.clear();
    c.valid = c.incomplete = c.capped = false;
    c.stamp_ns = 0;
    c.reset_ns = steady_ns();
}

AdminTable build_admin_table(const std::vector<AdminRecord>& records, const ChainPos& as_of,
                             std::string_view as_of_txid) {
    AdminTable table;
    for (const AdminRecord& r : records) {
        if (chain_before(as_of, as_of_txid, r.pos, r.txid))
            continue;  // after as_of
        const std::string key = table_key(r.channel);
        if (is_unnamed_channel(key))
            continue;
        auto it = table.find(key);
        if (r.type == "admin_leave") {
            if (it != table.end() && same_handle(r.actor, it->second.handle))
                table.erase(it);
        } else if (r.type == "admin_claim") {
            if (it != table.end()) {
                // The admin of the moment changes the fee or hands the channel on.
                if (same_handle(r.actor, it->second.handle))
                    it->second = AdminEntry{r.handle, r.join_fee};
            } else if (same_handle(r.actor, r.handle)) {
                table[key] =
                    AdminEntry{r.handle, r.join_fee};  // first self-claim of a free channel
            }
        }
    }
    return table;
}

bool is_admin_at(const std::string& channel, const std::string& handle, const ChainPos& as_of,
                 std::string_view as_of_txid, const std::vector<AdminRecord>* records,
                 bool use_cache) {
    AdminScan scan;
    if (records == nullptr) {
        if (!admin_scan_cached(use_cache, kAdminScanLimit, scan))
            return false;
        records = &scan.records;
    }
    const AdminTable table = build_admin_table(*records, as_of, as_of_txid);
    auto it = table.find(table_key(channel));
    return it != table.end() && same_handle(it->second.handle, handle);
}

int current_admin_of(const std::vector<AdminRecord>& records, bool capped,
                     const std::string& channel, std::string& admin, double& join_fee) {
    admin.clear();
    join_fee = kMinJoinFeeBsv;
    const std::string key = table_key(channel);
    if (is_unnamed_channel(key))
        return 0;
    const AdminTable table = build_admin_table(records, chain_end());
    auto it = table.find(key);
    if (it == table.end())
        return capped ? -1 : 0;
    admin = it->second.handle;
    join_fee = it->second.join_fee;
    return 1;
}

int scanned_channel_admin(const AdminScan& scan, const std::string& channel, std::string& admin,
                          double& join_fee) {
    // The first claim of a channel decides it, and later claims and leaves
    // change it: with a record unread or a page of the listing unread, the
    // admin found may be a former one, or a claimant whom an earlier claim
    // outranks. A scan cut at its own record limit read every page it asked
    // for: an admin found among the newest records stands, and a channel
    // with none there is undecided (its records may lie further back).
    if (scan.failures > 0 || scan.partial) {
        admin.clear();
        join_fee = kMinJoinFeeBsv;
        return -1;
    }
    return current_admin_of(scan.records, scan.capped, channel, admin, join_fee);
}

bool admin_handed_over(const std::vector<AdminRecord>& records, const std::string& channel,
                       const std::string& from, const std::string& to) {
    const std::string key = table_key(channel);
    if (is_unnamed_channel(key) || same_handle(from, to) || clean_handle(to).empty())
        return false;
    for (const AdminRecord& r : records) {
        if (r.type != "admin_claim" || table_key(r.channel) != key || !same_handle(r.actor, from) ||
            !same_handle(r.handle, to))
            continue;
        // The record counted only when the table just after it names `to`.
        const AdminTable table = build_admin_table(records, r.pos, r.txid);
        auto it = table.find(key);
        if (it != table.end() && same_handle(it->second.handle, to))
            return true;
    }
    return false;
}

namespace {

// is_admin_of over all records of a fresh scan, or, with mined_only, over the
// mined ones alone.
int own_admin_of(const std::string& channel, bool mined_only, std::string& admin) {
    admin.clear();
    const std::string name = trim_copy(channel);
    if (name.empty() || current_handle().empty())
        return 0;
    AdminScan scan;
    if (!admin_scan_cached(false, kAdminScanLimit, scan) && scan.records.empty())
        return -1;
    if (mined_only)
        std::erase_if(scan.records,
                      [](const AdminRecord& r) { return r.pos.height == kUnconfirmedHeight; });
    double fee = kMinJoinFeeBsv;
    const int found = scanned_channel_admin(scan, name, admin, fee);
    if (found <= 0)
        return found;
    return is_own_handle(admin) ? 1 : 0;
}

}  // namespace

int is_admin_of(const std::string& channel, std::string& admin) {
    return own_admin_of(channel, false, admin);
}

int mined_admin_of(const std::string& channel) {
    std::string admin;
    return own_admin_of(channel, true, admin);
}

}  // namespace vn
