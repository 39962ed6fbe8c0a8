// Address record scans over the chain's address listings. No lock is held
// across a listing: each cursor accessor takes the cache lock for itself.
#include "node/channels/address_scan.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "node/chain/address_history.h"
#include "node/channels/oracle_tx_cache.h"

namespace vn {
namespace {

using nlohmann::json;

// The indexer-backed listings, wrapped to fit the hook signatures. The test setter starts from
// this set too, so a replacement that fills only one member leaves the other one real.
ScanListingHooks real_hooks() {
    return ScanListingHooks{
        .zeroconf =
            [](const std::string& address, TxidList& list, long limit, TxidSet* seen) {
                return address_zeroconf_txids(address, list, limit, seen);
            },
        .confirmed = [](const std::string& address, TxidList& list,
                        long limit) { return address_confirmed_txids(address, list, limit); },
    };
}

// The one set of hooks that scans call through, built on first use. Replacing it is a plain
// assignment without a lock, so that must not overlap a running scan.
ScanListingHooks& hooks() {
    static ScanListingHooks h = real_hooks();
    return h;
}

// Appends txids not yet in out while below cap (cap <= 0: no cap).
void append_new(std::vector<std::string>& out, TxidSet& in_out,
                const std::vector<std::string>& txids, long cap) {
    for (const std::string& txid : txids) {
        // The cap counts everything already in out, not just what this call adds, so a caller that
        // wants confirmed txids beyond the unconfirmed ones has to widen it first.
        if (cap > 0 && out.size() >= static_cast<std::size_t>(cap))
            return;
        // The same set has to accompany out through successive calls: a txid that comes again from
        // the probe, the stored list or the other address keeps its first position.
        if (!txid.empty() && in_out.insert(txid).second)
            out.push_back(txid);
    }
}

// A txid that a confirmed listing shows is no longer waiting to be mined, so it leaves the recent
// set.
void forget_all(TxidSet& recent, const std::vector<std::string>& txids) {
    for (const std::string& txid : txids)
        recent.erase(txid);
}

struct ListedHeights {
    std::mutex lock;
    std::unordered_map<std::string, std::int64_t> heights;
};

ListedHeights& listed_heights() {
    // Allocated once and never deleted, so the lock and the map stay usable even for code that
    // runs during static destruction.
    static auto* h = new ListedHeights();
    return *h;
}

// Keeps the heights a confirmed listing gave, replacing older ones: the
// newest listing is the one the scan decides from.
void note_listed_heights(const TxidList& list) {
    if (list.heights().empty())
        return;
    ListedHeights& h = listed_heights();
    std::lock_guard<std::mutex> hold(h.lock);
    // Heights are overwritten one by one. A txid this listing doesn't name keeps the height an
    // earlier listing gave it.
    for (const auto& [txid, height] : list.heights())
        h.heights[txid] = height;
}

}  // namespace

std::vector<std::string> read_cache_list(const std::string& section, const std::string& key) {
    std::vector<std::string> list;
    // A missing section, a missing key and a value of the wrong type all leave the list empty.
    // has_scan_tips is what tells a stored empty list from none at all.
    read_oracle_doc([&](const json& doc) {
        auto s = doc.find(section);
        if (s == doc.end() || !s->is_object())
            return;
        auto k = s->find(key);
        if (k == s->end() || !k->is_array())
            return;
        for (const json& item : *k)
            if (item.is_string() && !item.get_ref<const std::string&>().empty())
                list.push_back(item.get<std::string>());
    });
    return list;
}

void write_cache_list(const std::string& section, const std::string& key,
                      const std::vector<std::string>& list) {
    change_oracle_doc([&](json& doc) {
        // Indexing an absent section creates a null member, so this test covers a new section as
        // well as one of the wrong type.
        if (!doc[section].is_object())
            doc[section] = json::object();
        doc[section][key] = list;
    });
}

bool has_scan_tips(const std::string& key) {
    if (oracle_cache_file_invalid())
        return false;
    bool found = false;
    read_oracle_doc([&](const json& doc) {
        auto tips = doc.find("tips");
        // Presence alone counts: a key saved with an empty array still has tips.
        found = tips != doc.end() && tips->is_object() && tips->contains(key);
    });
    return found;
}

bool scan_cursor_matches(const std::string& key, const std::vector<std::string>& probe) {
    if (!has_scan_tips(key))
        return false;
    const std::vector<std::string> tips = read_cache_list("tips", key);
    const std::vector<std::string> stored = read_cache_list("lists", key);
    if (stored.empty() && probe.empty())
        return true;
    if (tips.empty() || probe.empty())
        return false;
    // At most 16 txids are compared here, fewer when either side is shorter. Both lists are
    // non-empty by now, so at least one pair is checked.
    const std::size_t n = std::min({tips.size(), probe.size(), kScanTipCount});
    if (!std::equal(tips.begin(), tips.begin() + static_cast<long>(n), probe.begin()))
        return false;
    // A probe shorter than its size is the address's whole history.
    const bool whole = probe.size() < static_cast<std::size_t>(kScanProbeSize);
    // A probe of 10 txids is the whole history, so the stored list must hold exactly 10; a full
    // probe of 24 needs at least 24 stored. This also keeps the comparison below from reading past
    // the end of the stored list.
    if (whole ? stored.size() != probe.size() : stored.size() < probe.size())
        return false;
    return std::equal(probe.begin(), probe.end(), stored.begin());
}

std::int64_t listed_height_of(const std::string& txid) {
    ListedHeights& h = listed_heights();
    std::lock_guard<std::mutex> hold(h.lock);
    auto it = h.heights.find(txid);
    return it == h.heights.end() ? 0 : it->second;
}

std::int64_t scan_limit_of(const std::string& key) {
    // Without a stored integer the limit stays 0, which is below any positive limit asked for, so
    // the scan fetches the history in full.
    std::int64_t limit = 0;
    read_oracle_doc([&](const json& doc) {
        auto scans = doc.find("scans");
        if (scans == doc.end() || !scans->is_object())
            return;
        auto k = scans->find(key);
        if (k != scans->end() && k->is_number_integer())
            limit = k->get<std::int64_t>();
    });
    return limit;
}

// Expects the list newest first, since its first 16 non-empty txids become the tips. The three
// parts are written by separate changes, not under one lock.
void save_scan_cursor(const std::string& key, const std::vector<std::string>& list, long limit) {
    std::vector<std::string> tips;
    for (const std::string& txid : list) {
        if (tips.size() == kScanTipCount)
            break;
        if (!txid.empty())
            tips.push_back(txid);
    }
    write_cache_list("tips", key, tips);
    write_cache_list("lists", key, list);
    change_oracle_doc([&](json& doc) {
        if (!doc["scans"].is_object())
            doc["scans"] = json::object();
        // An unlimited fetch is stored as a very large number, so one comparison serves both
        // cases: a cursor saved with limit 500 serves a request for 100 but not one for 1000.
        doc["scans"][key] = limit > 0 ? static_cast<std::int64_t>(limit) : kUnlimitedScan;
    });
}

ScanCursor read_scan_cursor(const std::string& key) {
    return ScanCursor{read_cache_list("tips", key), read_cache_list("lists", key),
                      scan_limit_of(key)};
}

// Lists the unconfirmed txids, probes the newest 24 confirmed ones, then either serves the older
// part from the cursor or fetches the history again and saves a new cursor. If neither gives a
// history, it returns whatever txids were seen.
bool scan_address_records(const std::string& address, long limit, const std::string& key,
                          std::vector<std::string>& out, TxidSet* recent, bool* listed,
                          bool* partial) {
    out.clear();
    TxidSet own_recent;
    // The steps below always have a set to work on, whether or not the caller passed one.
    TxidSet& fresh = recent != nullptr ? *recent : own_recent;
    fresh.clear();
    if (listed != nullptr)
        *listed = false;
    if (partial != nullptr)
        *partial = false;
    if (address.empty())
        return false;

    TxidList unconfirmed;
    // A failed or cut unconfirmed listing may lack a record still waiting to
    // be mined, whatever the confirmed history says.
    const bool unconfirmed_whole = hooks().zeroconf(address, unconfirmed, 0, &fresh);
    // Set before the confirmed history is looked at, because the two successful returns below
    // leave it as it is; only the last path works it out again.
    if (partial != nullptr)
        *partial = !unconfirmed_whole;
    TxidSet in_out;
    append_new(out, in_out, unconfirmed.items(), 0);
    // Added to the caps below so that waiting records don't crowd out confirmed ones: limit 100
    // with 3 unconfirmed txids allows 103 in all.
    const long unconfirmed_count = static_cast<long>(out.size());

    TxidList probe;
    const bool probe_answered = hooks().confirmed(address, probe, kScanProbeSize);
    // Done even when the probe failed, since txids from the pages it did read are confirmed all
    // the same. Heights are noted only from a probe that answered.
    forget_all(fresh, probe.items());
    if (probe_answered)
        note_listed_heights(probe);

    // A scan without a limit never takes this shortcut and always reads the history again.
    if (!probe.empty() && limit > 0 && scan_cursor_matches(key, probe.items()) &&
        scan_limit_of(key) >= limit) {
        const std::vector<std::string> stored = read_cache_list("lists", key);
        const long cap = limit + unconfirmed_count;
        append_new(out, in_out, probe.items(), cap);
        // The match proved that the stored list opens with the probe's txids, so this adds only
        // the older ones behind them.
        append_new(out, in_out, stored, cap);
        forget_all(fresh, stored);
        if (listed != nullptr)
            *listed = true;
        return true;
    }

    TxidList full;
    const bool full_answered = hooks().confirmed(address, full, limit);
    forget_all(fresh, full.items());
    if (full_answered)
        note_listed_heights(full);
    if (full_answered && !full.empty()) {
        append_new(out, in_out, full.items(), limit > 0 ? limit + unconfirmed_count : 0);
        // Only the confirmed list is saved. Unconfirmed txids in it would break the comparison
        // with the next probe.
        save_scan_cursor(key, full.items(), limit);
        if (listed != nullptr)
            *listed = true;
        return true;
    }
    // No whole history was read. It is known to be empty when the full fetch
    // answered with nothing and the probe saw nothing either, or when the
    // probe answered with nothing and the full fetch failed. Otherwise only
    // the newest txids (the probe's, or those of the pages read before a page
    // failed) are known: callers must not take the missing older records as
    // absent, and no cursor keeps the cut list.
    if (partial != nullptr)
        *partial =
            !unconfirmed_whole ||
            (full_answered ? !probe.empty() : !(probe_answered && probe.empty() && full.empty()));
    // Here the cap is the plain limit, so unconfirmed txids count against it: 3 of them under a
    // limit of 100 leave room for 97.
    append_new(out, in_out, probe.items(), limit);
    append_new(out, in_out, full.items(), limit);
    return !out.empty();
}

bool scan_address_pair(const std::string& current, const std::string& legacy, long limit,
                       const std::string& key, const std::string& legacy_key,
                       std::vector<std::string>& out, TxidSet* recent, bool* listed, bool* capped,
                       bool* partial) {
    std::vector<std::string> list1, list2;
    TxidSet recent1, recent2;
    bool listed1 = false, listed2 = false, partial1 = false, partial2 = false;
    // Each address has its own cursor key and gets the full limit for itself, so the joined list
    // can be longer than the limit.
    const bool r1 = scan_address_records(current, limit, key, list1, &recent1, &listed1, &partial1);
    const bool r2 =
        scan_address_records(legacy, limit, legacy_key, list2, &recent2, &listed2, &partial2);
    out.clear();
    TxidSet in_out;
    append_new(out, in_out, list1, 0);
    append_new(out, in_out, list2, 0);
    if (recent != nullptr) {
        *recent = std::move(recent1);
        recent->insert(recent2.begin(), recent2.end());
    }
    if (listed != nullptr)
        *listed = listed1 || listed2;
    if (partial != nullptr)
        *partial = partial1 || partial2;
    if (capped != nullptr) {
        // The size includes unconfirmed txids, so 3 of those and 97 confirmed ones already count
        // as reaching a limit of 100.
        const auto reached = [limit](const std::vector<std::string>& l) {
            return limit > 0 && l.size() >= static_cast<std::size_t>(limit);
        };
        *capped = reached(list1) || reached(list2);
    }
    return r1 || r2 || !out.empty();
}

namespace testing {

// Every test world numbers its txids afresh: the heights another one's
// listings gave are none of its own.
void forget_listed_heights() {
    ListedHeights& h = listed_heights();
    std::lock_guard<std::mutex> hold(h.lock);
    h.heights.clear();
}

void set_scan_listing_hooks_for_tests(ScanListingHooks replacement) {
    forget_listed_heights();
    // Starts from the real operations, not the current ones, so nothing from an earlier
    // replacement carries over.
    ScanListingHooks h = real_hooks();
    if (replacement.zeroconf)
        h.zeroconf = std::move(replacement.zeroconf);
    if (replacement.confirmed)
        h.confirmed = std::move(replacement.confirmed);
    hooks() = std::move(h);
}

void reset_scan_listing_hooks_for_tests() {
    forget_listed_heights();
    hooks() = real_hooks();
}

}  // namespace testing

}  // namespace vn
