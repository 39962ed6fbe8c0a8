// WhatsOnChain coin listings read at the door, and each coin bound to the
// asked address by its own transaction's output.
#include "node/wallet/coin_listing.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "node/chain/tx_fetch.h"
#include "node/chain/txid_list.h"
#include "node/core/answer_forms.h"
#include "node/core/digests.h"
#include "node/wallet/keys.h"

namespace vn {
namespace {

using nlohmann::json;

// Outputs kept per outpoint key; beyond this many the store starts afresh.
constexpr std::size_t kMaxKeptOutputs = 100'000;

// A plain JSON integer within [low, high]; no fraction, text or other kind.
std::optional<std::int64_t> read_plain_int(const json& value, std::int64_t low, std::int64_t high) {
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(high))
            return std::nullopt;
        return static_cast<std::int64_t>(v);
    }
    if (!value.is_number_integer())
        return std::nullopt;
    const auto v = value.get<std::int64_t>();
    if (v < low || v > high)
        return std::nullopt;
    return v;
}

// A member that may be missing; present, it must be of the given kind.
const json* member(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// False when the entry is unreadable; `coin` empty (txid "") when it is
// readable but no money (spent in the mempool, value 0).
bool read_entry(const json& entry, Utxo& coin) {
    coin = {};
    if (!entry.is_object())
        return false;
    const json* hash = member(entry, "tx_hash");
    const json* pos = member(entry, "tx_pos");
    const json* value = member(entry, "value");
    if (hash == nullptr || pos == nullptr || value == nullptr || !hash->is_string())
        return false;
    const std::optional<std::string> txid = read_txid_form(hash->get_ref<const std::string&>());
    // The coin keeps its index in 32 signed bits: an index past that names
    // no output any transaction of this wallet can have.
    const std::optional<std::int64_t> vout =
        read_plain_int(*pos, 0, std::numeric_limits<std::int32_t>::max());
    const std::optional<std::int64_t> sats = read_sats_form(*value);
    if (!txid || !vout || !sats)
        return false;
    std::int32_t height = -1;
    if (const json* h = member(entry, "height")) {
        const std::optional<std::int64_t> read = read_plain_int(
            *h, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
        if (!read)
            return false;
        height = static_cast<std::int32_t>(*read);
    }
    const json* spent = member(entry, "isSpentInMempoolTx");
    if (spent != nullptr && !spent->is_boolean())
        return false;
    if ((spent != nullptr && spent->get<bool>()) || *sats == 0)
        return true;
    coin = {*txid, static_cast<std::int32_t>(*vout), *sats, height};
    return true;
}

// The answer's own "address", "script" and "nextPageToken", where it gives
// them: the asked address, its script hash, a text.
bool read_listing_head(const json& answer, std::string_view address, std::string& next_token) {
    if (!answer.is_object())
        return true;
    if (const json* named = member(answer, "address")) {
        if (!named->is_string() || named->get_ref<const std::string&>() != address)
            return false;
    }
    if (const json* script = member(answer, "script")) {
        if (!script->is_string())
            return false;
        const std::optional<std::string> folded =
            read_txid_form(script->get_ref<const std::string&>());
        if (!folded || *folded != address_script_hash(address))
            return false;
    }
    if (const json* token = member(answer, "nextPageToken")) {
        if (token->is_string())
            next_token = token->get<std::string>();
        else if (!token->is_null())
            return false;
    }
    return true;
}

std::mutex& kept_mutex() {
    static std::mutex m;
    return m;
}

// Outpoint key -> the output the coin's transaction holds there, or nothing
// when the transaction has no such output.
std::unordered_map<std::string, std::optional<ChainTxOutput>>& kept_outputs() {
    static std::unordered_map<std::string, std::optional<ChainTxOutput>> kept;
    return kept;
}

bool kept_output(const std::string& key, std::optional<ChainTxOutput>& output) {
    std::lock_guard lock(kept_mutex());
    auto it = kept_outputs().find(key);
    if (it == kept_outputs().end())
        return false;
    output = it->second;
    return true;
}

void keep_output(const std::string& key, const std::optional<ChainTxOutput>& output) {
    std::lock_guard lock(kept_mutex());
    if (kept_outputs().size() >= kMaxKeptOutputs)
        kept_outputs().clear();
    kept_outputs()[key] = output;
}

// The output at the coin's outpoint from its transaction read whole; false
// when the transaction could not be read (nothing is kept then).
bool source_output(const Utxo& coin, std::optional<ChainTxOutput>& output) {
    const std::string key = outpoint_key(coin.txid, coin.vout);
    if (kept_output(key, output))
        return true;
    ChainTx tx;
    if (!fetch_chain_tx(coin.txid, tx))
        return false;
    output.reset();
    if (coin.vout >= 0 && static_cast<std::size_t>(coin.vout) < tx.outputs.size())
        output = tx.outputs[static_cast<std::size_t>(coin.vout)];
    keep_output(key, output);
    return true;
}

// The address's P2PKH script opens or closes the output's script: plain,
// or with data or an inscription envelope before or after it, which the
// same signature spends.
bool script_pays(const Bytes& script, const Bytes& p2pkh) {
    if (script.size() < p2pkh.size())
        return false;
    return std::equal(p2pkh.begin(), p2pkh.end(), script.begin()) ||
           std::equal(p2pkh.begin(), p2pkh.end(),
                      script.end() - static_cast<std::ptrdiff_t>(p2pkh.size()));
}

bool output_pays(const std::optional<ChainTxOutput>& output, const Utxo& coin,
                 std::string_view address) {
    Hash160 hash{};
    return output && address_to_hash160(address, hash) && output->sats == coin.sats &&
           script_pays(output->script, p2pkh_script(hash));
}

}  // namespace

bool read_coin_listing(const json& answer, std::string_view address, CoinListingPage& page) {
    page = {};
    const json* entries = listing_items(answer);
    if (entries == nullptr || !read_listing_head(answer, address, page.next_token)) {
        page = {};
        return false;
    }
    for (const json& entry : *entries) {
        Utxo coin;
        if (!read_entry(entry, coin)) {
            page = {};
            return false;
        }
        if (!coin.txid.empty())
            page.coins.push_back(std::move(coin));
    }
    return true;
}

bool read_history_listing(const json& answer, std::string_view address,
                          std::vector<std::string>& txids) {
    txids.clear();
    std::string next_token;
    const json* entries = listing_items(answer);
    if (entries == nullptr || !read_listing_head(answer, address, next_token))
        return false;
    for (const json& entry : *entries) {
        const json* hash = entry.is_object() ? member(entry, "tx_hash") : nullptr;
        std::optional<std::string> txid;
        if (hash != nullptr && hash->is_string())
            txid = read_txid_form(hash->get_ref<const std::string&>());
        if (!txid) {
            txids.clear();
            return false;
        }
        txids.push_back(std::move(*txid));
    }
    return true;
}

std::string address_script_hash(std::string_view address) {
    Hash160 hash{};
    if (!address_to_hash160(address, hash))
        return {};
    const Bytes script = p2pkh_script(hash);
    Digest32 digest = digest_sha256(script.data(), script.size());
    std::reverse(digest.begin(), digest.end());
    return bytes_to_hex(digest.data(), digest.size());
}

bool output_pays_address(const ChainTx& tx, const Utxo& coin, std::string_view address) {
    std::optional<ChainTxOutput> output;
    if (coin.vout >= 0 && static_cast<std::size_t>(coin.vout) < tx.outputs.size())
        output = tx.outputs[static_cast<std::size_t>(coin.vout)];
    return same_txid_form(tx.txid, coin.txid) && output_pays(output, coin, address);
}

bool coins_bound_to_address(const std::vector<Utxo>& coins, const std::string& address,
                            std::string& error) {
    for (const Utxo& coin : coins) {
        std::optional<ChainTxOutput> output;
        if (!source_output(coin, output)) {
            error = "coin transaction not read: " + outpoint_key(coin.txid, coin.vout);
            return false;
        }
        if (!output_pays(output, coin, address)) {
            error = "listed coin does not pay the address: " + outpoint_key(coin.txid, coin.vout);
            return false;
        }
    }
    return true;
}

void reset_coin_binding_cache() {
    std::lock_guard lock(kept_mutex());
    kept_outputs().clear();
}

}  // namespace vn
