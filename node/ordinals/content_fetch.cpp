// Inscription content fetch through the cache and the network routes.
#include "node/ordinals/content_fetch.h"

#include <algorithm>
#include <mutex>
#include <string_view>

#include "node/core/http_client.h"
#include "node/core/settings.h"
#include "node/ordinals/bsv20_body.h"
#include "node/ordinals/ord_content_cache.h"
#include "node/ordinals/ord_envelope.h"
#include "node/ordinals/ord_json.h"
#include "node/ordinals/ord_text.h"
#include "node/wallet/wallet_bytes.h"
#include "node/wallet/wallet_http.h"
#include "node/wallet/wallet_state.h"

namespace vn {
namespace {

using nlohmann::json;

// Resolves an inscription origin to its content type and bytes, trying one source after another
// until one gives content. fetch_inscription_content looks in the cache, then asks for the same
// transaction in three forms, and last hands over to inscription_art_fetch. The transaction routes
// each come down to an output script, which decode_output_inscription turns into slots; the
// content routes deliver the bytes directly. Every network success passes through
// store_fetched_content, which fills the cache and the caller's outputs together. The wallet lock
// is taken here just for cache access, not around a request.
constexpr long kWocTimeout = 25;
constexpr long kContentTimeout = 45;
constexpr std::size_t kMinTxBody = 20;

// The error text is dropped because callers need only a yes or no to decide whether to try the
// next route.
bool get_body(const std::string& url, long timeout, std::string& body) {
    std::string error;
    return http_get(url, body, error, timeout, false);
}

std::string woc_tx_path(const std::string& txid, const char* tail) {
    return settings().woc_api_base + "/tx/" + txid + tail;
}

// The ordinals service's host: its API base without the trailing "/api".
std::string ordinals_host() {
    std::string base = settings().ordinals_api_base;
    if (base.ends_with("/api"))
        base.resize(base.size() - 4);
    return base;
}

// Plain ASCII ranges need no locale or cast, so a negative char from a binary body simply counts
// as no digit.
bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Route 1: the output's script from the transaction document.
bool script_from_document(const std::string& body, std::int32_t vout, Bytes& script) {
    json doc;
    if (!parse_outside_json(body, doc) || !doc.is_object())
        return false;
    auto outs = doc.find("vout");
    // The cast turns a negative vout into a huge index, so this one comparison rejects it along
    // with vout 2 in a two-output list.
    if (outs == doc.end() || !outs->is_array() || static_cast<std::size_t>(vout) >= outs->size())
        return false;
    const json& out = (*outs)[static_cast<std::size_t>(vout)];
    if (!out.is_object())
        return false;
    auto spk = out.find("scriptPubKey");
    if (spk == out.end())
        return false;
    std::string hex;
    // Two shapes are accepted: an object with a "hex" string, or the script's hex directly as a
    // string.
    if (spk->is_object()) {
        auto h = spk->find("hex");
        if (h != spk->end() && h->is_string())
            hex = h->get<std::string>();
    }
    if (hex.empty() && spk->is_string())
        hex = spk->get<std::string>();
    script = hex.empty() ? Bytes{} : from_hex(hex);
    return !script.empty();
}

// Route 2: hex text, possibly quoted and ending in a line break.
Bytes tx_from_hex_body(std::string_view body) {
    // Line breaks and quotes come off in any order, so a closing quote followed by a line break
    // loses both.
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r' || body.back() == '"'))
        body.remove_suffix(1);
    while (!body.empty() && (body.front() == '"' || body.front() == ' '))
        body.remove_prefix(1);
    return from_hex(body);
}

// Route 3: hex digits when the body holds only those (between optional
// quotes and trailing blanks), else the body's own bytes.
Bytes tx_from_raw_body(std::string_view body) {
    std::size_t s = (!body.empty() && body.front() == '"') ? 1 : 0;
    std::size_t e = body.size();
    while (e > s &&
           (body[e - 1] == '\n' || body[e - 1] == '\r' || body[e - 1] == '"' || body[e - 1] == ' '))
        --e;
    const std::string_view inner = body.substr(s, e - s);
    // A body that passes is read as text: more than 20 characters, all hex digits. One zero byte,
    // as in a usual binary version field, is enough to fail the test.
    if (inner.size() > kMinTxBody && std::all_of(inner.begin(), inner.end(), is_hex_digit))
        return from_hex(inner);
    // The untrimmed body is copied here, since a binary transaction may really end in a byte such
    // as 0x0A or 0x20.
    return Bytes(body.begin(), body.end());
}

bool decode_tx_output(const Bytes& tx, std::int32_t vout, FetchedInscription& slots) {
    std::uint64_t value = 0;
    Bytes script;
    return raw_tx_output_script(tx, vout, value, script) &&
           decode_output_inscription(slots, script);
}

// A body that opens as a JSON object carrying an "error" member.
bool is_json_error(std::string_view body) {
    // Seven is the length of "error" with its quotes. The test is textual and does not parse the
    // body.
    return body.size() >= 7 && body.front() == '{' &&
           body.find("\"error\"") != std::string_view::npos;
}

// std::equal reads as many content bytes as the prefix has, so min_size must be at least the
// prefix length.
bool starts_with_bytes(const Bytes& content, std::initializer_list<std::uint8_t> prefix,
                       std::size_t min_size) {
    return content.size() >= min_size && std::equal(prefix.begin(), prefix.end(), content.begin());
}

}  // namespace

// The prefixes differ in their first byte, so at most one can match and the order of the tests is
// free. FF D8 FF gives image/jpeg; FF D8 alone is too short and falls through to the default.
std::string sniff_content_type(const Bytes& c) {
    if (starts_with_bytes(c, {0x89, 0x50}, 8))
        return "image/png";
    if (starts_with_bytes(c, {0xFF, 0xD8}, 3))
        return "image/jpeg";
    if (starts_with_bytes(c, {0x52, 0x49}, 4))
        return "image/webp";
    if (starts_with_bytes(c, {0x47, 0x49}, 4))
        return "image/gif";
    if (starts_with_bytes(c, {0x25, 0x50, 0x44, 0x46}, 5))
        return "application/pdf";
    return "application/octet-stream";
}

bool decode_output_inscription(FetchedInscription& slots, const Bytes& script) {
    std::string type, metadata;
    Bytes content;
    OwnerHash owner{};
    // Slots are written only after this check, so a failed route leaves them untouched for the
    // next one.
    if (!locate_ord_envelope(script, type, content, metadata, owner) || content.empty())
        return false;
    slots.content_type = std::move(type);
    slots.content = std::move(content);
    slots.name = ord_body_name(metadata);
    Bsv20Body body;
    // The body's own name is a fallback for metadata without one. It is parsed from slots.content
    // because the local content has been moved away; a body that is not BSV-20 still counts as
    // decoded.
    if (slots.name.empty() && parse_bsv20_body(slots.content, body))
        slots.name = body.name;
    return true;
}

void store_fetched_content(const std::string& origin, const FetchedInscription& slots,
                           std::string& content_type, Bytes& content) {
    // One lock spans both cache writes, so no other holder of the wallet lock sees the content
    // stored without its name.
    std::lock_guard hold(wallet_lock());
    ord_cache_put(origin, slots.content_type, slots.content);
    if (!slots.name.empty())
        ord_cache_put_name(origin, slots.name);
    content_type = slots.content_type;
    content = slots.content;
}

bool inscription_art_fetch(const std::string& origin, FetchedInscription& slots,
                           std::string& content_type, Bytes& content) {
    // The outpoint in its plain form (a bare txid names output 0), so nothing
    // but a txid, "_" and digits reaches the request path.
    std::string txid;
    std::int32_t vout = 0;
    if (!parse_outpoint(origin, txid, vout))
        return false;
    const std::string id = txid + "_" + std::to_string(vout);
    const std::string host = ordinals_host();
    for (const char* route : {"/content/", "/api/files/inscriptions/"}) {
        std::string body;
        // A failed request, an empty body and a JSON error all mean the same here: go on to the
        // second route.
        if (!get_body(host + route + url_encode(id), kContentTimeout, body) || body.empty() ||
            is_json_error(body))
            continue;
        slots.content.assign(body.begin(), body.end());
        // get_body passes on no response headers, so the type has to come from the bytes.
        slots.content_type = sniff_content_type(slots.content);
        store_fetched_content(origin, slots, content_type, content);
        return true;
    }
    return false;
}

bool fetch_inscription_content(const std::string& origin, std::string& content_type, Bytes& content,
                               bool allow_network) {
    content_type.clear();
    content.clear();
    {
        std::lock_guard hold(wallet_lock());
        // A cached entry with empty content counts as a miss. The outputs are then cleared again,
        // as the lookup may have set a type; whenever this function returns false, both are empty.
        if (ord_cache_get(origin, content_type, content) && !content.empty())
            return true;
        content_type.clear();
        content.clear();
    }
    std::string txid;
    std::int32_t vout = 0;
    if (!allow_network || !parse_outpoint(origin, txid, vout))
        return false;
    FetchedInscription slots;
    std::string body;
    Bytes script;
    // The conditions run in order, each feeding the next: body, script, slots. If one fails,
    // control drops to the next form of the transaction.
    if (get_body(woc_tx_path(txid, ""), kWocTimeout, body) &&
        script_from_document(body, vout, script) && decode_output_inscription(slots, script)) {
        store_fetched_content(origin, slots, content_type, content);
        return true;
    }
    if (get_body(woc_tx_path(txid, "/hex"), kWocTimeout, body) && body.size() > kMinTxBody &&
        decode_tx_output(tx_from_hex_body(body), vout, slots)) {
        store_fetched_content(origin, slots, content_type, content);
        return true;
    }
    if (get_body(woc_tx_path(txid, "/raw"), kWocTimeout, body) && body.size() > kMinTxBody &&
        decode_tx_output(tx_from_raw_body(body), vout, slots)) {
        store_fetched_content(origin, slots, content_type, content);
        return true;
    }
    return inscription_art_fetch(origin, slots, content_type, content);
}

}  // namespace vn
