// Reading the ordinals index's txo objects: an output's inscription origin
// and whether it carries ordinal or token data. The wallet's ordinal-coin
// test and the holdings code read txos through these.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vn {

// The txo's "origin" when that is a text; the "outpoint" text of its
// "origin" object (empty when absent); otherwise empty.
std::string txo_origin(const nlohmann::json& txo);

// True when the txo's "data" is an object holding an object under "insc",
// "map", "bsv20" or "bsv21", or else its "origin" object's "data" does.
bool txo_is_inscribed(const nlohmann::json& txo);

// True when the value is an object holding an object under "insc", "map",
// "bsv20" or "bsv21".
bool ord_data_is_inscribed(const nlohmann::json& data);

}  // namespace vn
