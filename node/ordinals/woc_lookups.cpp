// WhatsOnChain lookups of the ordinals code and their caches.
#include "node/ordinals/woc_lookups.h"

#include <cmath>
#include <limits>
#include <list>
#include <mutex>
#include <unordered_map>

#include "node/chain/chain_tx.h"
#include "node/chain/payload_parse.h"
#include "node/chain/tx_fetch.h"
#include "node/core/answer_forms.h"
#include "node/core/http_client.h"
#include "node/core/settings.h"
#include "node/ordinals/ord_content_cache.h"
#include "node/ordinals/ord_json.h"
#include "node/wallet/coins.h"
#include "node/wallet/wallet_bytes.h"
#include "node/wallet/wallet_http.h"
#include "node/wallet/woc_tx_queries.h"

namespace vn {
namespace {

using nlohmann::json;

constexpr long kHistoryTimeout = 25;
constexpr long kTxTimeout = 15;

// Least-recently-used map from txid to transaction document.
class TxDocumentCache {
  public:
    // A hit moves the entry to the front, so reading counts as use and delays its removal. The
    // document is copied out, so the caller can keep it after the lock is released.
    bool get(const std::string& txid, json& out) {
        auto it = index_.find(txid);
        if (it == index_.end())
            return false;
        // splice relinks the node without moving it in memory, so the iterator stored in index_
        // stays valid.
        order_.splice(order_.begin(), order_, it->second);
        out = it->second->second;
        return true;
    }
    void put(const std::string& txid, const json& doc) {
        auto it = index_.find(txid);
        if (it != index_.end()) {
            it->second->second = doc;
            order_.splice(order_.begin(), order_, it->second);
            return;
        }
        order_.emplace_front(txid, doc);
        index_[txid] = order_.begin();
        // One insertion adds one entry, so one removal keeps the size within an unchanged bound.
        // The index entry goes first because its key is read from the node that pop_back destroys.
        if (order_.size() > bound) {
            index_.erase(order_.back().first);
            order_.pop_back();
        }
    }
    void clear() {
        order_.clear();
        index_.clear();
    }

    std::size_t bound = kWocTxCacheEntries;

