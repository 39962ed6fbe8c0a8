// Which handles are the user's own: the current handle, the identity key's
// aliases and a configured own-handle partner.
#include "node/paymail/own_handle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "node/core/settings.h"
#include "node/core/text_helpers.h"

namespace vn {
namespace {

TEST(OwnHandle, OwnHandles) {
    std::string error;
    ASSERT_TRUE(apply_settings_json(R"({"own_handle_pairs": [["Velko", "velkonode"]]})", error))
        << error;
    const std::vector<std::string> aliases = {"AltName"};
    struct Case {
        const char* handle;
        const char* mine;
        bool own;
    };
    const Case cases[] = {
        {"@Carol", "carol", true},                        // the current handle itself
        {"altname", "carol", true},                       // an alias registered to the identity key
        {"velkonode", "velko", true},                     // the partner of the current handle
        {"@VELKO", " velkonode", true},                   // either order, any case
        {"velkonode", "carol", false},                    // a pair counts only for its partner
        {"velko", "", false},           {"", "", false},  // no handle is never own
        {"dave", "carol", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_own_handle_given(c.handle, c.mine, aliases), c.own)
            << c.handle << " / " << c.mine;
    }
    testing::reset_settings_for_tests();
    EXPECT_FALSE(is_own_handle(""));
}

}  // namespace
}  // namespace vn
