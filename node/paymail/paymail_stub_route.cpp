// The router of the local paymail host and its answer documents. Error bodies
// are compact; documents are written with a two-space indent and their keys
// in ascending order (nlohmann's default object keeps them sorted).
#include "node/paymail/paymail_stub_route.h"

#include <vector>

#include <nlohmann/json.hpp>

#include "node/core/hash_hex.h"
#include "node/core/settings.h"
#include "node/core/text_helpers.h"
#include "node/paymail/paymail_host.h"
#include "node/paymail/operator_lookups.h"
#include "node/paymail/paymail_stub_sources.h"
#include "node/paymail/paymail_stub_view.h"
#include "node/wallet/identity_signing.h"
#include "node/wallet/keys.h"

namespace vn {
namespace {

using nlohmann::json;

// Turns the text of one HTTP request into a complete response. paymail_stub_route takes method and
// target from the request line, request_path decodes the target, and route_path picks a handler by
// exact path, prefix or suffix. Handlers parse the paymail, refuse foreign domains through
// paymail_refusal, and wrap a JSON body from the document builders. Names come from the stub view
// through lookup_paymail_name, labels and avatars from the host sources. Builders return an empty
// string for a name they cannot serve, which the handlers turn into a 404.
bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    // The size test must come first: with a shorter text the subtraction would wrap round and
    // substr would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string document(const json& doc) {
    // By default dump throws on invalid UTF-8. A request can bring such bytes, for instance a
    // decoded %FF echoed by labels_document, so they are replaced instead.
    return doc.dump(2, ' ', false, json::error_handler_t::replace);
}

std::string error_response(int status, std::string_view text) {
    // The text goes into the JSON unescaped, so callers must pass fixed words without quotes or
    // backslashes.
    return paymail_stub_response(status, R"({"error":")" + std::string(text) + R"("})");
}

std::string ok_response(const std::string& body) {
    return paymail_stub_response(200, body);
}

std::string own_domain() {
    // Trimmed and lower-cased just as split_stub_paymail treats a request's domain, so
    // paymail_refusal can compare the two directly.
    return to_lower_copy(trim_copy(settings().paymail_domain));
}

std::string handle_of(const std::string& alias) {
    return alias + "@" + settings().paymail_domain;
}

// Splits "<alias>@<domain>" as the paymail path rules say.
bool split_stub_paymail(std::string_view decoded, std::string& alias, std::string& domain) {
    // The first "@" splits, so "a@b@c" gives alias "a" and domain "b@c".
    const std::size_t at = decoded.find('@');
    if (at == std::string_view::npos || at == 0 || at + 1 >= decoded.size())
        return false;
    alias = normalise_stub_alias(decoded.substr(0, at));
    domain = to_lower_copy(trim_copy(decoded.substr(at + 1)));
    // A part can become empty only after its clean-up: "$@host" passes the position test with "@"
    // at 1, but the alias form drops the "$" and nothing is left.
    return !alias.empty() && !domain.empty();
}

// The request line split at white space: method, target (version unused).
void split_request_line(std::string_view request, std::string& method, std::string& target) {
    // Without a line end, find gives npos and the whole text is taken as the request line.
    const std::string_view line = request.substr(0, request.find("\r\n"));
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        if (is_space_byte(c)) {
            if (!word.empty())
                words.push_back(std::move(word));
            // A moved-from string holds unspecified content, so it is cleared before the next
            // word. Runs of white space then add no empty words.
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    method = words.size() > 0 ? words[0] : std::string();
    target = words.size() > 1 ? words[1] : std::string();
}

std::string request_path(const std::string& target) {
    // The query is cut off before decoding, so an encoded "%3F" stays part of the path instead of
    // starting a query.
    std::string path = url_decode(std::string_view(target).substr(0, target.find('?')));
    // One trailing slash is dropped, but "/" itself is kept. A bare prefix such as
    // "/api/bsvalias/id/" therefore loses the slash its route needs and ends as "not found".
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The address of a name: its stored one, else the address of its key.
std::string name_address(const std::string& pubkey, const std::string& stored) {
    return stored.empty() ? address_from_pubkey(pubkey) : stored;
}

std::string quota_document() {
    // The sources are copied out, so the lookups below run without the sources lock held.
    const StubHostSources src = stub_host_sources();
    const std::string pubkey = src.identity_pubkey();
    const long used = pubkey.empty() ? 0 : long(src.labels_for_pubkey(pubkey).size());
    std::string role = stub_view_host_role();
    if (role.empty())
        role = "default";
    // The role shown is read from the view now, while the limit follows the role text captured by
    // capture_stub_host_role: "dev" gives 20, "architect" gives -1 for no limit, anything else 10.
    return document({{"domain", settings().paymail_domain},
                     {"limit", paymail_label_limit()},
                     {"role", role},
                     {"used", used}});
}

std::string labels_document(const std::string& pubkey) {
    return document({{"labels", stub_host_sources().labels_for_pubkey(pubkey)},
                     {"limit", paymail_label_limit()},
                     {"pubkey", pubkey}});
}

std::string address_document(const std::string& alias, const std::string& pubkey,
                             const std::string& stored) {
    json doc = {{"address", name_address(pubkey, stored)}, {"handle", handle_of(alias)}};
    const std::string ord = stub_host_sources().ord_address_for_alias(alias);
    if (!ord.empty())
        doc["ordAddress"] = ord;
    return document(doc);
}

// The refusal of a paymail part that did not parse or names another host;
// empty for a name of the operator's paymail domain.
std::string paymail_refusal(bool parsed, const std::string& domain) {
    if (!parsed)
        return error_response(400, "paymail required");
    if (domain != own_domain())
        return error_response(404, "unknown paymail host");
    return {};
}

// A document, or 404 "unknown handle" when the stub view has no such name.
std::string document_or_unknown(const std::string& body) {
    return body.empty() ? error_response(404, "unknown handle") : ok_response(body);
}

std::string route_id(const std::string& method, const std::string& rest) {
    std::string alias, domain, pubkey;
    // The domain is passed by reference, so paymail_refusal sees what the parser wrote into it
    // whichever argument is evaluated first. Taking it by value could copy it while still empty.
    const std::string refusal =
        paymail_refusal(parse_paymail_path(rest, alias, domain, pubkey), domain);
    if (!refusal.empty())
        return refusal;
    if (method != "GET")
        return error_response(405, "GET only");
    std::string stored_key, stored_address;
    if (!lookup_paymail_name(alias, stored_key, stored_address))
        return error_response(404, "unknown handle");
    // The key in the path is optional. When given, it must equal the stored one, ignoring letter
    // case.
    if (!pubkey.empty() && to_lower_copy(pubkey) != to_lower_copy(stored_key))
        return error_response(404, "pubkey does not match");
    return ok_response(paymail_stub_pki(alias));
}

std::string route_short_id(const std::string& method, const std::string& path) {
    if (method != "GET")
        return error_response(405, "GET only");
    std::string alias, domain;
    const std::string refusal = paymail_refusal(parse_paymail_id_path(path, alias, domain), domain);
    return refusal.empty() ? document_or_unknown(paymail_stub_pki(alias)) : refusal;
}

std::string route_profile(const std::string& method, const std::string& rest) {
    if (method != "GET")
        return error_response(405, "GET only");
    // A key after the paymail is accepted by the parser, but this route does not compare it with
    // the stored one.
    std::string alias, domain, pubkey;
    const std::string refusal =
        paymail_refusal(parse_paymail_path(rest, alias, domain, pubkey), domain);
    if (!refusal.empty())
        return refusal;
    return document_or_unknown(paymail_stub_profile(alias));
}

std::string route_address(const std::string& method, const std::string& rest) {
    std::string alias, domain, pubkey;
    const std::string refusal =
        paymail_refusal(parse_paymail_path(rest, alias, domain, pubkey), domain);
    if (!refusal.empty())
        return refusal;
    if (method == "GET") {
        std::string stored_key, stored_address;
        if (!lookup_paymail_name(alias, stored_key, stored_address))
            return error_response(404, "unknown handle");
        return ok_response(address_document(alias, stored_key, stored_address));
    }
    // Only POST arrives here, since paymail_stub_route lets no other method but GET through. The
    // destination is empty both for an unknown name and for an address that gives no script, so
    // both get the same 404.
    const std::string destination = paymail_stub_destination(alias);
    return destination.empty() ? error_response(404, "no payment output")
                               : ok_response(destination);
}

std::string route_path(const std::string& method, const std::string& path) {
    constexpr std::string_view kLabels = "/api/paymail/labels/";
    constexpr std::string_view kId = "/api/bsvalias/id/";
    constexpr std::string_view kProfile = "/api/bsvalias/public-profile/";
    constexpr std::string_view kAddress = "/api/bsvalias/address/";
    if (path == "/.well-known/bsvalias")
        return method != "GET" ? error_response(405, "GET only")
                               : ok_response(paymail_stub_capabilities());
    if (path == "/api/paymail/quota")
        return method != "GET" ? error_response(405, "GET only") : ok_response(quota_document());
    if (starts_with(path, kLabels))
        return method != "GET"
                   ? error_response(405, "GET only")
                   : ok_response(labels_document(to_lower_copy(path.substr(kLabels.size()))));
    if (starts_with(path, kId))
        return route_id(method, path.substr(kId.size()));
    // The "/api/" exclusion keeps "/api/bsvalias/address/a@b/id" from being taken as a short id,
    // as this test runs before the profile and address prefixes. The size test leaves a bare "/id"
    // to the final 404.
    if (path.size() > 3 && ends_with(path, "/id") && !starts_with(path, "/api/"))
        return route_short_id(method, path);
    if (starts_with(path, kProfile))
        return route_profile(method, path.substr(kProfile.size()));
    if (starts_with(path, kAddress))
        return route_address(method, path.substr(kAddress.size()));
    return error_response(404, "not found");
}

}  // namespace

std::string url_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    Bytes byte;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both digits must lie inside the text: in "a%4" the "%" is at 1 and 1 + 2 is not below 3,
        // so it is copied as it stands. In "%41" the test holds, "A" is added and the index skips
        // the digits.
        if (c == '%' && i + 2 < text.size() && hex_to_bytes(text.substr(i + 1, 2), byte)) {
            out += static_cast<char>(byte[0]);
            i += 2;
        } else {
            out += c == '+' ? ' ' : c;
        }
    }
    return out;
}

