// Hex test inputs: decoding that fails the calling test on a typo in a vector.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "node/core/hash_hex.h"

namespace vn::test {

inline Bytes hex(const std::string& text) {
    Bytes out;
    EXPECT_TRUE(hex_to_bytes(text, out)) << text;
    return out;
}

}  // namespace vn::test
