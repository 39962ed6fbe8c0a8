// Ordinals watch addresses and the WhatsOnChain history scan.
#include "node/ordinals/ord_watch.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "node/ordinals/decimal_text.h"
#include "node/ordinals/woc_lookups.h"
#include "node/ordinals/worker_pool.h"
#include "node/core/base58.h"
#include "node/wallet/coin_select.h"
#include "node/wallet/hd_keys.h"
#include "node/wallet/keys.h"

namespace vn {
namespace {

// Limit handed to every history request of an address, which bounds the transactions fetched for
// it.
constexpr int kRecentTxids = 24;
constexpr std::uint32_t kScanWorkers = 6;

LocalOrd token_entry(const std::string& txid, std::uint64_t index, const std::string& origin,
                     const Bsv20Body& body, const OwnerHash& owner) {
    LocalOrd entry;
    entry.origin = origin;
    entry.txid = txid;
    entry.vout = std::uint32_t(index);
    entry.type = "application/bsv-20";
    // The address is encoded afresh from the hash the output pays to, so it names the real
    // receiver even when another address was being scanned.
    entry.address = base58check_encode(kAddressVersion, owner.data(), owner.size());
    entry.name = body.name;
    entry.icon = body.icon;
    entry.amt = decimal_normalise(body.amt);
    entry.dec = body.dec;
    // A body without an id stands for its own token, so the origin serves as the token id.
    entry.token_id = body.id.empty() ? origin : body.id;
    return entry;
}

// The BSV-20 outputs of one transaction that pay a watch address.
void scan_tx_outputs(const std::string& txid, const nlohmann::json& doc,
                     const std::vector<std::string>& watch, std::vector<LocalOrd>& out) {
    // The caller must have checked that "vout" exists: on a const value operator[] cannot add a
    // missing key and must not be used for one.
    const nlohmann::json& outputs = doc["vout"];
    for (std::uint64_t position = 0; position < outputs.size(); ++position) {
        // The index comes from the output itself with its array position as a second input; an
        // output that yields none is skipped.
        const std::optional<std::uint32_t> found = woc_output_index(outputs[position], position);
        if (!found)
            continue;
        const std::uint32_t index = *found;
        OwnerHash owner{};
        Bsv20Body body;
        std::string origin;
        if (!parse_bsv20_output(outputs[position], txid, index, owner, body, origin))
            continue;
        // Compared with the whole watch list, not just the scanned address. A transaction between
        // two watch addresses can thus be met in both scans, and found may hold the same origin
        // twice.
        if (watch_address_of(watch, owner).empty())
            continue;
        out.push_back(token_entry(txid, index, origin, body, owner));
    }
}

// One address of the scan; false when the wallet changed on the way.
bool scan_address(const std::string& address, const std::vector<std::string>& watch,
                  std::uint32_t generation, std::vector<LocalOrd>& out) {
    std::vector<std::string> txids;
    // One seen set and one txid list serve all three history routes, so a txid named by more than
    // one can be recognised.
    std::unordered_set<std::string> seen;
    for (const char* suffix : {"/unconfirmed/history", "/confirmed/history", "/history"})
        ord_history_txids(address, suffix, txids, kRecentTxids, seen);
    for (const std::string& txid : txids) {
        // Asked before each transaction, since a lookup can take long enough for the wallet to be
        // switched meanwhile. The caller then discards what out holds.
        if (!generation_holds(generation))
            return false;
        nlohmann::json doc;
        // A transaction that cannot be fetched or has no output array is left out, and the scan
        // goes on with the next one.
        if (!woc_tx_json_cached(txid, doc) || !doc.is_object())
            continue;
        auto vout = doc.find("vout");
        if (vout == doc.end() || !vout->is_array())
            continue;
        scan_tx_outputs(txid, doc, watch, out);
    }
    return true;
}

}  // namespace

std::string watch_address_of(const std::vector<std::string>& watch, const OwnerHash& owner) {
    for (const std::string& address : watch) {
        Hash160 hash{};
        // Compares decoded hashes, not texts. An address that does not decode is passed over, and
        // the match is returned as the list spells it.
        if (address_to_hash160(address, hash) && hash == owner)
            return address;
    }
    return {};
}

void push_unique(std::vector<std::string>& list, const std::string& text) {
    // A linear search keeps the list in the order of first insertion.
    if (!text.empty() && std::find(list.begin(), list.end(), text) == list.end())
        list.push_back(text);
}

bool generation_holds(std::uint32_t generation) {
    return generation == 0 || trel_wallet().generation.load() == generation;
}

void ord_watch_addresses(std::vector<std::string>& out) {
    // Filled from several sources that can overlap, hence push_unique throughout; the order of the
    // sources is the order of the result.
    out.clear();
    std::vector<std::string> own;
    list_own_addresses(own);
    for (const std::string& address : own)
        push_unique(out, address);
    TrelWallet& wallet = trel_wallet();
    push_unique(out, wallet.identity_address);
    push_unique(out, wallet.current_address);
    if (wallet.hd && !wallet.mnemonic.empty()) {
        // The bound is inclusive, so the address at the current index is watched too: a counter of
        // 3 gives indexes 0 to 3. An index whose derivation fails is skipped.
        for (std::uint32_t i = 0; i <= wallet.recv[kOrdinalsAccount]; ++i) {
            SecretString priv;
            std::string pub, address;
            if (derive_account_key(kOrdinalsAccount, i, priv, pub, address))
                push_unique(out, address);
        }
    }
    for (const LocalOrd& entry : wallet.owned_ords) {
        // A hidden entry adds no address, though the same address can still be listed through
        // another source.
        if (!entry.hidden)
            push_unique(out, entry.address);
    }
}

void ingest_woc_recent_ords(const std::vector<std::string>& watch, std::vector<LocalOrd>& found,
                            std::uint32_t generation) {
    // Guards found alone; watch is only read by the workers. The lambda refers to this local lock,
    // so the code relies on parallel_for returning after the last call has finished.
    std::mutex found_lock;
    parallel_for(watch.size(), kScanWorkers, [&](std::uint64_t i) {
        const std::string& address = watch[i];
        if (address.empty() || !generation_holds(generation))
            return;
        // Each address collects into its own list, so a scan that was broken off can be dropped
        // whole and the lock is held just for the insertion. The order of found depends on which
        // scan finishes first.
        std::vector<LocalOrd> mine;
        if (!scan_address(address, watch, generation, mine) || mine.empty())
            return;
        std::lock_guard<std::mutex> hold(found_lock);
        found.insert(found.end(), mine.begin(), mine.end());
    });
}

}  // namespace vn
