// Readers of the ordinals index's answers and the paged fetch of its lists.
#include "node/ordinals/index_answers.h"

#include <cmath>
#include <limits>
#include <optional>

#include "node/chain/list_deadline.h"
#include "node/core/http_client.h"
#include "node/core/settings.h"
#include "node/core/text_helpers.h"
#include "node/ordinals/bsv20_tokens.h"
#include "node/ordinals/ord_json.h"
#include "node/ordinals/ord_text.h"
#include "node/ordinals/txo_fields.h"
#include "node/ordinals/txo_readers.h"
#include "node/wallet/coins.h"
#include "node/wallet/wallet_http.h"

namespace vn {
namespace {

using nlohmann::json;

constexpr std::int64_t kMaxIndexVout = std::numeric_limits<std::int32_t>::max();

// A text member: missing gives empty; present but not a text is a fault.
bool text_member(const json& object, const char* key, std::string& out) {
    out.clear();
    auto it = object.find(key);
    if (it == object.end())
        return true;
    if (!it->is_string())
        return false;
    out = it->get<std::string>();
    return true;
}

// "vout": missing gives 0; an integer from 0 to 2^31 - 1 is taken; anything
// else (a text, a fraction, a negative or larger number) is a fault, since
// an output index the listing cannot hold would name another output.
bool vout_member(const json& object, std::uint32_t& out) {
    out = 0;
    auto it = object.find("vout");
    if (it == object.end())
        return true;
    if (it->is_number_unsigned()) {
        const std::uint64_t v = it->get<std::uint64_t>();
        if (v > std::uint64_t(kMaxIndexVout))
            return false;
        out = std::uint32_t(v);
        return true;
    }
    if (!it->is_number_integer())
        return false;
    const std::int64_t v = it->get<std::int64_t>();
    if (v < 0 || v > kMaxIndexVout)
        return false;
    out = std::uint32_t(v);
    return true;
}

// "satoshis" when the index wrote it, else "value": whole satoshis within
// the supply. A member that is there but does not read leaves the amount
// unknown, so no reader falls back to "value" for an amount the index wrote
// in a form it cannot read.
std::optional<std::int64_t> read_sats_members(const json& object) {
    auto it = object.find("satoshis");
    if (it == object.end() || it->is_null())
        it = object.find("value");
    if (it == object.end())
        return std::nullopt;
    return read_sats_form(*it);
}

// A member that holds a txid: missing, or a text of the txid form (folded to
// lower case); `empty_ok` lets "" stand for "none".
bool txid_member(const json& object, const char* key, bool empty_ok, std::string& out) {
    if (!text_member(object, key, out))
        return false;
    if (out.empty())
        return empty_ok || !object.contains(key);
    auto txid = read_txid_form(out);
    if (!txid)
        return false;
    out = std::move(*txid);
    return true;
}

// A member that holds an outpoint: missing, or a text of the outpoint form,
// written back in its one form.
bool outpoint_member(const json& object, const char* key, std::string& out) {
    if (!text_member(object, key, out))
        return false;
    if (!object.contains(key))
        return true;
    auto outpoint = read_outpoint_form(out);
    if (!outpoint)
        return false;
    out = outpoint_form(*outpoint);
    return true;
}

// "spend" ("" while unspent, else the spender's txid; missing or null leave
// it unknown) and "owner" (missing, or an address of this network).
bool read_txo_state(const json& object, std::string& spend, std::string& owner,
                    bool* spend_known = nullptr) {
    auto it = object.find("spend");
    const bool known = it != object.end() && !it->is_null();
    if (spend_known != nullptr)
        *spend_known = known;
    spend.clear();
    if (known && !txid_member(object, "spend", true, spend))
        return false;
    return text_member(object, "owner", owner) &&
           (!object.contains("owner") || is_p2pkh_address_form(owner));
}

// "height": an integer in the 32-bit range; anything else leaves it unknown.
void read_height_member(const json& object, bool& has, std::int32_t& out) {
    has = false;
    out = 0;
    auto it = object.find("height");
    if (it == object.end() || !it->is_number_integer())
        return;
    const std::int64_t v = it->is_number_unsigned()
                               ? std::int64_t(std::min<std::uint64_t>(it->get<std::uint64_t>(),
                                                                      std::uint64_t(INT64_MAX)))
                               : it->get<std::int64_t>();
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        return;
    has = true;
    out = std::int32_t(v);
}

// One display reader; nullopt when a member of the wrong kind made it throw.
template <typename Read>
auto display_part(Read read) -> std::optional<decltype(read())> {
    try {
        return read();
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

// The display readers of one txo, each on its own: a member of the wrong kind
// empties only what its reader gives. The art and identity readers take a
// name before the rest of the MAP, so a name of the wrong kind is left out and
// the kind read again without it.
void read_txo_display(const json& txo, IndexTxo& out) {
    out.content_type = display_part([&] { return txo_content_type(txo); }).value_or("");
    if (auto kind = display_part([&] { return txo_art_kind(txo, &out.art_name); })) {
        out.art_kind = std::move(*kind);
    } else {
        out.art_name.clear();
        out.art_kind = display_part([&] { return txo_art_kind(txo, nullptr); }).value_or("");
    }
    if (auto identity =
            display_part([&] { return txo_is_identity_map(txo, &out.identity_name); })) {
        out.identity_map = *identity;
    } else {
        out.identity_name.clear();
        out.identity_map =
            display_part([&] { return txo_is_identity_map(txo, nullptr); }).value_or(false);
    }
    json cert;
    if (display_part([&] { return txo_identity_cert_json(txo, cert); }).value_or(false)) {
        out.certificate = true;
        std::string label = display_part([&] { return cert_label(cert); }).value_or("");
        if (!label.empty())
            out.identity_name = std::move(label);
    }
    IndexTokenData& token = out.token;
    const auto is_token = display_part([&] {
        return txo_token_fields(txo, token.id, token.amount, token.name, token.decimals,
                                token.icon);
    });
    if (is_token)
        token.is_token = *is_token;
    else
        token = IndexTokenData{};
}

// The outpoint: the "outpoint" text when it is there, else "txid" and
// "vout" (0 when missing). Each of the three is missing or of its kind and
// form, and "txid" and "vout" beside an "outpoint" name the same output (a
// missing "vout" beside a "txid" naming output 0): members that disagree
// leave no way to tell which output the entry lists.
bool read_txo_outpoint(const json& txo, IndexTxo& out) {
    std::string txid;
    std::uint32_t vout = 0;
    if (!txid_member(txo, "txid", false, txid) || !vout_member(txo, vout) ||
        !outpoint_member(txo, "outpoint", out.outpoint))
        return false;
    if (!txo.contains("outpoint")) {
        if (txid.empty())
            return false;
        out.txid = std::move(txid);
        out.vout = vout;
        return true;
    }
    const auto named = read_outpoint_form(out.outpoint);
    out.txid = named->txid;
    out.vout = named->vout;
    // "txid" with a missing "vout" is output 0 of it, as the index reads it.
    if (txo.contains("txid"))
        return txid == out.txid && vout == out.vout;
    return !txo.contains("vout") || vout == out.vout;
}

// "data" of a txo or of its origin: missing or null (nothing indexed), or an
// object whose "insc", "map", "bsv20" and "bsv21" are each missing, null or
// an object. Any other kind hides whether the output carries an inscription.
bool data_readable(const json& holder) {
    auto data = holder.find("data");
    if (data == holder.end() || data->is_null())
        return true;
    if (!data->is_object())
        return false;
    for (const char* kind : {"insc", "map", "bsv20", "bsv21"}) {
        auto member = data->find(kind);
        if (member != data->end() && !member->is_null() && !member->is_object())
            return false;
    }
    return true;
}

// "origin": missing or null (an output without inscription), an outpoint
// text, or an object holding an "outpoint" text and readable "data". The
// origin in its one form goes to `out`; empty for none.
bool read_origin(const json& txo, std::string& out) {
    out.clear();
    auto origin = txo.find("origin");
    if (origin == txo.end() || origin->is_null())
        return true;
    if (origin->is_string())
        return outpoint_member(txo, "origin", out);
    return origin->is_object() && origin->contains("outpoint") &&
           outpoint_member(*origin, "outpoint", out) && data_readable(*origin);
}

// The entry says its output carries nothing: it names no origin, and it
// writes "origin" as null or "data" as an object (the index's two ways of
// saying "none"). An origin beside empty data, or an entry that writes
// neither member, cannot show the output is plain.
bool shows_plain(const json& txo, const IndexTxo& read) {
    if (read.inscribed || read.token.is_token || !read.origin.empty())
        return false;
    auto origin = txo.find("origin");
    auto data = txo.find("data");
    return (origin != txo.end() && origin->is_null()) ||
           (origin == txo.end() && data != txo.end() && data->is_object());
}

// An entry of an address's list belongs to that address: its "owner", where
// given, is the address.
bool bound_to(const std::string& owner, const std::string& address) {
    return owner.empty() || owner == address;
}

bool read_token_output(const json& entry, IndexTokenOutput& out) {
    if (!entry.is_object())
        return false;
    out = IndexTokenOutput{};
    if (!read_txo_state(entry, out.spend, out.owner) ||
        !txid_member(entry, "txid", false, out.txid) ||
        !outpoint_member(entry, "outpoint", out.outpoint) ||
        !text_member(entry, "script", out.script) || !vout_member(entry, out.vout))
        return false;
    // "origin" only names the entry when it is a text; an origin object is
    // the txo form and carries no key of its own here.
    auto origin = entry.find("origin");
    if (origin != entry.end() && origin->is_string() &&
        !outpoint_member(entry, "origin", out.origin))
        return false;
    if (const auto named = read_outpoint_form(out.outpoint)) {
        if ((!out.txid.empty() && out.txid != named->txid) ||
            (entry.contains("vout") && out.vout != named->vout))
            return false;
    }
    out.has_owner = entry.contains("owner");
    try {
        out.amount = txo_token_amount(entry);
        out.decimals = txo_token_dec(entry);
        out.token_id = txo_token_id(entry);
    } catch (const json::exception&) {
        return false;
    }
    return true;
}

template <typename Row, typename Reader>
bool read_list(const json& answer, std::vector<Row>& out, std::size_t& skipped, Reader read) {
    if (!answer.is_array())
        return false;
    for (const json& entry : answer) {
        Row row;
        if (read(entry, row))
            out.push_back(std::move(row));
        else
            ++skipped;
    }
    return true;
}

// Pages of one list: limit and offset, until a page shorter than the limit.
template <typename Row, typename Reader>
bool fetch_pages(const std::string& path, const std::string& extra, long timeout,
                 std::vector<Row>& out, std::size_t& skipped, Reader read) {
    const std::string base = settings().ordinals_api_base + path;
    // A slow index that keeps sending full pages holds a join or a payment
    // for the list's deadline at most: a list cut by it is not read to its end.
    const ListDeadline deadline;
    for (std::size_t page = 0; page < kIndexPageCap; ++page) {
        if (page > 0 && deadline.passed())
            return false;
        const std::string url = base + "?limit=" + std::to_string(kIndexPageRows) +
                                "&offset=" + std::to_string(page * kIndexPageRows) + extra;
        std::string body, error;
        json doc;
        if (!http_get(url, body, error, deadline.page_timeout(timeout), false) ||
            !parse_outside_json(body, doc))
            return false;
        const std::size_t before_rows = out.size();
        const std::size_t before_skipped = skipped;
        if (!read_list(doc, out, skipped, read))
            return false;
        const std::size_t entries = (out.size() - before_rows) + (skipped - before_skipped);
        if (entries < kIndexPageRows)
            return true;
    }
    return false;  // still full pages at the cap: the list was not read to its end
}

}  // namespace

bool read_index_txo(const json& txo, IndexTxo& out) {
    out = IndexTxo{};
    if (!txo.is_object() || !read_txo_outpoint(txo, out) || !read_origin(txo, out.origin) ||
        !data_readable(txo) || !read_txo_state(txo, out.spend, out.owner, &out.spend_known)) {
        out = IndexTxo{};
        return false;
    }
    out.inscribed = txo_is_inscribed(txo);
    out.sats = read_sats_members(txo);
    read_height_member(txo, out.has_height, out.height);
    read_txo_display(txo, out);
    out.plain = shows_plain(txo, out);
    return true;
}

bool read_index_txo_at(const json& answer, const OutpointForm& asked, IndexTxo& out) {
    if (read_index_txo(answer, out) && out.spend_known && out.txid == asked.txid &&
        out.vout == asked.vout)
        return true;
    out = IndexTxo{};
    return false;
}

IndexTxoAnswer fetch_index_txo(const OutpointForm& asked, long timeout_seconds, IndexTxo& out) {
    out = IndexTxo{};
    std::string body, error;
    if (!http_get(settings().ordinals_api_base + "/txos/" + outpoint_form(asked), body, error,
                  timeout_seconds, false))
        return IndexTxoAnswer::failed;
    json answer;
    if (!parse_outside_json(body, answer) || !read_index_txo_at(answer, asked, out))
        return IndexTxoAnswer::unreadable;
    return IndexTxoAnswer::read;
}

bool read_index_txos(const json& answer, const std::string& address, std::vector<IndexTxo>& out,
                     std::size_t& skipped) {
    return read_list(answer, out, skipped, [&](const json& entry, IndexTxo& row) {
        return read_index_txo(entry, row) && bound_to(row.owner, address);
    });
}

bool read_index_token_outputs(const json& answer, const std::string& address,
                              std::vector<IndexTokenOutput>& out, std::size_t& skipped) {
    return read_list(answer, out, skipped, [&](const json& entry, IndexTokenOutput& row) {
        return read_token_output(entry, row) && bound_to(row.owner, address);
    });
}

bool fetch_index_txos(const std::string& address, bool with_bsv20, long timeout_seconds,
                      std::vector<IndexTxo>& out, std::size_t& skipped) {
    out.clear();
    skipped = 0;
    if (address.empty())
        return false;
    return fetch_pages("/txos/address/" + url_encode(address) + "/unspent",
                       with_bsv20 ? "&bsv20=true" : "", timeout_seconds, out, skipped,
                       [&](const json& entry, IndexTxo& row) {
                           return read_index_txo(entry, row) && bound_to(row.owner, address);
                       });
}

bool fetch_index_token_outputs(const std::string& address, long timeout_seconds,
                               std::vector<IndexTokenOutput>& out, std::size_t& skipped) {
    out.clear();
    skipped = 0;
    if (address.empty())
        return false;
    return fetch_pages("/bsv20/" + url_encode(address) + "/unspent", "", timeout_seconds, out,
                       skipped, [&](const json& entry, IndexTokenOutput& row) {
                           return read_token_output(entry, row) && bound_to(row.owner, address);
                       });
}

}  // namespace vn
