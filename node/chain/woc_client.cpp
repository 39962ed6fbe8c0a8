// WhatsOnChain requests of the chain feed: key header, paging, recent txids.
#include "node/chain/woc_client.h"

#include "node/core/json_members.h"

#include "node/chain/chain_http.h"
#include "node/chain/list_deadline.h"
#include "node/core/http_client.h"
#include "node/core/settings.h"

namespace vn {
namespace {

using nlohmann::json;

constexpr long kWocPageSeconds = 20;

std::string next_page_token(const json& answer) {
    return first_string_or_empty(answer, {"nextPageToken", "next-page"});
}

// Puts every txid the list gained since `from` into the seen set.
void note_seen(const TxidList& list, std::size_t from, TxidSet* seen) {
    if (seen == nullptr)
        return;
    for (std::size_t i = from; i < list.size(); ++i)
        seen->insert(list.items()[i]);
}

// A service that refuses the paging parameters still gets one plain read; it
// is the whole listing unless it points to a further page.
bool plain_listing_read(const std::string& base, TxidList& list, long limit,
                        const ListDeadline& deadline, std::string_view address) {
    json answer;
    if (!http_get_json(base, woc_key_header(), answer, deadline.page_timeout(kWocPageSeconds)) ||
        !txids_from_json(answer, list, limit, address))
        return false;
    return next_page_token(answer).empty() || limit_reached(list, limit);
}

}  // namespace

std::string woc_key_header() {
    const std::string& key = settings().woc_api_key;
    return key.empty() ? std::string() : "token: " + key;
}

std::string woc_address_url(const std::string& address) {
    return settings().woc_api_base + "/address/" + url_encode(address);
}

bool woc_get(const std::string& url, json& out) {
    return http_get_json(url, woc_key_header(), out, 20);
}

bool woc_post(const std::string& url, const std::string& body, json& out) {
    JsonCall call{.post = true,
                  .url = url,
                  .body = body,
                  .timeout_seconds = 30,
                  .attempts = 4,
                  .backoff_ms = 800};
    if (std::string key = woc_key_header(); !key.empty())
        call.headers.push_back(key);
    call.headers.push_back("Content-Type: application/json");
    return call_json(call, out);
}

bool woc_paged_txids(const std::string& base, TxidList& list, long limit,
                     std::string_view address) {
    const ListDeadline deadline;
    std::string token;
    for (int pages = 0; pages < kWocMaxPages; ++pages) {
        if (limit_reached(list, limit))
            return true;
        if (pages > 0 && deadline.passed())
            return false;
        std::string url = base + "?limit=" + std::to_string(kWocPageSize);
        if (!token.empty())
            url += "&token=" + url_encode(token);
        json answer;
        const std::size_t before = list.size();
        // A page that is no listing (one that reports an error among them)
        // is a failed read like a failed request.
        if (!http_get_json(url, woc_key_header(), answer, deadline.page_timeout(kWocPageSeconds)) ||
            !txids_from_json(answer, list, limit, address)) {
            if (pages == 0 && !deadline.passed())
                return plain_listing_read(base, list, limit, deadline, address);
            // A later page that fails leaves the list cut short.
            return false;
        }
        token = next_page_token(answer);
        if (token.empty() || list.size() == before)
            return true;
    }
    return true;
}

bool woc_address_recent_txids(const std::string& address, TxidList& list, long limit,
                              TxidSet* seen) {
    const std::string a = woc_address_url(address);
    std::size_t before = list.size();
    const bool history_read = woc_paged_txids(a + "/unconfirmed/history", list, limit, address);
    note_seen(list, before, seen);
    if (limit_reached(list, limit))
        return history_read;
    json answer;
    before = list.size();
    if (!woc_get(a + "/unspent", answer) || !txids_from_json(answer, list, limit, address))
        return false;
    note_seen(list, before, seen);
    return history_read;
}

bool woc_address_history_txids(const std::string& address, TxidList& list, long n) {
    woc_address_recent_txids(address, list, 0, nullptr);
    const long target = n > 0 ? static_cast<long>(list.size()) + n : 0;
    woc_paged_txids(woc_address_url(address) + "/confirmed/history", list, target, address);
    return !list.empty();
}

}  // namespace vn
