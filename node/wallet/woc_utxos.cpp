// WhatsOnChain unspent listings, paging and the mempool-spend filter.
#include "node/wallet/woc_utxos.h"

#include <algorithm>

#include "node/chain/list_deadline.h"
#include "node/chain/tx_fetch.h"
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
constexpr long kPageSeconds = 20;
constexpr char kBadList[] = "bad utxo list";
constexpr char kListCut[] = "utxo list not read to its end in time";
constexpr char kMempoolUnread[] = "unconfirmed spends not read";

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

// Up to 1000 txids of the address's unconfirmed history; false when the
// answer could not be read whole (read_history_listing).
bool mempool_txids(const std::string& address, std::vector<std::string>& txids) {
    std::string body;
    std::string error;
    if (!http_get(woc_address_url(address) + "/unconfirmed/history", body, error, 15))
        return false;
    if (!read_history_listing(parse_or_discarded(body), address, txids))
        return false;
    if (txids.size() > kMaxMempoolTxids)
        txids.resize(kMaxMempoolTxids);
    return true;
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
    if (mempool_check && !drop_mempool_spent_utxos(address, coins)) {
        // Coins listed as unspent that an unread unconfirmed transaction may
        // spend are not known to be spendable: the listing was not read.
        coins.clear();
        if (full_listing != nullptr)
            *full_listing = false;
        error = kMempoolUnread;
        return false;
    }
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

bool drop_mempool_spent_utxos(const std::string& address, std::vector<Utxo>& coins) {
    if (address.empty() || coins.empty())
        return true;
    std::vector<std::string> txids;
    if (!mempool_txids(address, txids))
        return false;
    // Every transaction read whole and bound to its txid (the batch route,
    // then one by one for those it did not give): one that cannot be read
    // may spend any of the coins, so the listing as a whole is not known.
    ChainTxMap read;
    prefetch_chain_txs(txids, read);
    std::unordered_set<std::string> spent;
    for (const std::string& txid : txids) {
        auto it = read.find(txid);
        if (it == read.end())
            return false;
        collect_spent_inputs(it->second, spent);
    }
    if (!spent.empty())
        drop_spent_coins(spent, coins);
    return true;
}

void collect_spent_inputs(const ChainTx& tx, std::unordered_set<std::string>& spent) {
    for (const ChainTxInput& input : tx.inputs)
        spent.insert(outpoint_key(input.txid, static_cast<std::int32_t>(input.index)));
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
