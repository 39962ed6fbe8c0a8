// Output scripts for the ordinals tests: a P2PKH lock of an owner hash
// followed by an inscription envelope with a content type, optional
// metadata and a body.
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <string>

#include "node/core/hash_hex.h"
#include "node/wallet/wallet_bytes.h"

namespace vn::test {

inline Bytes inscribed_script_bytes(const std::string& owner_hash_hex, const std::string& type,
                                    const std::string& body, const std::string& metadata = "") {
    Bytes s = from_hex("76a914" + owner_hash_hex + "88ac" + "0063036f7264");
    auto field = [&s](std::uint8_t tag, const std::string& data) {
        s.push_back(tag);
        append_push_data(s, Bytes(data.begin(), data.end()));
    };
    field(0x51, type);
    if (!metadata.empty())
        field(0x55, metadata);
    field(0x00, body);
    s.push_back(0x68);
    return s;
}

// A P2PKH lock followed by an envelope, as the index sends scripts (Base64).
inline std::string inscribed_script_b64(const std::string& type, const std::string& body,
                                        const std::string& metadata = "") {
    const Bytes data = inscribed_script_bytes(std::string(40, '1'), type, body, metadata);
    std::string out(4 * ((data.size() + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data.data(),
                                  static_cast<int>(data.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

}  // namespace vn::test
