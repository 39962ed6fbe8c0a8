// BSV-20 inscription bodies and display names of inscription bodies. Token
// amounts stay decimal digit texts of any length: nothing here turns them
// into machine numbers.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "node/core/hash_hex.h"

namespace vn {

struct Bsv20Body {
    std::string op;    // "deploy", "deploy+mint", "mint", "transfer", ...
    std::string id;    // token id (an outpoint text)
    std::string amt;   // amount, decimal text as the body gave it
    std::string sym;   // symbol
    std::string dec;   // decimals as text
    std::string icon;  // icon reference
    std::string name;  // display name, clipped
};

// True for a JSON body whose "p" is exactly "bsv-20" and that carries an
// amount. Fields read so far are not to be used after false.
bool parse_bsv20_body(const Bytes& body, Bsv20Body& out);
bool parse_bsv20_body(std::string_view body, Bsv20Body& out);

// A display name for any inscription body: a JSON object's clipped "name";
// else the clipped body itself when it is at most 48 bytes without a zero
// byte; else empty.
std::string ord_body_name(std::string_view body);

// A member of an object as decimal text: a string unchanged, an integer
// written in decimal (a negative one only when allowed); anything else, or a
// missing member, empty. No normalisation.
std::string json_count_text(const nlohmann::json& object, const char* key, bool allow_negative);

// "amt" of an object: a string unchanged, an integer of 0 or more in decimal;
// anything else empty.
std::string bsv20_amt_text(const nlohmann::json& value);

// "dec" of an object: a string unchanged, any integer in decimal; else empty.
std::string bsv20_dec_text(const nlohmann::json& value);

}  // namespace vn