bool parse_paymail_path(std::string_view text, std::string& alias, std::string& domain,
                        std::string& pubkey) {
    alias.clear();
    domain.clear();
    pubkey.clear();
    if (text.empty())
        return false;
    const std::size_t slash = text.find('/');
    // Everything after the first slash is the key, further slashes included, and it is not decoded
    // again. It stays set even when the paymail part is then refused.
    if (slash != std::string_view::npos)
        pubkey = std::string(text.substr(slash + 1));
    // request_path has already decoded the target once, so a doubly encoded "%2540" arrives as
    // "%40" and becomes "@" only here. The slash was looked for before this step, so one that
    // appears now stays in the paymail.
    const std::string paymail = url_decode(text.substr(0, slash));
    // The split may have filled one output before failing, as "$@host" does with the domain, so
    // both are cleared again.
    if (!split_stub_paymail(paymail, alias, domain)) {
        alias.clear();
        domain.clear();
        return false;
    }
    return true;
}

bool parse_paymail_id_path(std::string_view path, std::string& alias, std::string& domain) {
    alias.clear();
    domain.clear();
    if (!ends_with(path, "/id"))
        return false;
    // Safe to cut because the suffix was just checked. For "/alice@host/id" this leaves
    // "/alice@host", and the text after the last slash is "alice@host".
    path.remove_suffix(3);
    const std::size_t slash = path.rfind('/');
    const std::string paymail =
        url_decode(slash == std::string_view::npos ? path : path.substr(slash + 1));
    if (!split_stub_paymail(paymail, alias, domain)) {
        alias.clear();
        domain.clear();
        return false;
    }
    return true;
}

