// Reactions: emoji names attached to channel messages, sent by the user and
// received from the channel-message feed.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vn {

// Takes one react record of the channel feed (its txid, payload and
// transaction document); true when it was taken or refused for good.
bool receive_react_record(const std::string& txid, const nlohmann::json& payload,
                          const nlohmann::json& tx);

}  // namespace vn
