// The handle-to-key binding: local registry, cache, operator lookup. The cache
// mutex is held only to read or store one entry, never during a request.
#include "node/messaging/pki_lookup.h"

#include <curl/curl.h>
#include <time.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "node/core/data_dir.h"
#include "node/core/http_client.h"
#include "node/core/json_parse.h"
#include "node/core/settings.h"
#include "node/messaging/record_fields.h"
#include "node/messaging/signature_check.h"
#include "node/paymail/operator_lookups.h"
#include "node/paymail/paymail_stub_view.h"
#include "node/wallet/keys.h"

namespace vn {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::nanoseconds kCacheLifetime = std::chrono::minutes(30);

// The monotonic clock at the resolution of the kernel's tick, a few
// milliseconds behind a full reading at most and far cheaper to read: the
// record checks read it once per record. It times the names recheck's
// milliseconds and the key cache's thirty minutes, and the cache's entries
// are stamped with it too, so that an entry's age is never read short.
Clock::time_point coarse_now() {
    timespec t{};
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &t) != 0)
        return Clock::now();
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
        std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec)));
}

constexpr std::chrono::seconds kRequestTimeout{15};
constexpr std::size_t kMaxAnswerBytes = 64 * 1024;  // a key answer is a few hundred bytes

struct CacheEntry {
    std::string pubkey;  // compressed, lower-case hex
    Clock::time_point fetched;
};

struct PkiCache {
    std::mutex lock;
    std::map<std::string, CacheEntry, std::less<>> entries;
    // Every key an answer held, parsed once: record checks of known signers
    // skip decompressing the key. A point only depends on its key text, so
    // these never go stale.
    std::map<std::string, secp256k1_pubkey, std::less<>> points;
    // Moved on, under the lock, whenever an entry is stored, aged or removed:
    // a binding taken from the cache while it read the same still stands.
    std::atomic<std::uint64_t> version{0};
};

PkiCache& cache() {
    static PkiCache* c = new PkiCache();  // used by intake threads until exit
    return *c;
}

// The cached key and until when it may be used.
bool cached_key(const std::string& cache_key, Clock::time_point now, std::string& pubkey,
                Clock::time_point& good_until) {
    PkiCache& c = cache();
    std::lock_guard<std::mutex> hold(c.lock);
    auto it = c.entries.find(cache_key);
    if (it == c.entries.end() || now - it->second.fetched >= kCacheLifetime)
        return false;
    pubkey = it->second.pubkey;
    good_until = it->second.fetched + kCacheLifetime;
    return true;
}

// The point of 66 lower-case hex digits of a compressed key; false for any
// other text.
bool parsed_compressed_key(std::string_view pubkey_hex, secp256k1_pubkey& point) {
    Bytes bytes;
    return is_compressed_key_hex(pubkey_hex) && hex_decode(pubkey_hex, bytes) &&
           secp256k1_ec_pubkey_parse(secp_context(), &point, bytes.data(), bytes.size()) == 1;
}

void store_key(const std::string& cache_key, const std::string& pubkey) {
    secp256k1_pubkey point;
    const bool parsed = parsed_compressed_key(pubkey, point);
    PkiCache& c = cache();
    std::lock_guard<std::mutex> hold(c.lock);
    c.version.fetch_add(1, std::memory_order_release);
    c.entries[cache_key] = {pubkey, coarse_now()};
    if (parsed)
        c.points.emplace(pubkey, point);
}

// Every record check looks its signer up in the local names first, and
// whether the names file changed costs a stat or two, more than the rest of a
// cached lookup. Lookups look at the file again once kNamesRecheck passed
// since the last look began (or the data folder moved): another process's
// change is seen within that time and a clock tick. This process's own
// claims change the names view itself and are seen at once.
constexpr std::chrono::milliseconds kNamesRecheck{10};

struct NamesCheck {
    std::mutex lock;
    bool done = false;
    std::string dir;
    Clock::time_point began;
    // Counts the times `done` was cleared: a thread's memo of a check taken
    // before stops standing.
    std::atomic<std::uint64_t> resets{0};
};

NamesCheck& names_check() {
    static NamesCheck* check = new NamesCheck();  // used by intake threads until exit
    return *check;
}

// What this thread last saw of the names check: a check begun at `began`
// for the data folder of the environment `environment` recorded. While it
// is younger than kNamesRecheck and the environment unchanged, the check
// below would find the same, and the record checks ask it once per record:
// the memo spares them the lock and a walk through the variables' texts.
struct NamesCheckSeen {
    bool valid = false;
    std::uint64_t resets = 0;
    Clock::time_point began;
    EnvironmentStamp environment;
};

