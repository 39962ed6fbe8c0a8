// WhatsOnChain transaction existence tests of the wallet core.
#include "node/wallet/woc_tx_queries.h"

#include "node/core/settings.h"
#include "node/wallet/coins.h"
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

bool hex_known(const TxAnswer& a) {
    return a.ok && a.body.size() > kMinHexAnswer;
}

bool json_known(const TxAnswer& a) {
    return a.ok && a.body.find("txid") != std::string::npos;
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
    return hex_known(get_tx(txid, true, 25)) || json_known(get_tx(txid, false, 25));
}

TxLookup woc_tx_lookup(const std::string& txid) {
    if (!is_txid_hex(txid))
        return TxLookup::NotFound;
    TxAnswer raw = get_tx(txid, true, 12);
    if (hex_known(raw))
        return TxLookup::Known;
    if (is_404(raw))
        return TxLookup::NotFound;
    TxAnswer doc = get_tx(txid, false, 12);
    if (json_known(doc))
        return TxLookup::Known;
    return is_404(doc) ? TxLookup::NotFound : TxLookup::Undecided;
}

bool woc_tx_exists_fast(const std::string& txid) {
    return is_txid_hex(txid) && hex_known(get_tx(txid, true, 2));
}

}  // namespace vn
