// The oracle transaction cache document, loaded once per run on first use.
// Record entries carry the block height of their transaction besides the
// record's own fields: records are ordered by their place in the chain, and
// an entry without a height is read from the chain again.
#include "node/channels/oracle_tx_cache.h"

#include <mutex>

#include "node/channels/oracle_file.h"
#include "node/core/data_dir.h"
#include "node/core/settings.h"

namespace vn {
namespace {

using nlohmann::json;

// Remembers oracle records by txid in one JSON document, so that a known transaction need not be
// read again. The cached_ functions look in a skip section and then a record section; the store_
// and skip_ functions go through set_entry and change_oracle_doc, which mark the document dirty.
// Changes stay in memory until save_oracle_tx_cache writes them. One mutex guards all of this, and
// callbacks run while it is held.
constexpr char kCacheFile[] = "oracle_tx_cache.json";

struct OracleTxCache {
    std::mutex lock;
    json doc;
    bool loaded = false;
    // Set when a file was there but could not be opened; a successful save clears it.
    bool file_invalid = false;
    bool dirty = false;
};

// Allocated once and not deleted, so the cache can still be used while other static objects are
// being destroyed at exit.
OracleTxCache& cache() {
    static OracleTxCache* c = new OracleTxCache();
    return *c;
}

json empty_doc() {
    return json{{"v", settings().oracle_file_version}};
}

// Caller holds the cache lock.
void load_oracle_tx_cache(OracleTxCache& c) {
    if (c.loaded)
        return;
    // Set before the file is read, so a failed load is not tried again on each access. The run
    // then goes on with an empty document.
    c.loaded = true;
    c.file_invalid = false;
    c.doc = empty_doc();
    json parsed;
    bool exists = false;
    if (load_oracle_file(userinfo_path(kCacheFile), parsed, exists))
        c.doc = std::move(parsed);
    else if (exists)
        c.file_invalid = true;
}

// doc[section][txid] when the section is an object holding it; else null.
const json* entry_of(const json& doc, const char* section, const std::string& txid) {
    auto s = doc.find(section);
    if (s == doc.end() || !s->is_object())
        return nullptr;
    auto e = s->find(txid);
    // Points into the document, so it may be used only while the lock is held and the document is
    // unchanged.
    return e == s->end() ? nullptr : &*e;
}

// Reads a string member (empty when missing); false when present with another type.
bool text_member(const json& entry, const char* key, std::string& out) {
    auto it = entry.find(key);
    if (it == entry.end()) {
        out.clear();
        return true;
    }
    if (!it->is_string())
        return false;
    out = it->get<std::string>();
    return true;
}

// A missing member reads as 0 and succeeds, while another type, even 3.0, fails. Callers that need
// a value must refuse 0 themselves.
bool integer_member(const json& entry, const char* key, std::int64_t& out) {
    auto it = entry.find(key);
    if (it == entry.end()) {
        out = 0;
        return true;
    }
    if (!it->is_number_integer())
        return false;
    out = it->get<std::int64_t>();
    return true;
}

bool height_member(const json& entry, ChainPos& pos) {
    // A missing height arrives as 0 and is refused with the negative ones, which makes the whole
    // entry count as absent.
    std::int64_t height = 0;
    if (!integer_member(entry, "height", height) || height <= 0)
        return false;
    pos.height = height;
    return true;
}

// Marks an entry stored from a record whose transaction was seen paying its
// role's address. Entries without it were kept before that was checked: they
// count as absent, so the record is read (and checked) again.
constexpr char kPaidMark[] = "paid";

bool marked_paid(const json& entry) {
    auto it = entry.find(kPaidMark);
    return it != entry.end() && it->is_boolean() && it->get<bool>();
}

// The skip mark or the cached entry of a txid, under the cache lock.
template <typename Fill>
bool cached_record(const char* skip_section, const char* section, const std::string& txid,
                   bool& skip, Fill fill) {
    OracleTxCache& c = cache();
    std::lock_guard<std::mutex> hold(c.lock);
    load_oracle_tx_cache(c);
    skip = false;
    // The skip mark is tested first and wins if a txid is in both sections. The result is then
    // true with the record left untouched, so callers must look at skip before using the record.
    // False means the transaction has to be read.
    if (entry_of(c.doc, skip_section, txid) != nullptr) {
        skip = true;
        return true;
    }
    const json* entry = entry_of(c.doc, section, txid);
    return entry != nullptr && entry->is_object() && marked_paid(*entry) && fill(*entry);
}

void set_entry(const char* section, const std::string& txid, json value) {
    change_oracle_doc([&](json& doc) {
        // Indexing a missing section creates it as null, which is not an object, so this covers
        // both a new section and one of the wrong type. An older entry for the same txid is
        // replaced.
        if (!doc[section].is_object())
            doc[section] = json::object();
        doc[section][txid] = std::move(value);
    });
}

}  // namespace

// The callback must not call other functions of this cache: the mutex is not recursive. It should
// copy what it needs, as references into the document are not protected after it returns.
void read_oracle_doc(const std::function<void(const json&)>& fn) {
    OracleTxCache& c = cache();
    std::lock_guard<std::mutex> hold(c.lock);
    load_oracle_tx_cache(c);
    fn(c.doc);
}

void change_oracle_doc(const std::function<void(json&)>& fn) {
    OracleTxCache& c = cache();
    std::lock_guard<std::mutex> hold(c.lock);
    load_oracle_tx_cache(c);
    // An earlier callback may have replaced the whole document with something else, so the object
    // form is restored before the next change.
    if (!c.doc.is_object())
        c.doc = empty_doc();
    fn(c.doc);
    // Set even if the callback changed nothing, which costs at most one extra save.
    c.dirty = true;
}

bool oracle_cache_file_invalid() {
    OracleTxCache& c = cache();
    std::lock_guard<std::mutex> hold(c.lock);
    load_oracle_tx_cache(c);
    return c.file_invalid;
}

void save_oracle_tx_cache() {
    OracleTxCache& c = cache();
    std::lock_guard<std::mutex> hold(c.lock);
    // Without changes the file is neither loaded nor written.
    if (!c.dirty)
        return;
    load_oracle_tx_cache(c);
    // Stamped on every save, because a file with another version is refused on reading.
    c.doc["v"] = settings().oracle_file_version;
    // If the write fails, dirty stays set and the next save tries again.
    if (save_oracle_file(userinfo_path(kCacheFile), c.doc)) {
        c.dirty = false;
        c.file_invalid = false;
    }
}

bool cached_admin_record(const std::string& txid, AdminRecord& record, bool& skip) {
    return cached_record("admin_skip", "admin", txid, skip, [&](const json& e) {
        AdminRecord r;
        r.txid = txid;
        // Used when the entry has no fee. A fee that is present but not a number rejects the
        // entry.
        r.join_fee = 0.00001;
        auto fee = e.find("fee");
        if (fee != e.end()) {
            if (!fee->is_number())
                return false;
            r.join_fee = fee->get<double>();
        }
        if (!text_member(e, "typ", r.type) || !text_member(e, "handle", r.handle) ||
            !text_member(e, "actor", r.actor) || !text_member(e, "channel", r.channel) ||
            !integer_member(e, "ts", r.score) || !height_member(e, r.pos)) {
            return false;
        }
        // Type and a positive time are required; handle, actor and channel may be empty.
        if (r.type.empty() || r.score <= 0)
            return false;
        // The time within the chain position is not stored on its own; it is the record's "ts"
        // again.
        r.pos.time = r.score;
        record = std::move(r);
        return true;
    });
}

// The paid mark is written without a test, so this may be called only for a record whose
// transaction was seen paying its role's address. A record with height 0 is stored but not
// accepted on reading.
void store_admin_record(const AdminRecord& r) {
    set_entry("admin", r.txid,
              json{{"typ", r.type},
                   {"handle", r.handle},
                   {"actor", r.actor},
                   {"channel", r.channel},
                   {"ts", r.score},
                   {"fee", r.join_fee},
                   {"height", r.pos.height},
                   {kPaidMark, true}});
}

void skip_admin_record(const std::string& txid) {
    // Only the presence of the key counts; the value 1 is not read.
    set_entry("admin_skip", txid, 1);
}

bool cached_ban_record(const std::string& txid, BanRecord& record, bool& skip) {
    return cached_record("ban_skip", "ban", txid, skip, [&](const json& e) {
        BanRecord r;
        r.txid = txid;
        if (!text_member(e, "handle", r.handle) || !text_member(e, "channel", r.channel) ||
            !text_member(e, "status", r.status) || !text_member(e, "actor", r.actor) ||
            !integer_member(e, "ts", r.score) || !height_member(e, r.pos)) {
            return false;
        }
        // Unlike an admin entry, a ban needs its handle and its status, as well as a positive
        // time.
        if (r.handle.empty() || r.status.empty() || r.score <= 0)
            return false;
        r.pos.time = r.score;
        record = std::move(r);
        return true;
    });
}

// The member names must match those read in cached_ban_record, and the paid mark carries the same
// duty for the caller as in store_admin_record.
void store_ban_record(const BanRecord& r) {
    set_entry("ban", r.txid,
              json{{"handle", r.handle},
                   {"channel", r.channel},
                   {"status", r.status},
                   {"actor", r.actor},
                   {"ts", r.score},
                   {"height", r.pos.height},
                   {kPaidMark, true}});
}

void skip_ban_record(const std::string& txid) {
    set_entry("ban_skip", txid, 1);
}

namespace testing {
// Drops unsaved changes and leaves the file alone, so the next access loads from disk again.
void reset_oracle_tx_cache_for_tests() {
    OracleTxCache& c = cache();
    std::lock_guard<std::mutex> hold(c.lock);
    c.doc = json();
    c.loaded = false;
    c.file_invalid = false;
    c.dirty = false;
}
}  // namespace testing

}  // namespace vn
