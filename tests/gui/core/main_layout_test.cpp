// The main window's layout table at three client sizes, and its commands.
#include <gtest/gtest.h>

#include <memory>

#include "gui/shell/gui_channel_state.h"
#include "gui/shell/main_layout.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

// Compares the rectangles that layout_main gives chosen control ids with fixed tables, then feeds
// command ids to on_main_command and reads the outcome from the settings, the captured boxes and
// the lines sent to the node. The layout tests work on returned values alone and open no window.
// The command tests act on shared settings and channel state, so they set the channel, autopay and
// font size before the commands that depend on them.
TEST(MainLayoutTest, ChildrenGoWhereTheTableSaysAtThreeSizes) {
    struct Case {
        QSize client;
        QRect chat, input, send, admin, exit, version, side;
    } cases[] = {
        // A roomy window.
        {{1000, 700},
         {268, 96, 716, 524},
         {268, 636, 612, 48},
         {888, 636, 96, 48},
         {9, 497, 234, 46},
         {9, 609, 234, 46},
         {9, 663, 234, 26},
         {0, 0, 252, 700}},
        // Narrower than 389: the chat keeps 104 and the input 80 pixels.
        {{380, 600},
         {268, 96, 104, 424},
         {268, 536, 80, 48},
         {356, 536, 96, 48},
         {9, 397, 234, 46},
         {9, 509, 234, 46},
         {9, 563, 234, 26},
         {0, 0, 252, 600}},
        // Very low: the chat keeps 80 pixels of height.
        {{1404, 200},
         {268, 96, 1120, 80},
         {268, 136, 1016, 48},
         {1292, 136, 96, 48},
         {9, -3, 234, 46},
         {9, 109, 234, 46},
         {9, 163, 234, 26},
         {0, 0, 252, 200}},
    };
    for (const Case& c : cases) {
        // Widths come from the client's width: 1000 - 284 = 716 for the chat and 1000 - 388 = 612
        // for the input. At 380 the same sums give 96 and -8, so the minimums 104 and 80 take
        // over. The send button follows the input, 268 + 80 + 8 = 356, and its right end at 452
        // then lies outside the client.
        const auto layout = layout_main(c.client);
        const std::string size =
            std::to_string(c.client.width()) + "x" + std::to_string(c.client.height());
        EXPECT_EQ(placed(layout, kChatLogId), c.chat) << size;
        EXPECT_EQ(placed(layout, kMessageInputId), c.input) << size;
        EXPECT_EQ(placed(layout, kSendButtonId), c.send) << size;
        // The admin button, exit button and version label hang at fixed distances from the bottom
        // edge, with no lower limit. The admin button sits at height - 203: 497 for 700, but -3
        // for 200.
        EXPECT_EQ(placed(layout, kAdminMenuButtonId), c.admin) << size;
        EXPECT_EQ(placed(layout, kExitButtonId), c.exit) << size;
        EXPECT_EQ(placed(layout, kVersionLabelId), c.version) << size;
        EXPECT_EQ(placed(layout, kSidePanelId), c.side) << size;
        // The side bar's fixed controls never move.
        EXPECT_EQ(placed(layout, kSettingsButtonId), QRect(211, 9, 32, 32));
        EXPECT_EQ(placed(layout, kDarkModeButtonId), QRect(173, 9, 32, 32));
        EXPECT_EQ(placed(layout, kChannelNameId), QRect(9, 29, 156, 28));
        EXPECT_EQ(placed(layout, kBalanceValueId), QRect(9, 83, 156, 24));
        EXPECT_EQ(placed(layout, kFontSizeId), QRect(298, 35, 32, 26));
        EXPECT_EQ(layout.front().first, kSidePanelId);  // at the bottom of the Z order
    }
}

TEST(MainLayoutTest, NavigationButtonsStackBelowTheSpendingButton) {
    // Rows are 56 apart, 46 of button and 10 of gap. The spending button holds 123, which puts the
    // first navigation button at 179; without it the whole stack moves up one row.
    const int with[] = {179, 235, 291, 347, 403};
    const int without[] = {123, 179, 235, 291, 347};
    const auto layout = layout_main({1000, 700}, true);
    const auto bare = layout_main({1000, 700}, false);
    EXPECT_EQ(placed(layout, kSpendingButtonId), QRect(9, 123, 234, 46));
    EXPECT_TRUE(placed(bare, kSpendingButtonId).isNull());
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(placed(layout, kNavigationButtons[i]), QRect(9, with[i], 234, 46)) << i;
        EXPECT_EQ(placed(bare, kNavigationButtons[i]), QRect(9, without[i], 234, 46)) << i;
    }
}

class MainCommandTest : public test::NodeBackedTest {
  protected:
    void SetUp() override {
        test::NodeBackedTest::SetUp();
        gui_hooks().show_warning_box = [this](QObject*, const QString&, const QString& text) {
            boxes_.append(text);
        };
        // Both kinds of box land in one list and titles are dropped, so a test sees the text and
        // order but not which kind was shown.
        gui_hooks().show_info_box = gui_hooks().show_warning_box;
    }
    QStringList boxes_;
};

TEST_F(MainCommandTest, ClaimAdminNeedsANamedChannelAndAutoPay) {
    ui_settings().autopay = true;
    // This channel name counts as not having joined one. Autopay is already on, so the channel
    // alone causes the refusal.
    gui_channel_state().current_channel = QStringLiteral("channel ban");
    on_main_command(kClaimAdminCommandId);
    EXPECT_EQ(boxes_, QStringList{ui_text("join_first")});
    gui_channel_state().current_channel = QStringLiteral("lobby");
    ui_settings().autopay = false;
    on_main_command(kClaimAdminCommandId);
    EXPECT_EQ(boxes_.last(), ui_text("vns_autopay_settings"));
    // Checked after both refusals, so neither may have sent the claim.
    EXPECT_TRUE(sent_lines().isEmpty());
    ui_settings().autopay = true;
    on_main_command(kClaimAdminCommandId);
    EXPECT_EQ(sent_lines(), QStringList{QStringLiteral("claim channel admin")});
}

TEST_F(MainCommandTest, FontSizeStaysWithin11And24) {
    ui_settings().font_px = 12;
    for (int i = 0; i < 3; ++i)
        on_main_command(kFontSmallerId);
    EXPECT_EQ(ui_settings().font_px, 11);
    // Even at one pixel a press, 13 presses lead from 11 to 24; the rest push against the upper
    // limit.
    for (int i = 0; i < 20; ++i)
        on_main_command(kFontLargerId);
    EXPECT_EQ(ui_settings().font_px, 24);
    // Nothing here sets dark beforehand, so the result relies on its starting value.
    on_main_command(kDarkModeButtonId);
    EXPECT_FALSE(ui_settings().dark);
    on_main_command(9999);  // unknown ids do nothing
    EXPECT_TRUE(boxes_.isEmpty());
}

}  // namespace
}  // namespace vn
