// The governance readers' transaction source.
#include "node/channels/record_source.h"

#include <unordered_set>

#include "node/chain/payload_parse.h"
#include "node/messaging/record_verify.h"

namespace vn {
namespace {

RecordSourceHooks real_source_hooks() {
    return RecordSourceHooks{
        .prefetch = prefetch_txs,
        .tx_json = tx_json_from_map,
        .verify_signed = [](const nlohmann::json& record) { return verify_signed_record(record); },
        .now = unix_seconds_now,
    };
}

RecordSourceHooks& source_hooks() {
    static RecordSourceHooks h = real_source_hooks();
    return h;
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
    if (!tx_op_return_json(tx, payload))
        return tx_has_op_return(tx) ? PayloadRead::Skip : PayloadRead::Retry;
    return PayloadRead::Ok;
}

PayloadRead read_signed_record(const std::string& txid, const TxPrefetchMap* prefetched,
                               std::string_view type_a, std::string_view type_b, nlohmann::json& tx,
                               nlohmann::json& payload) {
    const PayloadRead read = read_record_payload(txid, prefetched, tx, payload);
    if (read != PayloadRead::Ok)
        return read;
    const std::string type = payload_text(payload, "type");
    if (type != type_a && type != type_b)
        return PayloadRead::Skip;
    return record_source().verify_signed(payload) ? PayloadRead::Ok : PayloadRead::Retry;
}

bool place_record(std::int64_t score, const nlohmann::json& tx, ChainPos& pos, bool& skip) {
    bool final_verdict = false;
    if (!record_time_acceptable(score, tx, record_source().now(), final_verdict)) {
        skip = final_verdict;
        return false;
    }
    pos = {tx_block_height(tx), score};
    note_governance_time(score);
    return true;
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
    if (replacement.verify_signed)
        h.verify_signed = std::move(replacement.verify_signed);
    if (replacement.now)
        h.now = std::move(replacement.now);
    source_hooks() = std::move(h);
}

void reset_record_source_for_tests() {
    source_hooks() = real_source_hooks();
}

}  // namespace testing

}  // namespace vn
