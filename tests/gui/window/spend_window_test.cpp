// The spending window's choices offscreen: a chart style or a range chosen
// with its button or chooser redraws the charts and is still the choice
// when the settings are read again at the next start.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <vector>

#include "gui/dialogs/button_painters.h"
#include "gui/dialogs/list_tool_window.h"
#include "gui/dialogs/list_window_hooks.h"
#include "gui/dialogs/tool_windows.h"
#include "gui/shell/main_layout.h"
#include "gui/shell/ui_settings.h"
#include "tests/gui/support/gui_test_support.h"
#include "tests/gui/window/settings_reread.h"

namespace vn {
namespace {

class SpendWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::reset_gui_core();
        install_list_window_hooks();
        // Each redraw of the spending views is counted on its way through.
        const std::function<void()> redraw = spend_view_hooks().refresh_spend_views;
        spend_view_hooks().refresh_spend_views = [this, redraw] {
            ++redraws_;
            redraw();
        };
    }
    void TearDown() override {
        destroy_list_windows();
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        test::reset_gui_core();
    }

    test::TempDataFolder data_;
    int redraws_ = 0;
};

TEST_F(SpendWindowTest, AChosenStyleOrRangeRedrawsTheChartsAndIsKept) {
    ui_settings().spend_style = 0;
    ui_settings().spend_range = 1;
    open_command_window(kSpendingButtonId);
    QWidget* w = open_list_window(ListWindowKind::Spend);
    ASSERT_NE(w, nullptr);
    w->show();
    auto* range = w->findChild<QComboBox*>(QStringLiteral("327"));
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->currentIndex(), 1);

    for (const int style : {kSpendLineStyleId, kSpendChartStyleId, kSpendLineStyleId}) {
        SCOPED_TRACE(style);
        const int before = redraws_;
        auto* button = w->findChild<QPushButton*>(QString::number(style));
        ASSERT_NE(button, nullptr);
        button->click();
        const int chosen = style == kSpendLineStyleId ? 1 : 0;
        EXPECT_EQ(ui_settings().spend_style, chosen);
        EXPECT_GT(redraws_, before);
        EXPECT_EQ(test::settings_read_again().spend_style, chosen);
    }

    // The chooser walked down to "all time" and back up, from the keyboard.
    range->setFocus();
    struct Step {
        Qt::Key key;
        int range;
    };
    const std::vector<Step> steps = {{Qt::Key_Down, 2}, {Qt::Key_Down, 3}, {Qt::Key_Down, 4},
                                     {Qt::Key_Up, 3},   {Qt::Key_Up, 2},   {Qt::Key_Up, 1},
                                     {Qt::Key_Up, 0}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.range);
        const int before = redraws_;
        QTest::keyClick(range, step.key);
        EXPECT_EQ(range->currentIndex(), step.range);
        EXPECT_EQ(ui_settings().spend_range, step.range);
        EXPECT_GT(redraws_, before);
        EXPECT_EQ(test::settings_read_again().spend_range, step.range);
    }
    // The style chosen last stays through the range changes.
    EXPECT_EQ(test::settings_read_again().spend_style, 1);
}

}  // namespace
}  // namespace vn
