// Outpoint texts of ordinals (a txid, "_" and an output index) and the
// display-name form of inscription names. Pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vn {

// Exactly 64 hex digits, "_" and 1 to 10 decimal digits: the only outpoint
// form that may go into a file name or a request path.
bool is_outpoint_id(std::string_view text);

// Display names are at most this many bytes.
inline constexpr std::size_t kOrdNameBytes = 48;

// 64 hex digits alone (output 0), or 64 hex digits, "_" and a decimal index
// read as a signed 32-bit number (leading blanks and one sign allowed, text
// after the digits ignored) that must be 0 or more. txid keeps its case.
bool parse_outpoint(std::string_view text, std::string& txid, std::int32_t& vout);

// Bytes that form no well-formed UTF-8 character dropped (names come from the
// chain byte for byte and end up in JSON files, which hold UTF-8 only), then
// leading spaces and tabs and trailing spaces, tabs and line feeds removed,
// then cut to 48 bytes. The cut never splits a UTF-8 character: a character
// that does not fit whole is dropped. The result is always valid UTF-8.
std::string clip_ord_name(std::string text);

// Drops every byte that does not belong to a well-formed UTF-8 character.
void keep_valid_utf8(std::string& text);

// Cuts text to at most max_bytes, backing off to the start of a UTF-8
// character when the cut would fall inside one.
void clip_utf8(std::string& text, std::size_t max_bytes);

}  // namespace vn
