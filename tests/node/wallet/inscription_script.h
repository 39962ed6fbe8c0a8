// Output scripts for the ordinals tests: P2PKH of an address followed by a
// 1Sat inscription envelope holding a short text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "node/core/hash_hex.h"
#include "node/wallet/keys.h"

namespace vn::test {

inline std::string text_hex(std::string_view text) {
    return bytes_to_hex(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

inline std::string inscription_script(const std::string& address) {
    Hash160 hash{};
    EXPECT_TRUE(address_to_hash160(address, hash));
    return "76a914" + bytes_to_hex(hash.data(), hash.size()) + "88ac" + "0063" + "03" +
           text_hex("ord") + "51" + "0a" + text_hex("text/plain") + "00" + "02" + text_hex("hi") +
           "68";
}

}  // namespace vn::test
