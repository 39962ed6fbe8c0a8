// Operator host lookups. No lock is held across a request: the role cache
// lock only around reading and storing an entry, the wallet lock only to copy
// wallet values. Handles and keys from outside are percent-encoded into the
// request paths, so each stays one path segment.
#include "node/paymail/operator_lookups.h"

#include <array>
#include <chrono>
#include <map>
#include <mutex>

#include "node/core/http_client.h"
#include "node/core/json_parse.h"
#include "node/core/settings.h"
#include "node/core/text_helpers.h"
#include "node/paymail/paymail_http.h"
#include "node/paymail/paymail_names.h"
#include "node/paymail/paymail_stub_view.h"
#include "node/wallet/keys.h"
#include "node/wallet/wallet_state.h"
#include "node/walletcmd/wallet_addresses.h"

namespace vn {
namespace {

using nlohmann::json;

// Asks the operator host, and for addresses and avatars also a local paymail server, about roles,
// payment addresses and avatars. Address and avatar lookups try stored names before the hosts and
// stop at the first usable answer. Roles go through one process-wide cache with its own lock,
// which role_clock_ns takes too, so the time must be read before that lock is held. A host's
// address answer has to name the handle asked for before its address is used; avatars are found as
// origins and turned into a URL at the end.
constexpr std::int64_t kRoleLifeNs = 600LL * 1'000'000'000LL;
constexpr long kRoleTimeout = 8;
constexpr long kAddressTimeout = 8;
constexpr long kOperatorProfileTimeout = 5;
constexpr long kLocalProfileTimeout = 2;

struct RoleEntry {
    std::string role;
    std::int64_t fetched_ns = 0;
};

struct RoleCache {
    std::mutex lock;
    std::map<std::string, RoleEntry> entries;
    std::function<std::int64_t()> clock;
};

RoleCache& role_cache() {
    // Allocated once and not deleted, so the cache and its mutex stay usable while other statics
    // are torn down at exit.
    static RoleCache* cache = new RoleCache();
    return *cache;
}

std::int64_t role_clock_ns() {
    RoleCache& c = role_cache();
    // The clock is copied out under the lock and called without it, so a clock set by a test may
    // itself use the cache.
    std::function<std::int64_t()> clock;
    {
        std::lock_guard<std::mutex> hold(c.lock);
        clock = c.clock;
    }
    if (clock)
        return clock();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string member_text(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The operator's path for a handle: alias + "@" + the paymail domain.
std::string handle_path(const std::string& prefix, const std::string& alias) {
    return prefix + url_encode(alias) + "@" + url_encode(settings().paymail_domain);
}

// The size test comes first because front() on an empty string is undefined. This looks at the
// shape only; no checksum is worked out.
bool address_shape_ok(const std::string& address) {
    return address.size() > 25 && address.front() == '1';
}

std::string profile_origin_at(const std::string& url, long timeout_s) {
    json profile;
    return operator_json_get(url, timeout_s, profile) ? avatar_origin_from_json(profile)
                                                      : std::string();
}

}  // namespace

std::string ordinals_content_prefix() {
    // A base ending in host/api gives host/content/; one without that ending just gets the path
    // added.
    std::string base = settings().ordinals_api_base;
    if (base.ends_with("/api"))
        base.resize(base.size() - 4);
    return base + "/content/";
}

void refresh_host_role() {
    const std::string key = to_lower_copy(trel_identity_pubkey());
    if (key.empty())
        return;
    const PaymailGet got =
        paymail_http_get(settings().operator_origin + "/api/paymail/quota/" + url_encode(key));
    // A failed request keeps the role set earlier, and so does an answer that is no JSON object
    // below.
    if (!got.ok)
        return;
    const json answer = parse_json_bounded(got.body);
    if (answer.is_object())
        set_host_role(member_text(answer, "role"));
}

namespace {

// The cache key of a public key text: trimmed, lower case, without "0x";
// empty when it is no key (66 or 130 characters).
std::string role_key(const std::string& pubkey) {
    // Lowering first lets "0X" match as well: "0X" and 66 digits, 68 characters, come out as a key
    // of 66, so differently written forms of one key share a cache entry.
    std::string key = to_lower_copy(trim_copy(pubkey));
    if (key.starts_with("0x"))
        key.erase(0, 2);
    return key.size() == 66 || key.size() == 130 ? key : std::string();
}

// The role cached for the key, when one younger than the cache life is.
std::optional<std::string> cached_role(const std::string& key) {
    RoleCache& c = role_cache();
    // Read before the lock is taken: role_clock_ns locks the same mutex, which is not recursive.
    const std::int64_t now = role_clock_ns();
    std::lock_guard<std::mutex> hold(c.lock);
    const auto it = c.entries.find(key);
    // An entry exactly 600 seconds old is already stale. It stays in the map until a later
    // successful lookup overwrites it.
    if (it == c.entries.end() || now - it->second.fetched_ns >= kRoleLifeNs)
        return std::nullopt;
    return it->second.role;
}

// The role a quota answer gives: its "role" lower-cased, "default" when that
// is missing, null or empty; nullopt when it is of another kind.
std::optional<std::string> role_of_answer(const json& answer) {
    const auto it = answer.find("role");
    if (it == answer.end() || it->is_null())
        return "default";
    if (!it->is_string())
        return std::nullopt;
    const std::string& role = it->get_ref<const std::string&>();
    return role.empty() ? "default" : to_lower_copy(role);
}

}  // namespace

// A text that is no key gets "default" without a request, while nullopt means the role could not
// be learned; a caller must keep the two apart.
std::optional<std::string> lookup_host_role(const std::string& pubkey) {
    const std::string key = role_key(pubkey);
    if (key.empty())
        return "default";
    if (std::optional<std::string> role = cached_role(key))
        return role;
    json answer;
    if (!operator_json_get(settings().operator_origin + "/api/paymail/quota/" + url_encode(key),
                           kRoleTimeout, answer))
        return std::nullopt;
    std::optional<std::string> role = role_of_answer(answer);
    // Only a role read from an answer is kept: a failure is asked again.
    if (!role)
        return std::nullopt;
    RoleCache& c = role_cache();
    const std::int64_t fetched = role_clock_ns();
    std::lock_guard<std::mutex> hold(c.lock);
    c.entries[key] = {*role, fetched};
    return role;
}

bool answer_names_handle(const json& answer, std::string_view alias) {
    const auto it = answer.is_object() ? answer.find("handle") : answer.end();
    if (it == answer.end() || !it->is_string())
        return false;
    const std::string named = trim_copy(it->get_ref<const std::string&>());
    const std::size_t at = named.find('@');
    if (at == std::string::npos)
        return false;
    // The asked alias is one name: a further "@" in it names another paymail.
    std::string_view asked = trimmed_view(alias);
    // One leading "@" or "$" is a sign, not part of the name; left in place, the "@" would trip
    // the test below that refuses a further one.
    if (!asked.empty() && (asked.front() == '@' || asked.front() == '$'))
        asked.remove_prefix(1);
    const std::string asked_alias = normalise_stub_alias(asked);
    return !asked_alias.empty() && asked.find('@') == std::string_view::npos &&
           normalise_stub_alias(std::string_view(named).substr(0, at)) == asked_alias &&
           to_lower_copy(trim_copy(named.substr(at + 1))) ==
               to_lower_copy(trim_copy(settings().paymail_domain));
}

std::string read_handle_address_answer(const json& answer, std::string_view alias) {
    if (!answer_names_handle(answer, alias))
        return {};
    const std::string address = member_text(answer, "address");
    std::array<std::uint8_t, 20> hash{};
    // Decoding serves only as the check of the address; the hash itself is dropped.
    return address_to_hash160(address, hash) ? address : std::string();
}

std::string resolve_handle_address(const std::string& handle) {
    const std::string h = normalise_stub_alias(handle);
    if (h.empty())
        return {};
    load_paymail_names();
    std::string pubkey, address;
    if (lookup_paymail_name(h, pubkey, address) && address_shape_ok(address))
        return address;
    // The operator is asked before the local server. An answer that names another handle or
    // carries a bad address counts as none, and the next host is tried.
    for (const std::string& base : {settings().operator_origin, local_paymail_base_url()}) {
        json answer;
        if (!operator_json_get(handle_path(base + "/api/bsvalias/address/", h), kAddressTimeout,
                               answer))
            continue;
        std::string found = read_handle_address_answer(answer, h);
        if (!found.empty())
            return found;
    }
    return {};
}

std::string avatar_origin_from_json(const json& profile) {
    if (!profile.is_object())
        return {};
    // ord wins over origin, and an avatar URL is the last resort: it counts only under the content
    // prefix, which is cut off so the bare origin is left.
    for (const char* key : {"ord", "origin"}) {
        const std::string value = member_text(profile, key);
        if (!value.empty())
            return value;
    }
    const std::string avatar = member_text(profile, "avatar");
    const std::string prefix = ordinals_content_prefix();
    return avatar.starts_with(prefix) ? avatar.substr(prefix.size()) : std::string();
}

std::string lookup_avatar_origin(const std::string& alias) {
    // Expects an alias already normalised, as avatar_url_for_handle passes it: own is compared
    // with it as it stands.
    const std::string own = normalise_stub_alias(trel_paymail_alias());
    if (!own.empty() && own == alias)
        return trel_ord_avatar();
    const std::string key = paymail_pubkey_for_alias(alias);
    const std::string own_key = trel_identity_pubkey();
    // Both keys must be present: two empty ones would compare equal and give this wallet's avatar
    // to an unknown handle.
    if (!key.empty() && !own_key.empty() && to_lower_copy(key) == to_lower_copy(own_key))
        return trel_ord_avatar();
    std::string found = key.empty() ? std::string() : paymail_avatar_for_pubkey(key);
    if (found.empty())
        found = paymail_avatar_for_alias(alias);
    if (found.empty())
        found = profile_origin_at(
            handle_path(settings().operator_origin + "/api/bsvalias/public-profile/", alias),
            kOperatorProfileTimeout);
    if (found.empty())
        found = profile_origin_at(
            handle_path(local_paymail_base_url() + "/api/bsvalias/public-profile/", alias),
            kLocalProfileTimeout);
    return found.empty() ? registry_ord_avatar(alias) : found;
}

std::string avatar_url_for_handle(const std::string& handle) {
    const std::string h = normalise_stub_alias(handle);
    if (h.empty())
        return {};
    const std::string v = lookup_avatar_origin(h);
    // Ready URLs and inline images pass through unchanged; a bare origin gets the content prefix
    // in front.
    if (v.empty() || v.starts_with("https://") || v.starts_with("data:image/"))
        return v;
    return ordinals_content_prefix() + v;
}

namespace testing {
// An empty function brings back the steady clock, since role_clock_ns tests it before the call.
void set_role_cache_clock_for_tests(std::function<std::int64_t()> clock) {
    RoleCache& c = role_cache();
    std::lock_guard<std::mutex> hold(c.lock);
    c.clock = std::move(clock);
}

void clear_role_cache_for_tests() {
    RoleCache& c = role_cache();
    std::lock_guard<std::mutex> hold(c.lock);
    c.entries.clear();
}
}  // namespace testing

}  // namespace vn
