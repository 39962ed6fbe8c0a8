// The ordinal-outpoint cache and its ordinals-index fetch.
#include "node/wallet/ord_cache.h"

#include <algorithm>
#include <optional>

#include "node/ordinals/index_vouch.h"
#include "node/wallet/coin_clock.h"
#include "node/wallet/utxo_cache.h"

namespace vn {
namespace {

constexpr long kTxoPageTimeout = 10;
constexpr long kTokenPageTimeout = 12;

void insert_outpoint_of(const std::string& txid, std::uint32_t vout, OutpointKeySet& outpoints) {
    if (is_txid_hex(txid))
        outpoints.insert(outpoint_key(txid, std::int32_t(vout)));
}

std::string plain_key(const Utxo& coin) {
    return kPlainOutpointPrefix + outpoint_key(coin.txid, coin.vout);
}

// True when the address's entry holds the coin's plain key.
bool listed_plain(const OrdOutpointCache& cache, const std::string& address, const Utxo& coin) {
    const std::string key = plain_key(coin);
    return std::any_of(cache.entries.begin(), cache.entries.end(), [&](const OrdOutpointSet& e) {
        return e.address == address && e.outpoints.count(key) != 0;
    });
}

bool has_entry(const OrdOutpointCache& cache, const std::string& address) {
    return std::any_of(cache.entries.begin(), cache.entries.end(),
                       [&](const OrdOutpointSet& e) { return e.address == address; });
}

bool window_open(const OrdOutpointCache& cache, std::int64_t now) {
    return cache.index_failed && now - cache.failure_time_ns < kOrdWindowNs;
}

// An output the index once listed as inscribed keeps its inscription until it
// is spent, so a set of any age or state that names the coin decides. An
// empty address stands for every address; a coin of unknown address is not
// held by another address's kEveryOutpointKey.
bool named_by_an_entry(const OrdOutpointCache& cache, const std::string& address,
                       const Utxo& coin) {
    const std::string key = outpoint_key(coin.txid, coin.vout);
    return std::any_of(cache.entries.begin(), cache.entries.end(), [&](const OrdOutpointSet& e) {
        if (!address.empty() && e.address != address)
            return false;
        return e.outpoints.count(key) != 0 ||
               (!address.empty() && e.outpoints.count(kEveryOutpointKey) != 0);
    });
}

std::optional<SourceShows> source_of(const OrdOutpointCache& cache, const Utxo& coin) {
    auto it = cache.sources.find(outpoint_key(coin.txid, coin.vout));
    if (it == cache.sources.end())
        return std::nullopt;
    return it->second;
}

}  // namespace

OrdOutpointCache& ord_outpoint_cache() {
    static auto* cache = new OrdOutpointCache();  // detached threads may outlive main
    return *cache;
}

void ord_outpoints_from_txos(const std::vector<IndexTxo>& txos, OutpointKeySet& outpoints) {
    for (const IndexTxo& txo : txos) {
        if (txo.inscribed)
            insert_outpoint_of(txo.txid, txo.vout, outpoints);
    }
}

void plain_outpoints_from_txos(const std::vector<IndexTxo>& txos, OutpointKeySet& outpoints) {
    for (const IndexTxo& txo : txos) {
        if (txo.plain && txo.spend.empty() && is_txid_hex(txo.txid))
            outpoints.insert(kPlainOutpointPrefix + outpoint_key(txo.txid, std::int32_t(txo.vout)));
    }
}

void ord_outpoints_from_tokens(const std::vector<IndexTokenOutput>& tokens,
                               OutpointKeySet& outpoints) {
    for (const IndexTokenOutput& token : tokens) {
        if (token.spend.empty())
            insert_outpoint_of(token.txid, token.vout, outpoints);
    }
}

bool fetch_ord_outpoints(const std::string& address, OutpointKeySet& outpoints) {
    outpoints.clear();
    if (address.empty())
        return false;
    std::vector<IndexTxo> txos;
    const IndexListRead read = read_address_txos(address, true, kTxoPageTimeout, txos);
    ord_outpoints_from_txos(txos, outpoints);
    if (!index_list_vouches(read)) {
        outpoints.insert(kEveryOutpointKey);
        return false;
    }
    // The token list names outputs the txo list may not: one that does not
    // vouch holds the address back just the same.
    std::vector<IndexTokenOutput> tokens;
    const IndexListRead token_read = read_address_tokens(address, kTokenPageTimeout, tokens);
    ord_outpoints_from_tokens(tokens, outpoints);
    if (!index_list_vouches(token_read)) {
        outpoints.insert(kEveryOutpointKey);
        return false;
    }
    // Both lists read whole: what the txo list names without ordinal data is
    // plain money, and a 1-sat coin it leaves out is not.
    plain_outpoints_from_txos(txos, outpoints);
    return true;
}

void read_unnamed_coin_sources(const std::string& address, const std::vector<Utxo>& coins,
                               const OutpointKeySet& outpoints, SourceVerdicts& verdicts) {
    read_coin_sources(
        address, coins,
        [&](const Utxo& coin) { return outpoints.count(outpoint_key(coin.txid, coin.vout)) != 0; },
        verdicts);
}

void store_source_verdicts(const SourceVerdicts& verdicts) {
    SourceVerdicts& known = ord_outpoint_cache().sources;
    for (const auto& [key, shows] : verdicts) {
        auto [it, added] = known.emplace(key, shows);
        if (!added && shows != SourceShows::unknown)
            it->second = shows;
    }
}

void store_ord_outpoints(const std::string& address, const OutpointKeySet& outpoints, bool ok) {
    const std::int64_t now = coin_clock_ns();
    OrdOutpointCache& cache = ord_outpoint_cache();
    OrdOutpointSet fresh{address, outpoints, ok, now};
    for (OrdOutpointSet& entry : cache.entries) {
        // A read that failed cannot show that an output stopped carrying its
        // inscription, so what the address's earlier read named stays named.
        if (entry.address == address && !ok)
            fresh.outpoints.merge(entry.outpoints);
    }
    std::erase_if(cache.entries, [&](const OrdOutpointSet& e) { return e.address == address; });
    cache.entries.push_back(std::move(fresh));
    if (!ok) {
        cache.index_failed = true;
        cache.failure_time_ns = now;
    }
}

bool is_ord_coin_for_address(const std::string& address, const Utxo& coin) {
    const std::int64_t now = coin_clock_ns();
    const OrdOutpointCache& cache = ord_outpoint_cache();
    // A source that showed an ordinal, or could not be read, keeps the coin
    // out of payments whatever a listing says of it.
    const std::optional<SourceShows> source = source_of(cache, coin);
    if (named_by_an_entry(cache, address, coin) || (source && *source != SourceShows::plain))
        return true;
    if (window_open(cache, now))
        return coin.sats == 1;
    for (const OrdOutpointSet& entry : cache.entries) {
        if (entry.address == address && now - entry.time_ns < kOrdWindowNs)
            return coin.sats == 1 && (!entry.ok || !listed_plain(cache, address, coin));
    }
    return coin.sats == 1;
}

bool is_ord_coin(const Utxo& coin) {
    const OrdOutpointCache& cache = ord_outpoint_cache();
    const std::optional<SourceShows> source = source_of(cache, coin);
    return named_by_an_entry(cache, "", coin) || (source && *source != SourceShows::plain) ||
           (window_open(cache, coin_clock_ns()) && coin.sats == 1);
}

bool ord_list_holds_back_all(const std::string& address) {
    const std::vector<OrdOutpointSet>& entries = ord_outpoint_cache().entries;
    return std::any_of(entries.begin(), entries.end(), [&](const OrdOutpointSet& e) {
        return e.address == address && e.outpoints.count(kEveryOutpointKey) != 0;
    });
}

bool ord_coin_held_back(const std::string& address, const Utxo& coin) {
    if (address.empty())
        return false;
    const OrdOutpointCache& cache = ord_outpoint_cache();
    const std::string key = outpoint_key(coin.txid, coin.vout);
    const std::optional<SourceShows> source = source_of(cache, coin);
    if (source == SourceShows::ordinal ||
        std::any_of(cache.entries.begin(), cache.entries.end(),
                    [&](const OrdOutpointSet& e) { return e.outpoints.count(key) != 0; }))
        return false;
    // A coin whose source could not be read may well be money: held back
    // until a read shows what it is.
    if (source == SourceShows::unknown || ord_list_holds_back_all(address))
        return true;
    // A 1-sat coin the address's list left out could carry an inscription
    // the index has not shown.
    return coin.sats == 1 && has_entry(cache, address) && !listed_plain(cache, address, coin);
}

bool ord_failure_window_open() {
    return window_open(ord_outpoint_cache(), coin_clock_ns());
}

void reset_coin_caches() {
    utxo_cache().clear();
    ord_outpoint_cache().entries.clear();
    ord_outpoint_cache().sources.clear();
    ord_outpoint_cache().index_failed = false;
}

}  // namespace vn
