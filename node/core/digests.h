// The digests the wallet core builds on, all through OpenSSL:
// SHA-256, double SHA-256, hash160 and HMAC-SHA512.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vn {

using Digest32 = std::array<std::uint8_t, 32>;
using Digest20 = std::array<std::uint8_t, 20>;

Digest32 digest_sha256(const std::uint8_t* data, std::size_t size);

// SHA-256 of SHA-256: Base58Check checksums and transaction ids.
Digest32 digest_sha256d(const std::uint8_t* data, std::size_t size);

// digest_sha256d of `head` then `tail`, as of the two joined, without
// joining them.
Digest32 digest_sha256d_joined(const std::uint8_t* head, std::size_t head_size,
                               const std::uint8_t* tail, std::size_t tail_size);

// RIPEMD-160 of SHA-256: the hash in a P2PKH address.
Digest20 digest_hash160(const std::uint8_t* data, std::size_t size);

// HMAC-SHA512 into out[64]; false (out zeroed) when OpenSSL fails.
bool hmac_sha512(const std::uint8_t* key, std::size_t key_size, const std::uint8_t* data,
                 std::size_t data_size, std::uint8_t* out);

}  // namespace vn
