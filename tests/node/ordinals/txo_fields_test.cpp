// Origins and inscription tests of ordinals-index txos, from a table of the
// shapes the index returns.
#include "node/ordinals/txo_fields.h"

#include <gtest/gtest.h>

#include "support/test_files.h"

namespace vn {
namespace {

TEST(TxoFields, OriginAndInscriptionOfEveryShape) {
    const nlohmann::json cases = test::read_test_json("ordinals/txo_cases.json")["cases"];
    ASSERT_FALSE(cases.empty());
    for (const nlohmann::json& c : cases) {
        SCOPED_TRACE(c["name"].get<std::string>());
        EXPECT_EQ(txo_origin(c["txo"]), c["origin"].get<std::string>());
        EXPECT_EQ(txo_is_inscribed(c["txo"]), c["inscribed"].get<bool>());
    }
}

}  // namespace
}  // namespace vn
