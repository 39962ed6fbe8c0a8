// Base64 test inputs: bytes as standard Base64 with padding, as indexers and
// the live feed send raw transactions and protocol-buffers messages.
#pragma once

#include <openssl/evp.h>

#include <string>

#include "node/core/hash_hex.h"

namespace vn::test {

inline std::string base64(const Bytes& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

}  // namespace vn::test