void load_paymail_names_when_due(Clock::time_point now) {
    NamesCheck& check = names_check();
    thread_local NamesCheckSeen seen;
    if (seen.valid && now - seen.began < kNamesRecheck &&
        seen.resets == check.resets.load(std::memory_order_acquire) && seen.environment.current())
        return;
    // Recorded before the folder is read: a change in between leaves the
    // memo out of date, never the other way round.
    seen.valid = false;
    seen.resets = check.resets.load(std::memory_order_acquire);
    seen.environment.take();
    {
        std::lock_guard<std::mutex> hold(check.lock);
        if (check.done && now - check.began < kNamesRecheck && data_dir_path_is(check.dir)) {
            seen.began = check.began;
            seen.valid = true;
            return;
        }
    }
    const std::string dir = data_dir_path();
    load_paymail_names();
    std::lock_guard<std::mutex> hold(check.lock);
    check.done = true;
    check.dir = dir;
    check.began = now;
    seen.began = now;
    seen.valid = true;
}

// Scheme, host and port of a URL, lower-cased; "" when it does not parse.
std::string url_origin(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return {};
    std::string origin;
    for (CURLUPart part : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
        char* text = nullptr;
        CURLUcode rc = curl_url_get(u.get(), part, &text, CURLU_DEFAULT_PORT);
        if (rc != CURLUE_OK || text == nullptr)
            return {};
        origin += to_lower_copy(text);
        origin += '|';
        curl_free(text);
    }
    return origin;
}

// The cache key of a handle key: the handle's paymail address at the
// (lower-cased) domain.
std::string pki_cache_key(std::string_view key, std::string_view domain) {
    std::string out;
    out.reserve(key.size() + 1 + domain.size());
    out += key;
    out += '@';
    out += domain;
    return out;
}

PkiFetch classify(const HttpResponse& r, nlohmann::json& answer) {
    if (!r.transport_ok)
        return PkiFetch::Unavailable;
    // The service's own "no" for a handle it does not know (404) or a
    // paymail it cannot read (400); any other status is no answer about the
    // handle (a redirect is another resource), and the lookup is made again.
    if (r.status == 400 || r.status == 404)
        return PkiFetch::Refused;
    if (r.status != 200)
        return PkiFetch::Unavailable;
    if (r.body.empty())
        return PkiFetch::Unavailable;
    nlohmann::json parsed = parse_json_bounded(r.body);
    if (parsed.is_discarded())
        return PkiFetch::Unavailable;
    answer = std::move(parsed);
    return PkiFetch::Ok;
}

// The compressed key of a key answer about the handle `alias`: an object
// that names that handle (answer_names_handle) and whose "pubkey" (else
// "publicKey") is the hex of a valid key; empty otherwise.
std::string key_of_answer(const nlohmann::json& answer, const std::string& alias) {
    if (!answer_names_handle(answer, alias))
        return {};
    Bytes bytes;
    if (!hex_decode(json_get_string(answer, "pubkey", "publicKey"), bytes))
        return {};
    return pubkey_compressed_hex(bytes);
}

}  // namespace

void split_paymail(std::string_view text, std::string& name, std::string& domain) {
    name.clear();
    domain.clear();
    const std::string t = trim_copy(text);
    const std::size_t at = t.find('@');
    if (at == std::string::npos || at == 0 || at + 1 >= t.size())
        return;
    name = t.substr(0, at);
    domain = t.substr(at + 1);
}

PkiFetch pki_fetch_json(const std::string& url, nlohmann::json& answer) {
    answer = nullptr;
    // A URL that does not parse names no resource to ask.
    if (url_origin(url).empty())
        return PkiFetch::Refused;
    HttpRequest request;
    request.url = url;
    request.timeout_seconds = static_cast<long>(kRequestTimeout.count());
    request.send_user_agent = false;
    request.resolve = operator_pin_entries(url, 443);
    request.max_response_bytes = kMaxAnswerBytes;
    // The answer decides whose key a handle has: a redirect, to whatever
    // target, is not the asked resource and is never followed (classify
    // makes it a failed read, asked again later).
    return classify(http_request(request), answer);
}

bool pki_get_json(const std::string& url, nlohmann::json& answer) {
    return pki_fetch_json(url, answer) == PkiFetch::Ok;
}

