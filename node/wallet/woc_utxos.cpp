// WhatsOnChain unspent listings, paging and the mempool-spend filter.
#include "node/wallet/woc_utxos.h"

#include <algorithm>

#include "node/chain/list_deadline.h"
#include "node/chain/txid_list.h"
#include "node/chain/woc_client.h"
#include "node/core/http_client.h"
#include "node/core/json_members.h"
#include "node/core/json_parse.h"
#include "node/core/settings.h"
#include "node/wallet/coin_listing.h"
#include "node/wallet/wallet_http.h"
#include "node/wallet/woc_tx_queries.h"

namespace vn {
namespace {

using nlohmann::json;

constexpr int kMaxPages = 40;
constexpr std::size_t kMaxMempoolTxids = 1000;
constexpr std::size_t kTxsBatch = 20;
constexpr long kPageSeconds = 20;
constexpr char kBadList[] = "bad utxo list";
constexpr char kListCut[] = "utxo list not read to its end in time";

json parse_or_discarded(const std::string& body) {
    return parse_json_bounded(body);
}

// Largest first, then every coin that an earlier one names again dropped.
void sort_and_dedupe(std::vector<Utxo>& coins) {
    std::stable_sort(coins.begin(), coins.end(),
                     [](const Utxo& a, const Utxo& b) { return a.sats > b.sats; });
    std::unordered_set<std::string> seen;
    std::vector<Utxo> kept;
    for (Utxo& coin : coins) {
        std::vector<std::string> keys = outpoint_keys_both_orders(coin.txid, coin.vout);
        if (seen.count(keys[0]) != 0)
            continue;
        seen.insert(keys.begin(), keys.end());
        kept.push_back(std::move(coin));
    }
    coins = std::move(kept);
}

// Up to 1000 txids of the address's unconfirmed history; false when it
// could not be read.
bool mempool_txids(const std::string& address, std::vector<std::string>& txids) {
    std::string body;
    std::string error;
    if (!http_get(woc_address_url(address) + "/unconfirmed/history", body, error, 15))
        return false;
    const json answer = parse_or_discarded(body);
    const json* items = listing_items(answer);
    if (items == nullptr)
        return false;
    for (const json& item : *items) {
        if (txids.size() >= kMaxMempoolTxids)
            break;
        // Hex only: these texts come from the answer and go into request URLs.
        std::string txid = first_string_or_empty(item, {"tx_hash", "txid"});
        if (is_txid_hex(txid))
            txids.push_back(std::move(txid));
    }
    return true;
}

// One batch through POST "/txs"; false when it gave nothing usable.
bool spent_inputs_of_batch(const std::vector<std::string>& batch,
                           std::unordered_set<std::string>& spent) {
    std::string body;
    std::string error;
    if (!http_post_json(settings().woc_api_base + "/txs", json{{"txids", batch}}.dump(), body,
                        error, 25, 2)) {
        return false;
    }
    const json answer = parse_or_discarded(body);
    const json* txs = nullptr;
    if (answer.is_array()) {
        txs = &answer;
    } else if (answer.is_object() && answer.contains("txs")) {
        txs = &answer["txs"];
    }
    if (txs == nullptr || !txs->is_array() || txs->empty())
        return false;
    for (const json& tx : *txs)
        collect_spent_inputs(tx, spent);
    return true;
}

// The batch's transactions one by one; failures are skipped.
void spent_inputs_one_by_one(const std::vector<std::string>& batch,
                             std::unordered_set<std::string>& spent) {
    for (const std::string& txid : batch) {
        std::string body;
        std::string error;
        if (!http_get(woc_tx_url(txid, false), body, error, 10))
            continue;
        const json tx = parse_or_discarded(body);
        if (tx.is_object())
            collect_spent_inputs(tx, spent);
    }
}

}  // namespace

bool woc_unspent_list(const std::string& address, const std::string& url, std::vector<Utxo>& coins,
                      std::string& error) {
    std::string body;
    if (!http_get(url, body, error, 10))
        return false;
    CoinListingPage page;
    if (!read_coin_listing(parse_or_discarded(body), address, page)) {
        error = kBadList;
        return false;
    }
    coins.insert(coins.end(), page.coins.begin(), page.coins.end());
    return true;
}

bool woc_unspent_all_paged(const std::string& address, std::vector<Utxo>& coins, std::string& error,
                           bool* whole) {
    if (whole != nullptr)
        *whole = false;
    const std::string base = woc_address_url(address) + "/unspent/all";
    const ListDeadline deadline;
    std::string token;
    bool read_any = false;
    for (int page = 0; page < kMaxPages; ++page) {
        if (page > 0 && deadline.passed()) {
            // Cut short like a failed page: the pages read are kept.
            error = kListCut;
            return read_any;
        }
        const std::string url = token.empty() ? base : base + "?token=" + url_encode(token);
        std::string body;
        if (!http_get(url, body, error, deadline.page_timeout(kPageSeconds)))
            return read_any;
        CoinListingPage listed;
        if (!read_coin_listing(parse_or_discarded(body), address, listed)) {
            error = kBadList;
            return read_any;
        }
        coins.insert(coins.end(), listed.coins.begin(), listed.coins.end());
        read_any = true;
        const std::string previous = token;
        token = listed.next_token;
        if (token.empty() || token == previous) {
            if (whole != nullptr)
                *whole = true;
            return true;
        }
    }
    // The page cap with pages still to come: the coins past it are not seen.
    return true;
}

bool gather_address_utxos(const std::string& address, std::vector<Utxo>& coins, std::string& error,
                          bool mempool_check, bool* full_listing) {
    coins.clear();
    bool full = false;
    bool any = false;
    // A paged listing cut short (a failed later page, the deadline, the page
    // cap) still gives coins, but no full listing: the caller merges them
    // with the coins it knew rather than taking them for all there are.
    bool paged_whole = false;
    if (woc_unspent_all_paged(address, coins, error, &paged_whole)) {
        any = true;
        full = paged_whole;
    }
    if (woc_unspent_list(address, woc_address_url(address) + "/unspent", coins, error))
        full = any = true;
    if (woc_unspent_list(address, woc_address_url(address) + "/unconfirmed/unspent", coins, error))
        any = true;
    if (full_listing != nullptr)
        *full_listing = full;
    if (!any) {
        if (error.empty())
            error = "no utxos";
        return false;
    }
    sort_and_dedupe(coins);
    if (mempool_check)
        drop_mempool_spent_utxos(address, coins);
    return true;
}

bool gather_bound_address_utxos(const std::string& address, std::vector<Utxo>& coins,
                                std::string& error, bool mempool_check, bool* full_listing) {
    if (!gather_address_utxos(address, coins, error, mempool_check, full_listing))
        return false;
    if (coins_bound_to_address(coins, address, error))
        return true;
    // One coin the listing names that is not the address's own (or that
    // cannot be checked) and the listing vouches for none.
    coins.clear();
    if (full_listing != nullptr)
        *full_listing = false;
    return false;
}

void drop_mempool_spent_utxos(const std::string& address, std::vector<Utxo>& coins) {
    if (address.empty() || coins.empty())
        return;
    std::vector<std::string> txids;
    if (!mempool_txids(address, txids))
        return;
    std::unordered_set<std::string> spent;
    for (std::size_t at = 0; at < txids.size(); at += kTxsBatch) {
        const std::vector<std::string> batch(
            txids.begin() + static_cast<std::ptrdiff_t>(at),
            txids.begin() + static_cast<std::ptrdiff_t>(std::min(at + kTxsBatch, txids.size())));
        if (!spent_inputs_of_batch(batch, spent))
            spent_inputs_one_by_one(batch, spent);
    }
    if (!spent.empty())
        drop_spent_coins(spent, coins);
}

void collect_spent_inputs(const json& tx, std::unordered_set<std::string>& spent) {
    if (!tx.is_object())
        return;
    auto vin = tx.find("vin");
    if (vin == tx.end() || !vin->is_array())
        return;
    for (const json& input : *vin) {
        if (!input.is_object())
            continue;
        const std::string txid = first_string_or_empty(input, {"txid"});
        std::int32_t vout = 0;
        auto v = input.find("vout");
        if (v != input.end() && v->is_number() && !number_to_int32(*v, vout))
            continue;  // an index beyond 32 bits names no output of ours
        if (txid.size() != 64)
            continue;
        for (std::string& key : outpoint_keys_both_orders(txid, vout))
            spent.insert(std::move(key));
    }
}

void drop_spent_coins(const std::unordered_set<std::string>& spent, std::vector<Utxo>& coins) {
    std::erase_if(coins, [&](const Utxo& coin) {
        for (const std::string& key : outpoint_keys_both_orders(coin.txid, coin.vout)) {
            if (spent.count(key) != 0)
                return true;
        }
        return false;
    });
}

}  // namespace vn
