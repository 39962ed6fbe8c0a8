// The main window's header band on the animation tick, with the scripted VNS
// behind it: a step of the rain repaints the columns that moved within the
// band and no control on it, the font controls hide what moves beneath them,
// and a window nobody sees repaints nothing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPaintEvent>
#include <QTest>

#include <memory>
#include <vector>

#include "gui/shell/chat_log_widget.h"
#include "gui/shell/frame_state.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/main_layout.h"
#include "gui/shell/main_window.h"
#include "gui/shell/ui_settings.h"
#include "gui/views/backdrop_scenes.h"
#include "gui/views/header_band.h"
#include "gui/views/look.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

using test::tagged;

constexpr int kBandControlIds[] = {kFontSmallerId, kFontSizeId, kFontLargerId};

// The paint events a widget receives and the area they cover.
class PaintedArea : public QObject {
  public:
    using QObject::QObject;
    int paints = 0;
    QRegion area;

  protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
            area += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

std::string band_transcript() {
    return (tagged("[VN-PROFILE]", {"", "lobby", "alice", "", "1"}) + QLatin1Char('\n') +
            tagged("[VN-BALANCE]", {"250000"}) + QLatin1Char('\n'))
        .toStdString();
}

// Every column of the rain with its head on one row, lit down to the top.
void set_rain_head_row(float head) {
    for (RainColumn& c : backdrop_scenes().rain) {
        c.head = head;
        c.length = 12;
    }
}

class HeaderBandWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::reset_gui_core();
        saved_rain_ = backdrop_scenes().rain;
        frame_state().node_folder = fake_.folder();
        window_ = std::make_unique<MainWindow>();
        window_->resize(1000, 700);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        ASSERT_TRUE(test::wait_until([] { return gui_channel_state().balance == 250000; }));
        // The matrix rain alone moves: no loading bar, the first theme.
        loading_bar().visible = false;
        ui_settings().theme = 0;
        set_backdrop_rain_mode(1);
        window_->update();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        ASSERT_GT(backdrop_scenes().rain_columns, 40);
    }
    void TearDown() override {
        window_->close();
        window_.reset();
        backdrop_scenes().rain = saved_rain_;
        test::reset_gui_core();
    }

    // Ticks as the window's timer runs them, each followed by its paint.
    static void run_ticks(int ticks) {
        for (int i = 0; i < ticks; ++i) {
            backdrop_tick();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        }
    }

    test::FakeNodeFolder fake_{band_transcript()};
    std::unique_ptr<MainWindow> window_;
    std::vector<RainColumn> saved_rain_;
};

TEST_F(HeaderBandWindowTest, TheTickRepaintsTheMovedRainAndNoControl) {
    PaintedArea window_paints;
    window_->installEventFilter(&window_paints);
    std::vector<std::unique_ptr<PaintedArea>> control_paints;
    std::vector<QWidget*> controls;
    for (int id : kBandControlIds)
        controls.push_back(window_->control(id));
    controls.push_back(window_->chat_log());
    for (QWidget* control : controls) {
        ASSERT_TRUE(control->isVisible());
        control_paints.push_back(std::make_unique<PaintedArea>());
        control->installEventFilter(control_paints.back().get());
    }
    run_ticks(25);

    ASSERT_GT(window_paints.paints, 0);
    QRegion allowed = header_dirty_rect(window_->width(), window_->chat_log()->y());
    for (QWidget* control : controls)
        allowed -= control->geometry();
    const QRect outside = (window_paints.area - allowed).boundingRect();
    EXPECT_TRUE(outside.isEmpty()) << "painted at " << outside.x() << "," << outside.y() << " "
                                   << outside.width() << "x" << outside.height();
    for (std::size_t i = 0; i < controls.size(); ++i)
        EXPECT_EQ(control_paints[i]->paints, 0) << controls[i]->metaObject()->className();
}

TEST_F(HeaderBandWindowTest, TheFontControlsHideWhatMovesBeneathThem) {
    // The whole rain lit on the band's rows, then none of it: the band
    // changes, the controls' pixels do not.
    set_rain_head_row(4.5f);
    const QImage lit = window_->grab().toImage();
    set_rain_head_row(-20.0f);
    const QImage dark = window_->grab().toImage();
    const qreal ratio = lit.devicePixelRatio();
    const auto scaled = [ratio](const QRect& r) {
        return QRect((r.topLeft() * ratio), r.size() * ratio);
    };
    EXPECT_NE(lit.copy(scaled(QRect(400, 0, 160, 90))), dark.copy(scaled(QRect(400, 0, 160, 90))));
    for (int id : kBandControlIds) {
        const QRect r = scaled(window_->control(id)->geometry());
        EXPECT_EQ(lit.copy(r), dark.copy(r)) << id;
    }
}

TEST_F(HeaderBandWindowTest, AWindowNobodySeesRepaintsNothingOnTheTick) {
    const struct {
        const char* name;
        void (QWidget::*hide)();
    } cases[] = {{"minimised", &QWidget::showMinimized}, {"hidden", &QWidget::hide}};
    for (const auto& c : cases) {
        (window_.get()->*c.hide)();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        // The window, and the side bar that repaints its own stars while the
        // side page is not ready.
        PaintedArea paints;
        QWidget* side_bar = window_->control(kSidePanelId);
        window_->installEventFilter(&paints);
        side_bar->installEventFilter(&paints);
        run_ticks(12);
        EXPECT_EQ(paints.paints, 0) << c.name;
        window_->removeEventFilter(&paints);
        side_bar->removeEventFilter(&paints);
        window_->showNormal();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get())) << c.name;
    }
}

// A node that has not said how far it has come (here one that says nothing
// at all): the band shows the loading bar at 0 from the start, on every tick,
// where the logo would otherwise be.
TEST(HeaderBandStartTest, TheBandShowsTheEmptyLoadingBarUntilTheNodeReports) {
    test::reset_gui_core();
    test::FakeNodeFolder silent{""};
    frame_state().node_folder = silent.folder();
    auto window = std::make_unique<MainWindow>();
    window->resize(1000, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    for (int i = 0; i < 12; ++i)
        backdrop_tick();
    const QImage band = window->grab(QRect(0, 0, window->width(), kHeaderBandHeight)).toImage();
    const qreal ratio = band.devicePixelRatio();
    const int cx = header_centre_x(window->width());
    // Both ends of the bar's empty capsule, where the logo has no such colour.
    for (int x : {cx - 100, cx + 100})
        EXPECT_EQ(band.pixelColor(QPoint(x, 61) * ratio), QColor(0x06, 0x0A, 0x0E)) << x;
    EXPECT_TRUE(loading_bar().visible);
    EXPECT_EQ(loading_bar().shown, 0.0);
    window->close();
    window.reset();
    test::reset_gui_core();
}

}  // namespace
}  // namespace vn