std::string paymail_stub_capabilities() {
    // A stub port of 0 falls back to the port in the settings.
    const int port = paymail_stub_port() != 0 ? paymail_stub_port() : settings().local_paymail_port;
    const std::string base = "https://127.0.0.1:" + std::to_string(port);
    // The braces are literal text in the answer: the client puts the alias and domain in their
    // place.
    const std::string id = base + "/api/bsvalias/id/{alias}@{domain.tld}";
    const std::string address = base + "/api/bsvalias/address/{alias}@{domain.tld}";
    // nlohmann makes an object of a braced list only while each element is a pair starting with a
    // string; one entry of another shape would turn it into an array.
    return document(
        {{"bsvalias", "1.0"},
         {"capabilities",
          {{"pki", id},
           {"0c4339ef99c2f5cc", id},
           {"paymentDestination", address},
           {"759684b1a7631987", address},
           {"a9f510c16bba", id + "/{pubkey}"},
           {"f12f968c92d6", base + "/api/bsvalias/public-profile/{alias}@{domain.tld}"}}}});
}

std::string paymail_stub_pki(const std::string& alias) {
    std::string pubkey, address;
    if (!lookup_paymail_name(alias, pubkey, address))
        return {};
    return document({{"bsvalias", "1.0"}, {"handle", handle_of(alias)}, {"pubkey", pubkey}});
}

