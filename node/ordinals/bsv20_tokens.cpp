// Token members of txos and the own token's name.
#include "node/ordinals/bsv20_tokens.h"

#include <cctype>

#include "node/core/http_client.h"
#include "node/core/settings.h"
#include "node/ordinals/bsv20_body.h"
#include "node/ordinals/decimal_text.h"
#include "node/ordinals/ord_json.h"
#include "node/ordinals/ord_text.h"
#include "node/wallet/wallet_http.h"

namespace vn {
namespace {

using nlohmann::json;

// The token source of a txo's data: bsv20, bsv21, or a BSV-20 inscription body.
const json* token_source(const json& data) {
    // The order sets the priority: "bsv20" hides "bsv21", and the inscription body counts only
    // when neither is there and its "p" is "bsv-20". The pointer aims into the caller's JSON.
    if (const json* s = object_member(data, "bsv20"))
        return s;
    if (const json* s = object_member(data, "bsv21"))
        return s;
    const json* insc = object_member(data, "insc");
    const json* body = insc == nullptr ? nullptr : object_member(*insc, "json");
    return (body != nullptr && json_value_p(*body) == "bsv-20") ? body : nullptr;
}

// The first non-empty value stays, so the order of calls decides which source wins.
void fill_if_empty(std::string& field, std::string value) {
    if (field.empty())
        field = std::move(value);
}

void read_token_members(const json& source, std::string& id, std::string& amount, std::string& name,
                        std::string& decimals, std::string& icon) {
    fill_if_empty(id, json_text_member(source, "id"));
    fill_if_empty(amount, decimal_normalise(bsv20_amt_text(source)));
    fill_if_empty(name, clip_ord_name(json_text_member(source, "name")));
    fill_if_empty(decimals, bsv20_dec_text(source));
    fill_if_empty(icon, json_text_member(source, "icon"));
}

bool get_index_json(const std::string& path, long timeout, json& doc) {
    std::string body, error;
    // The answer is parsed only after a successful request; both must succeed for doc to be used.
    return http_get(settings().ordinals_api_base + path, body, error, timeout, false) &&
           parse_outside_json(body, doc);
}

std::string first_non_empty(std::initializer_list<std::string> texts) {
    for (const std::string& t : texts) {
        if (!t.empty())
            return t;
    }
    return {};
}

}  // namespace

bool bsv20_unspent(const std::string& address, std::vector<IndexTokenOutput>& out,
                   long timeout_seconds, std::size_t& skipped) {
    return fetch_index_token_outputs(address, timeout_seconds, out, skipped);
}

void bsv20_token_info(const std::string& token_id, std::string& name, std::string* icon) {
    // Ids of up to 65 characters cannot hold 64 hex digits, a separator and an index. They leave
    // name and icon as they were.
    if (token_id.size() <= 65)
        return;
    // The built-in name is set before any request, so the own token keeps a name even when the
    // index does not answer.
    const std::string own = own_token_name(token_id);
    if (name.empty() && !own.empty())
        name = own;
    json doc;
    if (!is_outpoint_id(token_id) ||
        !get_index_json("/bsv20/id/" + url_encode(token_id), 20, doc) || !doc.is_object())
        return;
    try {
        if (name.empty()) {
            name = first_non_empty({clip_ord_name(json_text_member(doc, "name")), own,
                                    clip_ord_name(json_text_member(doc, "sym")),
                                    clip_ord_name(json_text_member(doc, "tick"))});
        }
        // This also replaces a short name the caller passed in: for the own token, "ABC" gives way
        // to the built-in name, while a name with a space or of 7 bytes or more stays. It is
        // reached only after the index answered with an object.
        if (!own.empty() && (name.empty() || is_ticker_like(name)))
            name = own;
        if (icon != nullptr && icon->empty())
            *icon = json_text_member(doc, "icon");
    } catch (const json::exception&) {
    }
}

std::string ascii_lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool is_ticker_like(std::string_view text) {
    if (text.empty() || text.size() > 6)
        return false;
    for (char c : text) {
        // isalnum depends on the C locale and may accept bytes above 0x7f; the second test keeps
        // them out. The cast is needed because a negative char is not a valid argument.
        if (!std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) > 0x7f)
            return false;
    }
    return true;
}

std::string own_token_name(std::string_view token_id) {
    // Without the test for an empty setting, an empty token id would match it and get the own
    // token's name.
    const std::string& own = settings().own_token_origin;
    return (!own.empty() && token_id == own) ? std::string(kOwnTokenName) : std::string();
}

bool txo_token_fields(const json& txo, std::string& id, std::string& amount, std::string& name,
                      std::string& decimals, std::string& icon) {
    // read_token_members writes only into empty fields, so values left from an earlier txo would
    // otherwise survive into this one.
    id.clear();
    amount.clear();
    name.clear();
    decimals.clear();
    icon.clear();
    const json* data = object_member(txo, "data");
    const json* source = data == nullptr ? nullptr : token_source(*data);
    if (source == nullptr)
        return false;
    read_token_members(*source, id, amount, name, decimals, icon);
    // A second pass fills gaps only: if "bsv20" gives id and amount but no icon, the icon can come
    // from the inscription's JSON. When that JSON was already the source, the pass changes
    // nothing.
    const json* insc = object_member(*data, "insc");
    if (const json* body = insc == nullptr ? nullptr : object_member(*insc, "json"))
        read_token_members(*body, id, amount, name, decimals, icon);
    // A name or icon alone does not make the txo a token output.
    return !id.empty() || !amount.empty();
}

std::string txo_token_amount(const json& txo) {
    if (!txo.is_object())
        return {};
    // The raw text is chosen first and normalised once at the end, so the choice depends on being
    // non-empty, not on being a number. A balance of 0 gives "0", which is non-empty and ends the
    // search.
    std::string raw = bsv20_amt_text(txo);
    if (raw.empty())
        raw = json_count_text(txo, "balance", false);
    const json* data = object_member(txo, "data");
    for (const char* kind : {"bsv20", "bsv21"}) {
        if (!raw.empty() || data == nullptr)
            break;
        if (const json* source = object_member(*data, kind))
            raw = bsv20_amt_text(*source);
    }
    return decimal_normalise(raw);
}

std::string txo_token_dec(const json& txo) {
    std::string dec = bsv20_dec_text(txo);
    if (!dec.empty())
        return dec;
    const json* data = object_member(txo, "data");
    if (data == nullptr)
        return {};
    // Unlike txo_token_amount, the presence of "bsv20" settles the source: if it has no "dec", the
    // result is empty and "bsv21" is not tried.
    if (const json* s = object_member(*data, "bsv20"))
        return bsv20_dec_text(*s);
    if (const json* s = object_member(*data, "bsv21"))
        return bsv20_dec_text(*s);
    return {};
}

std::string txo_token_id(const json& txo) {
    std::string id = json_text_member(txo, "id");
    const json* data = object_member(txo, "data");
    // A top-level id long enough to be an outpoint is final. A shorter one yields to "bsv20" or
    // "bsv21" when either is there, even if that member has no id and the result becomes empty;
    // otherwise the short id is returned unchanged.
    if (id.size() >= 66 || data == nullptr)
        return id;
    if (const json* s = object_member(*data, "bsv20"))
        return json_text_member(*s, "id");
    if (const json* s = object_member(*data, "bsv21"))
        return json_text_member(*s, "id");
    return id;
}

}  // namespace vn
