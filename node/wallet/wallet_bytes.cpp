// Hex and transaction-byte appenders of the wallet core.
#include "node/wallet/wallet_bytes.h"

#include <openssl/crypto.h>

namespace vn {
namespace {

// Turns hex into bytes and numbers into the little-endian, CompactSize and push forms of
// transaction data. The appenders grow a Bytes, while decode_hex_exact and write_varint fill a
// buffer the caller has sized. varint_size chooses the width for write_varint, which append_varint
// in turn relies on, so the three agree.
int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void append_le(Bytes& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(std::uint8_t(value >> (8 * i)));
}

}  // namespace

std::string to_hex(const std::uint8_t* data, std::size_t size) {
    return bytes_to_hex(data, size);
}

std::string to_hex(const Bytes& data) {
    return bytes_to_hex(data);
}

Bytes from_hex(std::string_view text) {
    Bytes out;
    if (!hex_to_bytes(text, out))
        out.clear();
    return out;
}

bool decode_hex_exact(std::string_view text, std::uint8_t* out, std::size_t size) {
    bool ok = text.size() == size * 2;
    // Stops at the first bad digit. Each pair gives the high half first: "4f" becomes 4 << 4 | 15,
    // which is 0x4F.
    for (std::size_t i = 0; ok && i < size; ++i) {
        int hi = hex_digit(text[2 * i]);
        int lo = hex_digit(text[2 * i + 1]);
        ok = hi >= 0 && lo >= 0;
        if (ok)
            out[i] = std::uint8_t(hi << 4 | lo);
    }
    if (!ok && size > 0)
        OPENSSL_cleanse(out, size);
    return ok;
}

void append_u32le(Bytes& out, std::uint32_t value) {
    append_le(out, value, 4);
}

void append_u64le(Bytes& out, std::uint64_t value) {
    append_le(out, value, 8);
}

std::size_t write_varint(std::uint8_t* out, std::uint64_t count) {
    const std::size_t size = varint_size(count);
    if (size == 1) {
        out[0] = std::uint8_t(count);
        return 1;
    }
    // The marker follows from the width, and the count comes after it, low byte first: 300 is
    // 0x012C and becomes FD 2C 01.
    out[0] = size == 3 ? 0xFD : size == 5 ? 0xFE : 0xFF;
    for (std::size_t i = 1; i < size; ++i)
        out[i] = std::uint8_t(count >> (8 * (i - 1)));
    return size;
}

void append_varint(Bytes& out, std::uint64_t count) {
    std::uint8_t bytes[9];
    // write_varint fills the array while the arguments are evaluated, before insert reads it; nine
    // bytes hold the longest form.
    out.insert(out.end(), bytes, bytes + write_varint(bytes, count));
}

std::size_t varint_size(std::uint64_t count) {
    return count <= 252 ? 1 : count <= 0xFFFF ? 3 : count <= 0xFFFFFFFFull ? 5 : 9;
}

void append_push_data(Bytes& out, const std::uint8_t* data, std::size_t size) {
    // Lengths above 75 need an opcode, since 0x4C itself means that a length byte follows: 80
    // bytes of data start with 4C 50.
    if (size <= 75) {
        out.push_back(std::uint8_t(size));
    } else if (size < 256) {
        out.push_back(0x4C);
        out.push_back(std::uint8_t(size));
    } else if (size <= 0xFFFF) {
        out.push_back(0x4D);
        append_le(out, size, 2);
    } else {
        out.push_back(0x4E);
        append_le(out, size, 4);
    }
    // `data` must not point into `out`, whose storage may move as it grows.
    out.insert(out.end(), data, data + size);
}

void append_push_data(Bytes& out, const Bytes& data) {
    append_push_data(out, data.data(), data.size());
}

}  // namespace vn