  private:
    std::list<std::pair<std::string, json>> order_;
    // Each iterator points at the node of order_ holding the same txid; the two containers must be
    // changed together.
    std::unordered_map<std::string, std::list<std::pair<std::string, json>>::iterator> index_;
};

struct WocCaches {
    std::mutex lock;  // woc_cache_mutex: held only around the maps, never during a request
    TxDocumentCache woc_tx_cache;
    // Keyed by txid + "/" + vout, as is the spender map. A key marked spent has its spender there,
    // written under the same hold of the lock.
    std::unordered_map<std::string, WocSpentStatus> woc_spent_cache;
    std::unordered_map<std::string, std::string> woc_spender_cache;
};

WocCaches& woc_caches() {
    static WocCaches caches;
    return caches;
}

std::string woc_url(const std::string& path) {
    return settings().woc_api_base + path;
}

bool get_json(const std::string& url, long timeout, json& doc) {
    std::string body, error;
    return http_get(url, body, error, timeout, false) && parse_outside_json(body, doc);
}

// The entry list of a history answer: "result" of an object, or the array itself.
const json* history_entries(const json& doc) {
    if (doc.is_array())
        return &doc;
    if (doc.is_object()) {
        auto it = doc.find("result");
        if (it != doc.end() && it->is_array())
            return &*it;
    }
    return nullptr;
}

std::string entry_txid(const json& entry) {
    if (!entry.is_object())
        return {};
    for (const char* key : {"tx_hash", "txid"}) {
        auto it = entry.find(key);
        if (it != entry.end() && it->is_string())
            return it->get<std::string>();
    }
    return {};
}

std::int64_t rounded(double value) {
    // llround has no defined result outside the 64-bit range; 9.0e18 lies below its end of about
    // 9.22e18. NaN and infinity give 0 as well.
    if (!std::isfinite(value) || std::fabs(value) > 9.0e18)
        return 0;
    return std::llround(value);
}

// The document the callers read, made from the transaction read whole: its
// txid and, per output in order, "n", whole "satoshis" and the script's
// "hex". No member of the answer as it came is handed on.
json tx_outputs_document(const ChainTx& tx) {
    json outputs = json::array();
    for (std::size_t n = 0; n < tx.outputs.size(); ++n) {
        const ChainTxOutput& output = tx.outputs[n];
        outputs.push_back({{"n", n},
                           {"satoshis", output.sats},
                           {"scriptPubKey",
                            {{"hex", bytes_to_hex(output.script.data(), output.script.size())}}}});
    }
    return {{"txid", tx.txid}, {"vout", std::move(outputs)}};
}

// A spent answer of WhatsOnChain: {"txid": spender, "vin": its input,
// "status": "confirmed" or "unconfirmed"}. It names the spender only, so it
// is about the asked output when the spender's transaction, read whole, has
// at input "vin" the asked output. The spender's txid (lower case), or
// nothing for an answer of another shape or about another output (which
// includes one naming the asked transaction itself: no transaction spends
// its own output).
std::optional<std::string> read_spent_answer(const std::string& body, const std::string& txid,
                                             std::uint32_t vout) {
    json doc;
    if (!parse_outside_json(body, doc) || !doc.is_object())
        return std::nullopt;
    const auto by_member = doc.find("txid");
    const auto vin_member = doc.find("vin");
    const auto status = doc.find("status");
    if (by_member == doc.end() || !by_member->is_string() || vin_member == doc.end() ||
        !vin_member->is_number_unsigned() || status == doc.end() || !status->is_string())
        return std::nullopt;
    std::optional<std::string> by = read_txid_form(by_member->get_ref<const std::string&>());
    const std::uint64_t vin = vin_member->get<std::uint64_t>();
    if (!by || same_txid_form(*by, txid))
        return std::nullopt;
    ChainTx spender;
    // The index named by the answer is tested against the real input count before it is used, at
    // its full 64-bit width.
    if (!fetch_chain_tx(*by, spender) || vin >= spender.inputs.size())
        return std::nullopt;
    const ChainTxInput& input = spender.inputs[vin];
    if (!same_txid_form(input.txid, txid) || input.index != vout)
        return std::nullopt;
    return by;
}

}  // namespace

void ord_history_txids(const std::string& address, const std::string& suffix,
                       std::vector<std::string>& out, int limit,
                       std::unordered_set<std::string>& seen) {
    // The limit covers what out already holds, so a later call with a full list makes no request.
    // The signed comparison lets a limit of zero or less stop here too.
    if (static_cast<std::int64_t>(out.size()) >= limit)
        return;
    json doc;
    if (!get_json(woc_url("/address/" + url_encode(address) + suffix), kHistoryTimeout, doc))
        return;
    const json* entries = history_entries(doc);
    if (entries == nullptr)
        return;
    std::vector<std::string> found;
    for (const json& entry : *entries) {
        std::string txid = entry_txid(entry);
        if (txid.size() == 64)
            found.push_back(std::move(txid));
    }
    // Walks from the end: with the list a, b, c, a limit of 2, an empty out and c already seen,
    // out becomes b, a. The limit is tested before seen is touched, so a txid left out for lack of
    // room is not marked as seen.
    for (auto it = found.rbegin(); it != found.rend(); ++it) {
        if (static_cast<std::int64_t>(out.size()) >= limit)
            break;
        if (seen.insert(*it).second)
            out.push_back(*it);
    }
}

std::int64_t woc_output_sats(const json& output) {
    if (!output.is_object())
        return 0;
    auto sats = output.find("satoshis");
    // The unsigned test comes first because nlohmann::json also reports unsigned numbers as
    // integers, and the signed conversion further down would turn a value past INT64_MAX into a
    // wrong one.
    if (sats != output.end() && sats->is_number_unsigned()) {
        const std::uint64_t value = sats->get<std::uint64_t>();
        return value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? 0
                   : static_cast<std::int64_t>(value);
    }
    if (sats != output.end() && sats->is_number())
        return sats->is_number_integer() ? sats->get<std::int64_t>() : rounded(sats->get<double>());
    auto value = output.find("value");
    // Rounding matters since many decimal fractions have no exact double: a product just under a
    // whole number must not lose a satoshi. A value of 0.5 gives 50000000.
    if (value != output.end() && value->is_number())
        return rounded(value->get<double>() * 100000000.0);
    return 0;
}

// The lock is taken once to look and once to store, with the request in between unlocked. Two
// threads missing the same txid may both fetch it; the second put replaces the first document.
bool woc_tx_json_cached(const std::string& txid, json& out) {
    if (!is_txid_hex(txid))
        return false;
    WocCaches& caches = woc_caches();
    {
        std::lock_guard hold(caches.lock);
        if (caches.woc_tx_cache.get(txid, out))
            return true;
    }
    json answer;
    ChainTx tx;
    if (!get_json(woc_url("/tx/" + txid), kTxTimeout, answer) || !read_tx_answer(txid, answer, tx))
        return false;
    // The reduced document is both cached and returned, so a hit and a miss give the caller the
    // same shape.
    json doc = tx_outputs_document(tx);
    {
        std::lock_guard hold(caches.lock);
        caches.woc_tx_cache.put(txid, doc);
    }
    out = std::move(doc);
    return true;
}

// Asks the cache, then WhatsOnChain. An unspent answer is not cached, as the output can be spent
// at any moment; spender is empty for every result but spent.
WocSpentStatus woc_spent_status(const std::string& txid, int vout, std::string& spender) {
    spender.clear();
    if (!is_txid_hex(txid) || vout < 0)
        return WocSpentStatus::failed;
    const std::string key = txid + "/" + std::to_string(vout);
    WocCaches& caches = woc_caches();
    {
        std::lock_guard hold(caches.lock);
        auto it = caches.woc_spent_cache.find(key);
        if (it != caches.woc_spent_cache.end()) {
            if (it->second == WocSpentStatus::spent)
                spender = caches.woc_spender_cache[key];
            return it->second;
        }
    }
    std::string body, error;
    if (http_get(woc_url("/tx/" + txid + "/" + std::to_string(vout) + "/spent"), body, error,
                 kTxTimeout, false)) {
        // Reading the answer fetches the spender's transaction too, so it is done before the lock
        // is taken.
        const std::optional<std::string> by = read_spent_answer(body, txid, std::uint32_t(vout));
        if (!by)
            return WocSpentStatus::failed;
        std::lock_guard hold(caches.lock);
        caches.woc_spent_cache[key] = WocSpentStatus::spent;
        caches.woc_spender_cache[key] = *by;
        spender = *by;
        return WocSpentStatus::spent;
    }
    // WhatsOnChain answers 404 for an output nothing has spent.
    if (error.starts_with("HTTP 404"))
        return WocSpentStatus::unspent;
    // A 400 alone does not prove the transaction is absent; only a second lookup that reports
    // NotFound makes it missing. Other errors stay failed and are asked again next time.
    if (error.starts_with("HTTP 400") && woc_tx_lookup(txid) == TxLookup::NotFound) {
        std::lock_guard hold(caches.lock);
        caches.woc_spent_cache[key] = WocSpentStatus::missing;
        return WocSpentStatus::missing;
    }
    return WocSpentStatus::failed;
}

// The transaction documents stay: the outputs of a given txid do not change, while the spent state
// does.
void woc_spent_cache_clear() {
    WocCaches& caches = woc_caches();
    std::lock_guard hold(caches.lock);
    caches.woc_spent_cache.clear();
    caches.woc_spender_cache.clear();
}

// The results are reset first, and origin is set only on success, so after false it is empty;
// owner and body may have been written by the readers by then and must not be used.
bool parse_bsv20_output(const json& output, const std::string& txid, std::uint64_t index,
                        OwnerHash& owner, Bsv20Body& body, std::string& origin) {
    origin.clear();
    body = Bsv20Body{};
    owner.fill(0);
    if (!json_has_script_pub_key(output))
        return false;
    const json& spk = output["scriptPubKey"];
    std::string hex;
    try {
        hex = json_text_member(spk, "hex");
    } catch (const json::exception&) {
        return false;
    }
    const Bytes script = hex.empty() ? Bytes{} : from_hex(hex);
    std::string type, metadata;
    Bytes content;
    // The order matters: locate_ord_envelope fills content, which parse_bsv20_body then reads.
    if (script.empty() || !locate_ord_envelope(script, type, content, metadata, owner) ||
        !parse_bsv20_body(content, body))
        return false;
    origin = txid + "_" + std::to_string(index);
    ord_cache_put(origin, type, content);
    return true;
}

// A negative, fractional or textual "n" leaves the position in force: n = -1 at position 3 gives
// 3. The limit is applied to whichever number was chosen, so 2147483647 passes and 2147483648
// gives none.
std::optional<std::uint32_t> woc_output_index(const json& output, std::uint64_t position) {
    std::uint64_t index = position;
    if (output.is_object()) {
        auto n = output.find("n");
        if (n != output.end() && n->is_number_unsigned())
            index = n->get<std::uint64_t>();
        else if (n != output.end() && n->is_number_integer() && n->get<std::int64_t>() >= 0)
            index = static_cast<std::uint64_t>(n->get<std::int64_t>());
    }
    if (index > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::uint32_t>(index);
}

namespace testing {
void clear_woc_caches_for_tests() {
    WocCaches& caches = woc_caches();
    std::lock_guard hold(caches.lock);
    caches.woc_tx_cache.clear();
    caches.woc_spent_cache.clear();
    caches.woc_spender_cache.clear();
}
void set_woc_tx_cache_bound_for_tests(std::size_t entries) {
    WocCaches& caches = woc_caches();
    std::lock_guard hold(caches.lock);
    // Lowering the bound removes nothing by itself; later insertions each drop one entry at most.
    caches.woc_tx_cache.bound = entries == 0 ? kWocTxCacheEntries : entries;
}
}  // namespace testing

}  // namespace vn
