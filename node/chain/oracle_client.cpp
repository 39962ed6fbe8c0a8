// Virodu Dozad requests: pinned GETs and paged txid listings.
#include "node/chain/oracle_client.h"

#include <algorithm>
#include <cctype>

#include "node/chain/chain_http.h"
#include "node/chain/protocol_addresses.h"
#include "node/core/http_client.h"
#include "node/core/settings.h"

namespace vn {
namespace {

using nlohmann::json;

std::string lower_copy(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

bool oracle_get(const std::string& path, json& out) {
    const std::string url = settings().operator_origin + "/oi" + path;
    return call_json({.url = url, .resolve = operator_pin_entries(url), .timeout_seconds = 20},
                     out);
}

bool oracle_txids(const std::string& q, const std::string& kind, TxidList& list, long limit,
                  TxidSet* seen, bool* complete) {
    if (complete != nullptr)
        *complete = true;
    if (q.empty())
        return false;
    if (limit <= 0)
        limit = kOracleMaxOffset;
    if (limit_reached(list, limit))
        return false;
    bool added_any = false;
    for (long offset = 0; offset < kOracleMaxOffset; offset += kOraclePageSize) {
        std::string path = "/oracle/" + url_encode(q) +
                           "/txids?limit=" + std::to_string(kOraclePageSize) +
                           "&offset=" + std::to_string(offset);
        if (!kind.empty())
            path += "&kind=" + url_encode(kind);
        json answer;
        const json* txids = nullptr;
        if (oracle_get(path, answer) && answer.is_object()) {
            auto found = answer.find("txids");
            if (found != answer.end() && found->is_array())
                txids = &*found;
        }
        if (txids == nullptr) {
            // The rest of the listing is missing, not empty.
            if (complete != nullptr)
                *complete = false;
            return added_any;
        }
        bool page_added = false;
        for (const json& item : *txids) {
            if (!item.is_string())
                continue;
            std::string txid = lower_copy(item.get<std::string>());
            if (txid.size() != 64 || !list.add(txid))
                continue;
            if (seen != nullptr)
                seen->insert(txid);
            page_added = added_any = true;
            if (limit_reached(list, limit))
                return true;
        }
        if (!page_added || txids->size() < static_cast<std::size_t>(kOraclePageSize))
            break;
    }
    return added_any;
}

void oracle_kind_and_address_txids(const std::string& address, const std::string& kind_filter,
                                   TxidList& list, long limit, TxidSet* seen, bool* complete) {
    const std::string kind = protocol_address_kind(address);
    bool by_kind = true;
    bool by_address = true;
    if (!kind.empty())
        oracle_txids(kind, kind_filter, list, limit, seen, &by_kind);
    oracle_txids(address, kind_filter, list, limit, seen, &by_address);
    if (complete != nullptr)
        *complete = by_kind && by_address;
}

bool oracle_address_txids(const std::string& address, TxidList& list, long n) {
    oracle_kind_and_address_txids(address, "zeroconf", list, 0, nullptr);
    const long target = n > 0 ? static_cast<long>(list.size()) + n : 0;
    oracle_kind_and_address_txids(address, "confirmed", list, target, nullptr);
    return !list.empty();
}

}  // namespace vn
