// The governance readers' transaction source.
#include "node/channels/record_source.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_set>

#include "node/chain/chain_http.h"
#include "node/chain/payload_parse.h"
#include "node/chain/woc_client.h"
#include "node/channels/address_scan.h"
#include "node/core/answer_forms.h"
#include "node/core/hash_hex.h"
#include "node/core/http_client.h"
#include "node/core/json_members.h"
#include "node/core/text_helpers.h"
#include "node/messaging/record_verify.h"
#include "node/wallet/keys.h"

namespace vn {
namespace {

// Whether WhatsOnChain answers that it knows no transaction of this txid,
// neither mined nor waiting (its documented 404), as opposed to a failure.
bool woc_tx_absent(const std::string& txid) {
    nlohmann::json doc;
    long status = 0;
    return !http_get_json(settings().woc_api_base + "/tx/" + url_encode(txid), woc_key_header(),
                          doc, 20, &status) &&
           status == 404;
}

// The document the governance readers take, written from a transaction the
// one transaction reader read whole and bound to its txid: only its outputs'
// scripts, its times and its block height, so nothing the answer held beside
// what was read reaches a verdict.
nlohmann::json governance_doc(const ChainTx& tx) {
    nlohmann::json vout = nlohmann::json::array();
    for (const ChainTxOutput& output : tx.outputs)
        vout.push_back({{"scriptPubKey", {{"hex", bytes_to_hex(output.script)}}}});
    nlohmann::json doc{{"txid", tx.txid}, {"vout", std::move(vout)}};
    if (tx.time > 0)
        doc["time"] = tx.time;
    if (tx.block_time > 0)
        doc["blocktime"] = tx.block_time;
    if (tx.block_height > 0)
        doc["blockheight"] = tx.block_height;
    return doc;
}

// A record's place in the chain's order decides which record holds: an
// answer that says the transaction is in a block (it gives a block time) but
// not at which height cannot be placed, so it decides nothing yet.
bool placeable(const ChainTx& tx) {
    return tx.block_time <= 0 || tx.block_height > 0;
}

// The listed transactions that were read whole, under the txids as listed.
void prefetch_read_txs(const std::vector<std::string>& txids, TxPrefetchMap& map) {
    ChainTxMap read;
    prefetch_chain_txs(txids, read);
    for (const std::string& txid : txids) {
        const std::optional<std::string> key = read_txid_form(txid);
        auto it = key ? read.find(*key) : read.end();
        if (it != read.end() && placeable(it->second))
            map[txid] = governance_doc(it->second);
    }
}

// The transaction of a txid: the prefetched one, else one read now; false
// when no answer read whole and bound to the txid, so nothing is decided from
// it and it is asked again later.
bool read_tx_doc(const std::string& txid, nlohmann::json& doc, const TxPrefetchMap* map) {
    if (map != nullptr) {
        auto it = map->find(txid);
        if (it != map->end()) {
            doc = it->second;
            return true;
        }
    }
    doc = nullptr;
    ChainTx tx;
    if (!fetch_chain_tx(txid, tx) || !placeable(tx))
        return false;
    doc = governance_doc(tx);
    return true;
}

RecordSourceHooks real_source_hooks() {
    return RecordSourceHooks{
        .prefetch = prefetch_read_txs,
        .tx_json = read_tx_doc,
        .verify_signed = [](const nlohmann::json& record) { return verify_signed_record(record); },
        .check_signed = [](const nlohmann::json& record) { return check_signed_record(record); },
        .now = unix_seconds_now,
        .tx_absent = woc_tx_absent,
    };
}

RecordSourceHooks& source_hooks() {
    static RecordSourceHooks h = real_source_hooks();
    return h;
}

// A mined transaction's height orders its record, but the answer gives it
// beside the bytes its txid covers: where the scan's listing gave the txid a
// height, an answer that gives another one cannot be placed now.
bool height_agrees(const nlohmann::json& tx) {
    const std::int64_t height = tx_block_height(tx);
    if (height == kUnconfirmedHeight)
        return true;
    const std::string* txid = first_string_member(tx, {"txid"});
    const std::int64_t listed = txid != nullptr ? listed_height_of(*txid) : 0;
    return listed == 0 || listed == height;
}

}  // namespace

const RecordSourceHooks& record_source() {
    return source_hooks();
}

PayloadRead read_record_payload(const std::string& txid, const TxPrefetchMap* prefetched,
                                nlohmann::json& tx, nlohmann::json& payload) {
    tx = nullptr;
    payload = nullptr;
    if (txid.empty() || !record_source().tx_json(txid, tx, prefetched))
        return PayloadRead::Retry;
    // The transaction was read whole: without a record payload it never
    // holds one (junk paid to a protocol address must not block anything).
    if (!tx_op_return_json(tx, payload))
        return PayloadRead::Skip;
    return PayloadRead::Ok;
}

std::vector<std::string> record_role_addresses(std::string_view role) {
    std::vector<std::string> addresses;
    if (role == "chlock") {
        addresses.push_back(settings().channel_lock_address);
    } else {
        const ProtocolAddressPair pair = role_addresses(std::string(role));
        addresses = {pair.current, pair.legacy};
    }
    std::erase_if(addresses, [](const std::string& a) { return a.empty(); });
    return addresses;
}

bool tx_pays_any(const nlohmann::json& tx, const std::vector<std::string>& addresses) {
    std::vector<std::string> scripts;
    for (const std::string& address : addresses) {
        std::array<std::uint8_t, 20> hash160{};
        if (address_to_hash160(address, hash160))
            scripts.push_back(bytes_to_hex(p2pkh_script(hash160)));
    }
    if (scripts.empty() || !tx.is_object())
        return false;
    auto vout = tx.find("vout");
    if (vout == tx.end() || !vout->is_array())
        return false;
    for (const nlohmann::json& output : *vout) {
        const nlohmann::json* script = nullptr;
        if (output.is_object()) {
            auto it = output.find("scriptPubKey");
            script = it != output.end() && it->is_object() ? &*it : nullptr;
        }
        const std::string* hex =
            script != nullptr ? first_string_member(*script, {"hex"}) : nullptr;
        if (hex != nullptr &&
            std::find(scripts.begin(), scripts.end(), to_lower_copy(*hex)) != scripts.end())
            return true;
    }
    return false;
}

PayloadRead read_signed_record(const std::string& txid, const TxPrefetchMap* prefetched,
                               std::string_view role, std::string_view type_a,
                               std::string_view type_b, nlohmann::json& tx,
                               nlohmann::json& payload) {
    const PayloadRead read = read_record_payload(txid, prefetched, tx, payload);
    if (read != PayloadRead::Ok)
        return read;
    const std::string type = payload_text(payload, "type");
    if (type != type_a && type != type_b)
        return PayloadRead::Skip;
    // Paid elsewhere and only listed under the role's address: no record of
    // this role. The outputs are the transaction's own bytes, so that holds
    // for good.
    if (!tx_pays_any(tx, record_role_addresses(role)))
        return PayloadRead::Skip;
    switch (record_source().check_signed(payload)) {
        case RecordTrust::Verified:
            return PayloadRead::Ok;
        case RecordTrust::Rejected:
            return PayloadRead::Refused;
        case RecordTrust::Undecided:
            break;
    }
    return PayloadRead::Retry;
}

bool place_record(std::int64_t score, const nlohmann::json& tx, ChainPos& pos) {
    if (!record_time_acceptable(score, tx, record_source().now()) || !height_agrees(tx))
        return false;
    pos = {tx_block_height(tx), score};
    note_governance_time(score);
    note_governance_height(pos.height);
    return true;
}

PayloadRead unplaced_verdict(const nlohmann::json& tx) {
    return tx_block_height(tx) == kUnconfirmedHeight ? PayloadRead::Refused : PayloadRead::Retry;
}

ProtocolAddressPair role_addresses(const std::string& role) {
    auto it = settings().protocol_addresses.find(role);
    return it == settings().protocol_addresses.end() ? ProtocolAddressPair{} : it->second;
}

std::string payload_text(const nlohmann::json& payload, const char* key) {
    if (!payload.is_object())
        return {};
    auto it = payload.find(key);
    return it != payload.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::vector<std::string> txids_to_fetch(const std::vector<std::string>& txids,
                                        const std::unordered_set<std::string>& recent,
                                        const std::function<bool(const std::string&)>& cached) {
    std::vector<std::string> fetch;
    for (const std::string& txid : txids)
        if (recent.count(txid) != 0 || !cached(txid))
            fetch.push_back(txid);
    return fetch;
}

namespace testing {

void set_record_source_for_tests(RecordSourceHooks replacement) {
    RecordSourceHooks h = real_source_hooks();
    if (replacement.prefetch)
        h.prefetch = std::move(replacement.prefetch);
    if (replacement.tx_json)
        h.tx_json = std::move(replacement.tx_json);
    if (replacement.verify_signed && !replacement.check_signed) {
        replacement.check_signed = [verify = replacement.verify_signed](const nlohmann::json& r) {
            return verify(r) ? RecordTrust::Verified : RecordTrust::Rejected;
        };
    }
    if (replacement.verify_signed)
        h.verify_signed = std::move(replacement.verify_signed);
    if (replacement.check_signed)
        h.check_signed = std::move(replacement.check_signed);
    if (replacement.now)
        h.now = std::move(replacement.now);
    if (replacement.tx_absent)
        h.tx_absent = std::move(replacement.tx_absent);
    source_hooks() = std::move(h);
}

void reset_record_source_for_tests() {
    source_hooks() = real_source_hooks();
}

}  // namespace testing

}  // namespace vn
