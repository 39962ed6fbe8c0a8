// Readers of the ordinals index's answers and the paged fetch of its lists.
#include "node/ordinals/index_answers.h"

#include <cmath>
#include <limits>

#include "node/core/http_client.h"
#include "node/core/settings.h"
#include "node/ordinals/bsv20_tokens.h"
#include "node/ordinals/ord_json.h"
#include "node/ordinals/txo_fields.h"
#include "node/ordinals/txo_readers.h"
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

// A whole number from 0 to INT64_MAX.
bool whole_amount(const json& value, std::int64_t& out) {
    if (value.is_number_unsigned()) {
        const std::uint64_t v = value.get<std::uint64_t>();
        if (v > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            return false;
        out = std::int64_t(v);
        return true;
    }
    if (!value.is_number_integer())
        return false;
    out = value.get<std::int64_t>();
    return out >= 0;
}

// "satoshis": missing or null is allowed; a whole number from 0 to INT64_MAX,
// or a fraction in that range (truncated), is taken; anything else is a fault.
// "value" is taken when it is a whole number in range and ignored otherwise.
bool sats_members(const json& object, IndexTxo& out) {
    auto value = object.find("value");
    out.has_value = value != object.end() && whole_amount(*value, out.value);
    if (!out.has_value)
        out.value = 0;
    auto it = object.find("satoshis");
    if (it == object.end() || it->is_null())
        return true;
    if (it->is_number_float()) {
        const double v = it->get<double>();
        if (!std::isfinite(v) || v >= 9.2e18 || v <= -1.0)
            return false;
        out.sats = std::int64_t(std::trunc(v));
    } else if (whole_amount(*it, out.sats)) {
        out.sats_whole = true;
    } else {
        return false;
    }
    out.has_sats = true;
    return true;
}

bool height_member(const json& object, bool& has, std::int32_t& out) {
    has = false;
    out = 0;
    auto it = object.find("height");
    if (it == object.end() || !it->is_number_integer())
        return true;
    const std::int64_t v = it->is_number_unsigned()
                               ? std::int64_t(std::min<std::uint64_t>(it->get<std::uint64_t>(),
                                                                      std::uint64_t(INT64_MAX)))
                               : it->get<std::int64_t>();
    if (v < std::numeric_limits<std::int32_t>::min() ||
        v > std::numeric_limits<std::int32_t>::max())
        return false;
    has = true;
    out = std::int32_t(v);
    return true;
}

bool data_names_payload(const json& txo) {
    const json* data = object_member(txo, "data");
    return data != nullptr &&
           (data->contains("insc") || data->contains("bsv20") || data->contains("bsv21"));
}

// The display readers of one txo; they throw json::exception for a member
// of the wrong kind, which read_index_txo turns into a skip.
void read_txo_display(const json& txo, IndexTxo& out) {
    out.content_type = txo_content_type(txo);
    out.art_kind = txo_art_kind(txo, &out.art_name);
    out.identity_map = txo_is_identity_map(txo, &out.identity_name);
    json cert;
    if (txo_identity_cert_json(txo, cert)) {
        out.certificate = true;
        std::string label = cert_label(cert);
        if (!label.empty())
            out.identity_name = std::move(label);
    }
    IndexTokenData& token = out.token;
    token.is_token =
        txo_token_fields(txo, token.id, token.amount, token.name, token.decimals, token.icon);
}

bool read_token_output(const json& entry, IndexTokenOutput& out) {
    if (!entry.is_object())
        return false;
    out = IndexTokenOutput{};
    if (!text_member(entry, "spend", out.spend) || !text_member(entry, "txid", out.txid) ||
        !text_member(entry, "outpoint", out.outpoint) || !text_member(entry, "owner", out.owner) ||
        !text_member(entry, "script", out.script) || !vout_member(entry, out.vout))
        return false;
    // "origin" only names the entry when it is a text; an origin object is
    // the txo form and carries no key of its own here.
    auto origin = entry.find("origin");
    if (origin != entry.end() && origin->is_string())
        out.origin = origin->get<std::string>();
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
    for (std::size_t page = 0; page < kIndexPageCap; ++page) {
        const std::string url = base + "?limit=" + std::to_string(kIndexPageRows) +
                                "&offset=" + std::to_string(page * kIndexPageRows) + extra;
        std::string body, error;
        json doc;
        if (!http_get(url, body, error, timeout, false) || !parse_outside_json(body, doc))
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
    if (!txo.is_object())
        return false;
    if (!text_member(txo, "txid", out.txid) || !text_member(txo, "outpoint", out.outpoint) ||
        !text_member(txo, "spend", out.spend) || !text_member(txo, "owner", out.owner) ||
        !vout_member(txo, out.vout) || !sats_members(txo, out) ||
        !height_member(txo, out.has_height, out.height))
        return false;
    try {
        out.origin = txo_origin(txo);
        out.inscribed = txo_is_inscribed(txo);
        out.carries_data = data_names_payload(txo);
        read_txo_display(txo, out);
    } catch (const json::exception&) {
        return false;
    }
    return true;
}

bool read_index_txos(const json& answer, std::vector<IndexTxo>& out, std::size_t& skipped) {
    return read_list(answer, out, skipped,
                     [](const json& entry, IndexTxo& row) { return read_index_txo(entry, row); });
}

bool read_index_token_outputs(const json& answer, std::vector<IndexTokenOutput>& out,
                              std::size_t& skipped) {
    return read_list(answer, out, skipped, read_token_output);
}

bool fetch_index_txos(const std::string& address, bool with_bsv20, long timeout_seconds,
                      std::vector<IndexTxo>& out, std::size_t& skipped) {
    out.clear();
    skipped = 0;
    if (address.empty())
        return false;
    return fetch_pages("/txos/address/" + url_encode(address) + "/unspent",
                       with_bsv20 ? "&bsv20=true" : "", timeout_seconds, out, skipped,
                       [](const json& entry, IndexTxo& row) { return read_index_txo(entry, row); });
}

bool fetch_index_token_outputs(const std::string& address, long timeout_seconds,
                               std::vector<IndexTokenOutput>& out, std::size_t& skipped) {
    out.clear();
    skipped = 0;
    if (address.empty())
        return false;
    return fetch_pages("/bsv20/" + url_encode(address) + "/unspent", "", timeout_seconds, out,
                       skipped, read_token_output);
}

}  // namespace vn