std::string paymail_stub_profile(const std::string& alias) {
    std::string pubkey, address;
    if (!lookup_paymail_name(alias, pubkey, address))
        return {};
    const StubHostSources src = stub_host_sources();
    // The avatar is tried in order: the registry view's for this alias, the wallet's if the alias
    // is the wallet's own, then the named-wallet registry's. The first non-empty one wins.
    std::string origin = src.avatar_for_alias(alias);
    const std::string own = normalise_stub_alias(src.own_alias());
    if (origin.empty() && !own.empty() && own == normalise_stub_alias(alias))
        origin = src.wallet_ord_avatar();
    if (origin.empty())
        origin = src.registry_ord_avatar(alias);
    // "avatar" is always present, as an empty string when no origin was found, while "ord" and
    // "ordAddress" are left out when empty.
    json doc = {{"avatar", origin.empty() ? std::string() : ordinals_content_prefix() + origin},
                {"name", alias},
                {"paymail", handle_of(alias)}};
    if (!origin.empty())
        doc["ord"] = origin;
    const std::string ord_address = src.ord_address_for_alias(alias);
    if (!ord_address.empty())
        doc["ordAddress"] = ord_address;
    return document(doc);
}

std::string paymail_stub_destination(const std::string& alias) {
    std::string pubkey, stored;
    if (!lookup_paymail_name(alias, pubkey, stored))
        return {};
    // A name without a stored address is paid at the address derived from its key.
    const std::string script = address_to_script_hex(name_address(pubkey, stored));
    return script.empty() ? std::string() : document({{"output", script}});
}

std::string paymail_stub_route(std::string_view request) {
    std::string method, target;
    split_request_line(request, method, target);
    if (method.empty() || target.empty())
        return error_response(400, "bad request");
    // The comparison is case-sensitive, so "get" is refused with 405 as well.
    if (method != "GET" && method != "POST")
        return error_response(405, "GET or POST");
    return route_path(method, request_path(target));
}

}  // namespace vn
