// Ban records. The newest counting record decides, newest by place in the
// chain: a future-dated ban cannot outlast a later unban, and a former admin
// cannot ban once a leave or hand-over is ahead of the ban in the chain.
#include "node/channels/ban_records.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "node/chain/payload_parse.h"
#include "node/channels/address_scan.h"
#include "node/channels/admin_records.h"
#include "node/channels/oracle_tx_cache.h"
#include "node/channels/record_source.h"
#include "node/core/settings.h"
#include "node/core/tagged_output.h"
#include "node/core/text_helpers.h"

namespace vn {
namespace {

// The place of the newest deciding record of a key.
struct BanMark {
    ChainPos pos;
    std::string txid;
    std::int64_t seen_height = 0;  // latest_governance_height() when set
};

struct BanScoreMap {
    std::mutex lock;
    std::unordered_map<std::string, std::int64_t> scores;
    std::unordered_map<std::string, BanMark> marks;
    // Per ban key, the content (ban_content) of each record seen for it and
    // the txid of its first place in the chain.
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> contents;
};

BanScoreMap& score_map() {
    static BanScoreMap* m = new BanScoreMap();
    return *m;
}

std::string handle_key(const std::string& handle) {
    return to_lower_copy(clean_handle(handle));
}
std::string channel_key_of(const std::string& channel) {
    return to_lower_copy(trim_copy(channel));
}

// What a ban record's signature covers, in its signed forms.
std::string ban_content(const BanRecord& r) {
    return r.status + "\n" + channel_key_of(r.channel) + "\n" + handle_key(r.handle) + "\n" +
           handle_key(r.actor) + "\n" + std::to_string(r.score);
}

bool admin_at_record(const BanRecord& r, const std::vector<AdminRecord>& admins) {
    return is_admin_at(r.channel, r.actor, r.pos, r.txid, &admins, false);
}

// One ban txid read through the record cache. Returns true with a record,
// false otherwise; `counted_ok` / `failed` say how the txid counts.
struct BanRead {
    bool have = false;
    bool ok = false;
    bool failed = false;
    BanRecord record;
};

BanRead read_ban(const std::string& txid, bool is_recent, bool use_skip_marks,
                 const TxPrefetchMap& prefetched) {
    BanRead read;
    bool skip = false;
    if (!is_recent && cached_ban_record(txid, read.record, skip) && (!skip || use_skip_marks)) {
        read.ok = true;
        read.have = !skip;
        return read;
    }
    PayloadRead verdict = PayloadRead::Retry;
    if (verify_ban_record(txid, &prefetched, read.record, skip, &verdict)) {
        read.ok = read.have = true;
        if (!is_recent && read.record.pos.height != kUnconfirmedHeight)
            store_ban_record(read.record);
    } else if (verdict != PayloadRead::Retry) {
        // Read whole: no record. Kept as such only when it never will be one.
        read.ok = true;
        if (skip && !is_recent)
            skip_ban_record(txid);
    } else {
        read.failed = true;
    }
    return read;
}

TxPrefetchMap prefetch_uncached(const std::vector<std::string>& txids, const TxidSet& recent) {
    auto cached = [](const std::string& txid) {
        BanRecord r;
        bool skip = false;
        return cached_ban_record(txid, r, skip);
    };
    TxPrefetchMap prefetched;
    record_source().prefetch(txids_to_fetch(txids, recent, cached), prefetched);
    return prefetched;
}

struct BanListing {
    std::vector<std::string> txids;
    TxidSet recent;
    bool listed = false;
    bool capped = false;
    bool partial = false;
    bool ok = false;
};

BanListing list_ban_addresses(long limit) {
    BanListing listing;
    emit_load_progress(64);
    const ProtocolAddressPair ban = role_addresses("ban");
    listing.ok =
        scan_address_pair(ban.current, ban.legacy, limit, "ban", "ban_legacy", listing.txids,
                          &listing.recent, &listing.listed, &listing.capped, &listing.partial);
    emit_load_progress(70);
    return listing;
}

}  // namespace

std::string ban_key(const std::string& handle, const std::string& channel) {
    const std::string h = handle_key(handle);
    const std::string c = channel_key_of(channel);
    return h.empty() || c.empty() ? std::string() : h + "\n" + c;
}

bool verify_ban_record(const std::string& txid, const TxPrefetchMap* prefetched, BanRecord& record,
                       bool& skip, PayloadRead* verdict) {
    record = BanRecord{};
    skip = false;
    PayloadRead own_verdict = PayloadRead::Retry;
    PayloadRead& read = verdict != nullptr ? *verdict : own_verdict;
    nlohmann::json tx, payload;
    read = read_signed_record(txid, prefetched, "ban", "banned", "unbanned", tx, payload);
    if (read != PayloadRead::Ok) {
        skip = read == PayloadRead::Skip;
        return false;
    }
    read = PayloadRead::Skip;
    const std::string type = payload_text(payload, "type");
    for (const char* key : {"handle", "channel", "actor"}) {
        auto it = payload.find(key);
        if (it == payload.end() || !it->is_string()) {
            skip = true;
            return false;
        }
    }
    BanRecord r;
    r.txid = txid;
    r.handle = payload_text(payload, "handle");
    r.channel = payload_text(payload, "channel");
    r.status = type;
    r.actor = payload_text(payload, "actor");
    r.score = message_timestamp(payload, tx);
    // Nobody bans himself.
    if (r.handle.empty() || r.channel.empty() || r.actor.empty() || r.score <= 0 ||
        (type == "banned" && same_handle(r.actor, r.handle))) {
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

BanDecision decide_ban(const std::vector<BanRecord>& bans, const std::vector<AdminRecord>& admins,
                       const std::string& handle, const std::string& channel) {
    BanDecision decision;
    const std::string key = ban_key(handle, channel);
    if (key.empty())
        return decision;
    for (const BanRecord& r : bans) {
        if (ban_key(r.handle, r.channel) != key || !admin_at_record(r, admins))
            continue;
        if (!decision.found || record_before(decision.record, r)) {
            decision.found = true;
            decision.record = r;
        }
    }
    return decision;
}

namespace {

// Remembers the contents of the key's records a scan read, so that a live
// copy of one of them is known as a copy.
void note_ban_contents(const std::string& key, const std::vector<BanRecord>& records) {
    if (key.empty())
        return;
    BanScoreMap& m = score_map();
    std::lock_guard<std::mutex> hold(m.lock);
    for (const BanRecord& r : records) {
        if (ban_key(r.handle, r.channel) == key)
            m.contents[key].insert_or_assign(ban_content(r), r.txid);
    }
}

}  // namespace

int scan_bans(const std::vector<AdminRecord>& admins, const std::vector<std::string>& txids,
              bool listing_ok, const std::string& handle, const std::string& channel,
              const TxidSet& recent, BanScanCounts& counts) {
    counts = BanScanCounts{};
    if (ban_key(handle, channel).empty())
        return -1;
    if (txids.empty())
        return listing_ok ? 0 : -1;
    const TxPrefetchMap prefetched = prefetch_uncached(txids, recent);
    std::vector<BanRecord> bans;
    int ok = 0;
    const std::size_t n = txids.size();
    for (std::size_t i = 0; i < n; ++i) {
        const bool is_recent = recent.count(txids[i]) != 0;
        BanRead read = read_ban(txids[i], is_recent, true, prefetched);
        ok += read.ok;
        if (read.failed) {
            ++counts.failures;
            counts.recent_failures += is_recent;
        }
        if (read.have) {
            // A mark set while this record was unconfirmed moves to where it is now.
            const BanRecord& r = read.record;
            follow_ban_mark(ban_key(r.handle, r.channel), r.txid, &r.pos);
            bans.push_back(std::move(read.record));
        }
        emit_load_progress(static_cast<int>(26 * (i + 1) / n) + 70);
    }
    emit_load_progress(96);
    save_oracle_tx_cache();
    drop_later_copies(bans, ban_content);
    note_ban_contents(ban_key(handle, channel), bans);
    const BanDecision decision = decide_ban(bans, admins, handle, channel);
    if (decision.found)
        raise_ban_mark(ban_key(handle, channel), decision.record);
    // A record that could not be read may be a later ban or unban.
    if (counts.failures > 0)
        return -1;
    if (decision.found && decision.record.status == "banned")
        return 1;
    if (decision.found)
        return 0;
    return listing_ok ? 0 : -1;
}

int is_banned_in(const std::string& handle, const std::string& channel, bool strict, bool& complete,
                 int& recent_failures) {
    complete = false;
    recent_failures = 0;
    if (ban_key(handle, channel).empty())
        return -1;
    emit_load_progress(30);
    AdminScan admins;
    // An admin record that could not be read may make a ban count or not.
    if (!admin_scan_cached(false, kAdminScanLimit, admins) || admins.failures > 0)
        return -1;
    const BanListing listing = list_ban_addresses(kBanScanLimit);
    const bool partial = admins.partial || listing.partial;
    complete = admins.listed && listing.listed && !partial;
    BanScanCounts counts;
    int result = scan_bans(admins.records, listing.txids, listing.ok, handle, channel,
                           listing.recent, counts);
    recent_failures = counts.recent_failures;
    // A history listed only in part tells nothing either way: the part not
    // listed may hold a later unban as much as a ban, or the admin claim
    // that makes either count.
    if (partial)
        return -1;
    // A fresh ban may hide in a recent transaction that could not be read.
    if (strict && result != 1 && counts.recent_failures > 0)
        result = -1;
    return result;
}

int ban_history(const std::string& channel, long limit, bool& capped,
                std::map<std::string, std::vector<std::string>>& banned) {
    banned.clear();
    capped = false;
    const std::string filter = channel_key_of(channel);
    AdminScan admins;
    if (!admin_scan_cached(false, limit, admins))
        return -1;
    const BanListing listing = list_ban_addresses(limit);
    // A ban history, or the admin history whose claims make bans count,
    // listed only in part or cut at the limit may lack records: the list
    // may be incomplete.
    capped = listing.partial || !admin_scan_whole(admins) || admins.capped;
    if (listing.txids.empty())
        return listing.ok ? 0 : -1;
    capped = capped || (limit > 0 && listing.txids.size() >= static_cast<std::size_t>(limit));
    const TxPrefetchMap prefetched = prefetch_uncached(listing.txids, listing.recent);

    std::vector<BanRecord> records;
    const std::size_t n = listing.txids.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& txid = listing.txids[i];
        BanRead read = read_ban(txid, listing.recent.count(txid) != 0, false, prefetched);
        // A record that could not be read may be missing from the lists.
        capped = capped || read.failed;
        if (read.have)
            records.push_back(std::move(read.record));
    }
    save_oracle_tx_cache();
    drop_later_copies(records, ban_content);

    // Newest counting record per (channel key, handle key).
    std::map<std::string, BanRecord> latest;
    for (const BanRecord& r : records) {
        const std::string ckey = channel_key_of(r.channel);
        const std::string hkey = handle_key(r.handle);
        if (ckey.empty() || hkey.empty() || (!filter.empty() && ckey != filter) ||
            !admin_at_record(r, admins.records)) {
            continue;
        }
        auto [it, fresh] = latest.try_emplace(ckey + "\n" + hkey, r);
        if (!fresh && record_before(it->second, r))
            it->second = r;
    }

    std::map<std::string, std::string> group_names;  // channel key -> name of its first entry
    for (const auto& [key, r] : latest) {
        if (r.status != "banned")
            continue;
        const std::string ckey = key.substr(0, key.find('\n'));
        const std::string& name = group_names.try_emplace(ckey, trim_copy(r.channel)).first->second;
        banned[name].push_back(clean_handle(r.handle));
    }
    for (auto& [name, handles] : banned) {
        std::sort(handles.begin(), handles.end(), [](const std::string& a, const std::string& b) {
            return to_lower_copy(a) < to_lower_copy(b);
        });
    }
    return 0;
}

void raise_ban_score(const std::string& key, std::int64_t score) {
    if (key.empty() || score <= 0)
        return;
    BanScoreMap& m = score_map();
    std::lock_guard<std::mutex> hold(m.lock);
    std::int64_t& value = m.scores[key];
    value = std::max(value, score);
}

bool raise_ban_mark(const std::string& key, const BanRecord& record) {
    if (key.empty())
        return false;
    BanScoreMap& m = score_map();
    std::lock_guard<std::mutex> hold(m.lock);
    // A record whose content was already seen under another txid is a copy
    // (anyone can pay an old ban's payload again): only its first place in
    // the chain counts, however late the copy's transaction.
    std::unordered_map<std::string, std::string>& seen = m.contents[key];
    const std::string content = ban_content(record);
    const auto known = seen.find(content);
    if (known != seen.end() && known->second != record.txid)
        return false;
    const BanMark mark{record.pos, record.txid, latest_governance_height()};
    auto [it, fresh] = m.marks.try_emplace(key, mark);
    if (!fresh && it->second.txid == record.txid) {
        it->second.pos = record.pos;
        return false;
    }
    if (!fresh && !chain_before(it->second.pos, it->second.txid, record.pos, record.txid))
        return false;
    seen.emplace(content, record.txid);
    it->second = mark;
    std::int64_t& score = m.scores[key];
    score = std::max(score, record.score);
    return true;
}

std::string unplaced_ban_mark(const std::string& key, std::int64_t* seen_height) {
    BanScoreMap& m = score_map();
    std::lock_guard<std::mutex> hold(m.lock);
    auto it = m.marks.find(key);
    if (it == m.marks.end() || it->second.pos.height != kUnconfirmedHeight)
        return {};
    if (seen_height != nullptr)
        *seen_height = it->second.seen_height;
    return it->second.txid;
}

void follow_ban_mark(const std::string& key, const std::string& txid, const ChainPos* now_at) {
    BanScoreMap& m = score_map();
    std::lock_guard<std::mutex> hold(m.lock);
    auto it = m.marks.find(key);
    if (it == m.marks.end() || it->second.txid != txid)
        return;
    if (now_at == nullptr)
        m.marks.erase(it);
    else
        it->second.pos = *now_at;
}

std::int64_t ban_score_of(const std::string& key) {
    BanScoreMap& m = score_map();
    std::lock_guard<std::mutex> hold(m.lock);
    auto it = m.scores.find(key);
    return it == m.scores.end() ? 0 : it->second;
}

namespace testing {
void clear_ban_scores_for_tests() {
    BanScoreMap& m = score_map();
    std::lock_guard<std::mutex> hold(m.lock);
    m.scores.clear();
    m.marks.clear();
    m.contents.clear();
}
}  // namespace testing

}  // namespace vn
