// Live transaction dispatch: one publication of the live stream becomes a
// txid, noted for its watched address and handed once to the consumer that
// its subscription stands for (message intake or ban records).
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace vn {

// Decodes the publication data and dispatches its txid by subscription id
// (ids 1 and 2: the message intake's channel and direct feeds; id 3: ban
// records; any other id: only a published encryption key is taken). Claims
// the txid first and releases it when the consumer fails or throws.
void process_live_tx(const std::string& subscription_id, const nlohmann::json& data);

// The consumers process_live_tx calls.
struct LiveConsumers {
    std::function<bool(const std::string& txid, int kind)> message;
    std::function<bool(const std::string& txid)> ban;
    std::function<void(const nlohmann::json& record)> capture_enc_pub;
};

namespace testing {
// Replaces the consumers (tests only); reset_live_consumers_for_tests puts the
// real ones back.
void set_live_consumers_for_tests(LiveConsumers consumers);
void reset_live_consumers_for_tests();
}  // namespace testing

}  // namespace vn
