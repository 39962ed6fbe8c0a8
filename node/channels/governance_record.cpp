// Chain order and the record-time window of governance records.
#include "node/channels/governance_record.h"

#include <chrono>
#include <tuple>

namespace vn {
namespace {

std::int64_t positive_integer(const nlohmann::json& tx, const char* key) {
    if (!tx.is_object())
        return 0;
    auto it = tx.find(key);
    if (it == tx.end() || !it->is_number_integer())
        return 0;
    const std::int64_t value = it->get<std::int64_t>();
    return value > 0 ? value : 0;
}

}  // namespace

bool chain_before(const ChainPos& a, std::string_view txid_a, const ChainPos& b,
                  std::string_view txid_b) {
    return std::tie(a.height, a.time, txid_a) < std::tie(b.height, b.time, txid_b);
}

std::int64_t tx_block_height(const nlohmann::json& tx) {
    const std::int64_t height = positive_integer(tx, "blockheight");
    return height > 0 ? height : kUnconfirmedHeight;
}

bool record_time_acceptable(std::int64_t score, const nlohmann::json& tx, std::int64_t now,
                            bool& final_verdict) {
    final_verdict = tx_block_height(tx) != kUnconfirmedHeight;
    std::int64_t reference = now;
    if (final_verdict) {
        reference = positive_integer(tx, "time");
        if (reference == 0)
            reference = positive_integer(tx, "blocktime");
        if (reference == 0) {
            final_verdict = false;  // mined, but its time is not known yet
            reference = now;
        }
    }
    return score <= reference + kRecordTimeAhead && score >= reference - kRecordTimeBehind;
}

std::int64_t unix_seconds_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace vn
