// The loading bar and the lookup setting follow the node's tags.
#include <gtest/gtest.h>

#include "gui/shell/gui_text.h"
#include "gui/shell/tag_handlers.h"
#include "gui/shell/ui_settings.h"
#include "gui/views/look.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

using test::US;

// Hands tagged lines straight to the load and lookup handlers and reads the outcome from the
// loading bar and settings, which are shared state. A handler's return value tells whether it
// claimed the line. Since that state outlives a test, the GUI core is reset before each one.
class ProgressTagsTest : public ::testing::Test {
  protected:
    void SetUp() override { test::reset_gui_core(); }
};

TEST_F(ProgressTagsTest, LoadProgressSetsTheBarsTarget) {
    struct Case {
        QString value;
        int target;
        bool visible;  // a hidden bar is shown only below 100
    } cases[] = {
        {QStringLiteral("40"), 40, true},   {QStringLiteral("250"), 100, false},
        {QStringLiteral(" 12 "), 12, true}, {QStringLiteral("-5"), 0, true},
        {QStringLiteral("abc"), 0, true},   {QStringLiteral("100"), 100, false},
    };
    for (const Case& c : cases) {
        loading_bar() = LoadingBar{};
        loading_bar().visible = false;  // the bar had gone after an earlier 100
        EXPECT_TRUE(on_tag_load(QStringLiteral("[VN-LOAD]") + US + c.value));
        EXPECT_EQ(loading_bar().target, c.target) << c.value.toStdString();
        EXPECT_EQ(loading_bar().visible, c.visible) << c.value.toStdString();
    }
    // A tag that only begins like the real one must be refused, so matching on a bare prefix would
    // fail here.
    EXPECT_FALSE(on_tag_load(QStringLiteral("[VN-LOADX]")));
}

TEST_F(ProgressTagsTest, TheBarReachesAHundredAndHidesAfterFiveTicks) {
    on_tag_load(QStringLiteral("[VN-LOAD]") + US + QStringLiteral("22"));
    on_tag_load(QStringLiteral("[VN-LOAD]") + US + QStringLiteral("100"));
    int ticks = 0;
    // The limit of 1000 ends the loop when the bar never hides, so the test fails instead of
    // hanging.
    while (loading_bar().visible && ticks < 1000) {
        backdrop_tick();
        ++ticks;
    }
    EXPECT_FALSE(loading_bar().visible);
    EXPECT_EQ(loading_bar().shown, 100.0);
    // The shown value has to climb to 100 before the hiding delay runs out, so the total exceeds
    // five ticks.
    EXPECT_GT(ticks, 5);
}

TEST_F(ProgressTagsTest, LookupStateFollowsTheNode) {
    ui_settings().lookup = true;
    EXPECT_TRUE(on_tag_lookup(QStringLiteral("[VN-LOOKUP]") + US + QStringLiteral("off")));
    EXPECT_FALSE(ui_settings().lookup);
    EXPECT_TRUE(on_tag_lookup(QStringLiteral("[VN-LOOKUP]") + US + QStringLiteral("ON")));
    EXPECT_TRUE(ui_settings().lookup);
}

}  // namespace
}  // namespace vn
