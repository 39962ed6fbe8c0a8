// Byte-level readers shared by every ordinal route: one data push of a
// script, the 1Sat inscription envelope (OP_FALSE OP_IF "ord" ... OP_ENDIF)
// and where it may sit beside a pay-to-public-key-hash lock, and one output
// of a raw transaction. Pure functions; every length is checked against the end.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "node/core/hash_hex.h"

namespace vn {

using OwnerHash = std::array<std::uint8_t, 20>;

// Reads the push at pos into data and moves pos past it. Opcodes 0x00-0x4b
// carry their own length, 0x4c/0x4d/0x4e a 1/2/4-byte little-endian length;
// anything else, or data running past the end, fails. data is emptied first.
bool read_script_push(const Bytes& script, std::uint64_t& pos, Bytes& data);

// Parses an envelope that starts exactly at pos; on success pos is just past
// its OP_ENDIF. Fields: tag 0x00 content (one push), 0x51 content type, 0x55
// metadata, 0x52-0x60 read and dropped; any other tag fails, and so does an
// envelope without a content type. content and metadata may be null. On
// failure the outputs hold nothing meaningful.
bool parse_ord_envelope(const Bytes& script, std::uint64_t& pos, std::string& content_type,
                        Bytes* content, std::string* metadata);

// An envelope right after a 25-byte P2PKH lock, or at byte 0 followed by one;
// the lock's 20 hash bytes are the owner.
bool locate_ord_envelope(const Bytes& script, std::string& content_type, Bytes& content,
                         std::string& metadata, OwnerHash& owner);

// Output `index` of a raw transaction: its value and script. False for a
// short or malformed transaction, an index out of range or an empty script.
bool raw_tx_output_script(const Bytes& tx, std::int32_t index, std::uint64_t& value, Bytes& script);

}  // namespace vn