namespace {

// pki_lookup_handle, once the local names were looked at again when due at
// `now`. A key found stands until `good_until` while neither the names nor
// the cache change: for good when it is a local name's, until it ages out of
// the cache otherwise.
PkiAnswer lookup_handle_checked(std::string_view handle, std::string_view paymail,
                                Clock::time_point now, Clock::time_point& good_until) {
    PkiAnswer out;
    const std::string_view h = trim_strip_at_view(handle);
    if (h.empty())
        return out;
    const std::string domain = to_lower_copy(settings().paymail_domain);
    if (!paymail.empty()) {
        std::string name;
        std::string pm_domain;
        split_paymail(paymail, name, pm_domain);
        name = trim_strip_at(name);
        // The handle claims an address at another domain: the operator's PKI
        // does not vouch for it.
        if (!name.empty() && !pm_domain.empty() && to_lower_copy(name) == to_lower_copy(h) &&
            to_lower_copy(pm_domain) != domain) {
            return out;
        }
    }
    const std::string key = to_lower_copy(h);
    std::string local_key;
    std::string local_address;
    if (lookup_paymail_name(key, local_key, local_address) && !local_key.empty()) {
        good_until = Clock::time_point::max();
        return {KeyLookup::Found, local_key};
    }
    const std::string cache_key = pki_cache_key(key, domain);
    if (cached_key(cache_key, now, out.pubkey, good_until)) {
        out.status = KeyLookup::Found;
        return out;
    }
    // The handle comes from a record: percent-encoding keeps it one path segment.
    const std::string url = settings().operator_origin + "/api/bsvalias/id/" + url_encode(key) +
                            "@" + settings().paymail_domain;
    nlohmann::json answer;
    switch (pki_fetch_json(url, answer)) {
        case PkiFetch::Ok:
            break;
        case PkiFetch::Refused:
            return out;
        case PkiFetch::Unavailable:
            out.status = KeyLookup::Unavailable;
            return out;
    }
    std::string compressed = key_of_answer(answer, key);
    if (compressed.empty()) {
        // An answer that does not read as a key of the asked handle decides
        // nothing: the lookup is made again.
        out.status = KeyLookup::Unavailable;
        return out;
    }
    store_key(cache_key, compressed);
    good_until = now + kCacheLifetime;
    return {KeyLookup::Found, compressed};
}

// A binding this thread found, and what it was found under: the record
// checks look the same few signers up again and again, and while neither the
// local names nor the key cache changed, the paymail domain is the same and
// the key has not aged out of the cache, the lookup would find the same key.
struct RecentBinding {
    std::string paymail;
    std::string domain;
    std::uint64_t names_version = 0;
    std::uint64_t cache_version = 0;
    Clock::time_point good_until;
    std::string pubkey;
    // The key's point, when the key is 66 lower-case hex digits of a
    // compressed key: a record signed with exactly that text is checked
    // against the point without looking it up again.
    bool has_point = false;
    secp256k1_pubkey point{};
};

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
        return std::hash<std::string_view>{}(text);
    }
};

// By the handle as the record gives it; emptied when it grows past this.
using RecentBindings = std::unordered_map<std::string, RecentBinding, TextHash, std::equal_to<>>;
constexpr std::size_t kMaxRecentBindings = 4096;

// What a kept binding rests on, read before any lookup: a change made after
// this makes the binding kept look old, never an old binding look current.
struct BindingBasis {
    Clock::time_point now;
    std::uint64_t names_version;
    std::uint64_t cache_version;
    const std::string& domain;
};

BindingBasis binding_basis() {
    // One clock reading serves the names check and the cache's age.
    const Clock::time_point now = coarse_now();
    load_paymail_names_when_due(now);
    return {now, paymail_names_version(), cache().version.load(std::memory_order_acquire),
            settings().paymail_domain};
}

RecentBindings& recent_bindings() {
    thread_local RecentBindings recent;
    return recent;
}

// The binding this thread kept for the handle, when it still stands.
const RecentBinding* standing_binding(RecentBindings::iterator it, std::string_view paymail,
                                      const BindingBasis& basis) {
    if (it == recent_bindings().end())
        return nullptr;
    const RecentBinding& r = it->second;
    const bool stands = r.names_version == basis.names_version &&
                        r.cache_version == basis.cache_version && basis.now < r.good_until &&
                        r.paymail == paymail && r.domain == basis.domain;
    return stands ? &r : nullptr;
}

