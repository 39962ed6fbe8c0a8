// WhatsOnChain transaction existence tests of the wallet core.
#include "node/wallet/woc_tx_queries.h"

#include "node/core/hash_hex.h"
#include "node/core/json_parse.h"
#include "node/core/settings.h"
#include "node/core/text_helpers.h"
#include "node/wallet/coins.h"
#include "node/wallet/tx_serialize.h"
#include "node/wallet/wallet_http.h"

namespace vn {
namespace {

constexpr std::size_t kMinHexAnswer = 20;

struct TxAnswer {
    bool ok = false;
    std::string body;
    std::string error;
};

TxAnswer get_tx(const std::string& txid, bool hex, long timeout_seconds) {
    TxAnswer a;
    a.ok = http_get(woc_tx_url(txid, hex), a.body, a.error, timeout_seconds);
    return a;
}

// The raw-transaction answer is the transaction asked for: hex digits
// (blanks around them allowed) whose double SHA-256 is the txid. Any other
// page a 200 can carry (a proxy's or portal's page, an error text) says
// nothing about the transaction, and taking it as known would report a send
// that never reached the chain as done.
bool hex_known(const TxAnswer& a, const std::string& txid) {
    if (!a.ok || a.body.size() <= kMinHexAnswer)
        return false;
    Bytes raw;
    return hex_to_bytes(trimmed_view(a.body), raw) && same_ascii_lower(txid_of_raw_tx(raw), txid);
}

// The transaction document names the txid asked for: a body that merely
// holds the word ("unknown txid") is not the transaction.
bool json_known(const TxAnswer& a, const std::string& txid) {
    if (!a.ok)
        return false;
    const nlohmann::json doc = parse_json_bounded(a.body);
    if (!doc.is_object())
        return false;
    const auto it = doc.find("txid");
    return it != doc.end() && it->is_string() &&
           same_ascii_lower(it->get_ref<const std::string&>(), txid);
}

bool is_404(const TxAnswer& a) {
    return a.error.find("HTTP 404") != std::string::npos;
}

}  // namespace

std::string woc_tx_url(const std::string& txid, bool hex) {
    return settings().woc_api_base + "/tx/" + txid + (hex ? "/hex" : "");
}

bool woc_tx_hex(const std::string& txid) {
    if (!is_txid_hex(txid))
        return false;
    return hex_known(get_tx(txid, true, 25), txid) || json_known(get_tx(txid, false, 25), txid);
}

TxLookup woc_tx_lookup(const std::string& txid) {
    if (!is_txid_hex(txid))
        return TxLookup::NotFound;
    TxAnswer raw = get_tx(txid, true, 12);
    if (hex_known(raw, txid))
        return TxLookup::Known;
    if (is_404(raw))
        return TxLookup::NotFound;
    TxAnswer doc = get_tx(txid, false, 12);
    if (json_known(doc, txid))
        return TxLookup::Known;
    return is_404(doc) ? TxLookup::NotFound : TxLookup::Undecided;
}

bool woc_tx_exists_fast(const std::string& txid) {
    return is_txid_hex(txid) && hex_known(get_tx(txid, true, 2), txid);
}

}  // namespace vn
