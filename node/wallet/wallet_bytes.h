// Byte helpers of the wallet core: its hex form, and the little-endian,
// CompactSize and script-push appenders that transaction bytes are built from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "node/core/hash_hex.h"

namespace vn {

// Two lower-case hex digits per byte, no separators.
std::string to_hex(const std::uint8_t* data, std::size_t size);
std::string to_hex(const Bytes& data);

// Hex (either case) to bytes; an odd length or any non-hex character gives
// an empty byte string.
Bytes from_hex(std::string_view text);

// Decodes hex of exactly `size` bytes straight into `out` (a secret's own
// buffer, so no copy is left behind). On false `out` is zeroed.
bool decode_hex_exact(std::string_view text, std::uint8_t* out, std::size_t size);

void append_u32le(Bytes& out, std::uint32_t value);
void append_u64le(Bytes& out, std::uint64_t value);

// CompactSize: up to 252 one byte; FD + 2 bytes; FE + 4 bytes; FF + 8 bytes.
void append_varint(Bytes& out, std::uint64_t count);

// The number of bytes append_varint writes for `count`.
std::size_t varint_size(std::uint64_t count);

// append_varint into out[0..9); the number of bytes written.
std::size_t write_varint(std::uint8_t* out, std::uint64_t count);

// The minimal push of `data`: a length byte up to 75, then OP_PUSHDATA1/2/4;
// an empty push is the single byte 00.
void append_push_data(Bytes& out, const std::uint8_t* data, std::size_t size);
void append_push_data(Bytes& out, const Bytes& data);

}  // namespace vn