// The key bound to the handle, as pki_lookup_handle finds it, or no key
// with the status of the lookup.
std::string_view bound_key(std::string_view handle, std::string_view paymail, KeyLookup& status) {
    const BindingBasis basis = binding_basis();
    RecentBindings& recent = recent_bindings();
    const auto it = recent.find(handle);
    if (const RecentBinding* kept = standing_binding(it, paymail, basis)) {
        status = KeyLookup::Found;
        return kept->pubkey;
    }
    Clock::time_point good_until;
    PkiAnswer known = lookup_handle_checked(handle, paymail, basis.now, good_until);
    status = known.status;
    if (known.status != KeyLookup::Found)
        return {};
    if (it == recent.end() && recent.size() >= kMaxRecentBindings)
        recent.clear();
    RecentBinding& r = it != recent.end() ? it->second : recent[std::string(handle)];
    r = {.paymail = std::string(paymail),
         .domain = basis.domain,
         .names_version = basis.names_version,
         .cache_version = basis.cache_version,
         .good_until = good_until,
         .pubkey = std::move(known.pubkey)};
    r.has_point = parsed_compressed_key(r.pubkey, r.point);
    return r.pubkey;
}

}  // namespace

PkiAnswer pki_lookup_handle(std::string_view handle, std::string_view paymail) {
    // One clock reading serves the names check and the cache's age.
    const Clock::time_point now = coarse_now();
    load_paymail_names_when_due(now);
    Clock::time_point good_until;
    return lookup_handle_checked(handle, paymail, now, good_until);
}

std::string pki_pubkey_for_handle(std::string_view handle, std::string_view paymail) {
    return pki_lookup_handle(handle, paymail).pubkey;
}

bool known_identity_point(std::string_view pubkey_hex, secp256k1_pubkey& point) {
    PkiCache& c = cache();
    std::lock_guard<std::mutex> hold(c.lock);
    const auto it = c.points.find(pubkey_hex);
    if (it == c.points.end())
        return false;
    point = it->second;
    return true;
}

bool standing_binding_point(std::string_view handle, std::string_view pubkey_hex,
                            std::string_view paymail, secp256k1_pubkey& point) {
    const BindingBasis basis = binding_basis();
    const RecentBinding* kept = standing_binding(recent_bindings().find(handle), paymail, basis);
    if (kept == nullptr || !kept->has_point || kept->pubkey != pubkey_hex)
        return false;
    point = kept->point;
    return true;
}

KeyLookup pubkey_binding(std::string_view handle, std::string_view pubkey_hex,
                         std::string_view paymail) {
    Bytes bytes;
    // A key already in its compressed lower-case form is its own answer.
    std::string converted;
    std::string_view compressed = pubkey_hex;
    if (!is_compressed_key_hex(pubkey_hex)) {
        converted = hex_decode(pubkey_hex, bytes) ? pubkey_compressed_hex(bytes) : std::string();
        compressed = converted;
    }
    if (compressed.empty())
        return KeyLookup::NotFound;
    KeyLookup status = KeyLookup::NotFound;
    const std::string_view bound = bound_key(handle, paymail, status);
    if (status != KeyLookup::Found)
        return status;
    return !bound.empty() && bound == compressed ? KeyLookup::Found : KeyLookup::NotFound;
}

bool pubkey_matches_handle(std::string_view handle, std::string_view pubkey_hex,
                           std::string_view paymail) {
    return pubkey_binding(handle, pubkey_hex, paymail) == KeyLookup::Found;
}

namespace testing {
void clear_pki_cache_for_tests() {
    {
        std::lock_guard<std::mutex> hold(cache().lock);
        cache().version.fetch_add(1, std::memory_order_release);
        cache().entries.clear();
        cache().points.clear();
    }
    std::lock_guard<std::mutex> hold(names_check().lock);
    names_check().done = false;
    names_check().resets.fetch_add(1, std::memory_order_release);
}
void put_pki_cache_for_tests(std::string_view handle, const std::string& pubkey) {
    store_key(pki_cache_key(to_lower_copy(trim_strip_at_view(handle)),
                            to_lower_copy(settings().paymail_domain)),
              pubkey);
}
void age_pki_cache_for_tests(std::chrono::nanoseconds by) {
    std::lock_guard<std::mutex> hold(cache().lock);
    cache().version.fetch_add(1, std::memory_order_release);
    for (auto& [key, entry] : cache().entries) {
        entry.fetched -= std::chrono::duration_cast<Clock::duration>(by);
    }
}
}  // namespace testing

}  // namespace vn
