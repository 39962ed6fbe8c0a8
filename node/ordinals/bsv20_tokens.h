// BSV-20 and BSV-21 token data: the token members of ordinals-index txos,
// the operator's own token name, and the index requests for an address's
// unspent token outputs and for a token's description.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "node/ordinals/index_answers.h"

namespace vn {

// The operator's own token's built-in display name.
inline constexpr std::string_view kOwnTokenName = "Tovarian Coin";

// Every byte through the C library's lower-case mapping (ASCII letters only).
std::string ascii_lower(std::string text);

// 1 to 6 bytes, each an ASCII letter or digit.
bool is_ticker_like(std::string_view text);

// kOwnTokenName when the id equals the own-token origin setting; else empty.
std::string own_token_name(std::string_view token_id);

// Id, normalised amount, clipped name, decimals and icon from "data"."bsv20",
// else "data"."bsv21", else a BSV-20 "data"."insc"."json", gaps filled from
// the inscription's JSON. True when the id or the amount is not empty.
bool txo_token_fields(const nlohmann::json& txo, std::string& id, std::string& amount,
                      std::string& name, std::string& decimals, std::string& icon);

// The first non-empty of top-level "amt", "balance", "data"."bsv20"."amt",
// "data"."bsv21"."amt", normalised (a non-numeric first source gives empty).
std::string txo_token_amount(const nlohmann::json& txo);

// Top-level "dec", else that of "data"."bsv20", else of "data"."bsv21".
std::string txo_token_dec(const nlohmann::json& txo);

// Top-level "id"; when shorter than 66 characters, the "id" of "data"."bsv20"
// or "data"."bsv21".
std::string txo_token_id(const nlohmann::json& txo);

// The address's unspent token outputs from the ordinals index (GET
// "/bsv20/" + address + "/unspent", read page by page as typed rows). False
// for an empty address, a failed request, another shape, or a list longer
// than the page cap; `skipped` counts entries the reader could not read.
bool bsv20_unspent(const std::string& address, std::vector<IndexTokenOutput>& out,
                   long timeout_seconds, std::size_t& skipped);

// Fills an empty name (and an empty icon when given) from the index's token
// description, keeping the own token's built-in name unless the index gives
// a longer or non-alphanumeric one. Only ids that read as outpoints are asked.
void bsv20_token_info(const std::string& token_id, std::string& name, std::string* icon);

}  // namespace vn
