// The remembered tool windows offscreen: a window has its saved place and
// size before the window system is asked to create it (given later, an X
// window manager takes the corner for the client area's and the window
// creeps up by a title bar at each opening), and a direct-message window
// whose move ends makes its peer the key of the direct-message slot.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>

#include <memory>

#include "gui/dialogs/conversation_widgets.h"
#include "gui/dialogs/placed_tool_window.h"
#include "gui/dialogs/tool_windows.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/window_layout.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

// Notes a widget's place and size when its native window is made.
class CreationWatch : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* w = qobject_cast<QWidget*>(watched);
        if (w != nullptr && event->type() == QEvent::WinIdChange && !created)
            created = QRect(w->pos(), w->size());
        return QObject::eventFilter(watched, event);
    }
    std::optional<QRect> created;
};

class ToolWindowPlacementTest : public test::NodeBackedTest {
  protected:
    void SetUp() override {
        NodeBackedTest::SetUp();
        install_widget_placement_hooks();
        install_conversation_window_widgets();
    }

    void TearDown() override {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName().startsWith(QLatin1String("VN")))
                delete w;
        }
        NodeBackedTest::TearDown();
    }

    test::TempDataFolder data_;
};

TEST_F(ToolWindowPlacementTest, AWindowHasItsSavedPlaceBeforeItsNativeWindowIsMade) {
    const struct {
        const char* window_class;
        SlotKind slot;
        QString key;
    } cases[] = {
        {"VNContacts", SlotKind::Contacts, {}},
        {"VNThreads", SlotKind::Threads, {}},
        {"VNMessages", SlotKind::Msg, {}},
        {"VNChannelList", SlotKind::ChannelList, {}},
        {"VNThread", SlotKind::Thread, QString(64, QLatin1Char('a'))},
        {"VNDirectMessage", SlotKind::Dm, QStringLiteral("bob")},
    };
    const QRect saved(177, 125, 410, 430);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window_class);
        layout_slot(c.slot) =
            WindowSlot{saved.x(), saved.y(), saved.width(), saved.height(), true, false, {}};
        PlacedToolWindow window(QString::fromLatin1(c.window_class), c.slot, c.key);
        // Where its opener first puts it, as the real windows do.
        window.move(80, 80);
        window.resize(540, 520);
        CreationWatch watch;
        window.installEventFilter(&watch);
        window.show();
        ASSERT_TRUE(watch.created.has_value());
        EXPECT_EQ(*watch.created, saved);
        EXPECT_EQ(window.frameGeometry().topLeft(), saved.topLeft());
        EXPECT_TRUE(layout_slot(c.slot).open);
        window.removeEventFilter(&watch);
    }
}

// The slot's key names the direct-message window that was last placed, moved
// or closed: the next start opens a new one where that one was.
TEST_F(ToolWindowPlacementTest, ADirectMessageWindowsMoveMakesItsPeerTheSlotsKey) {
    GuiChannelState& s = gui_channel_state();
    s.own_handle = QStringLiteral("alice");
    s.friends = {ContactEntry{QStringLiteral("bob"), {}},
                 ContactEntry{QStringLiteral("carol"), {}}};
    open_dm_window(QStringLiteral("bob"), false);
    open_dm_window(QStringLiteral("carol"), false);
    ASSERT_EQ(open_dm_windows().size(), 2);
    for (const char* peer : {"bob", "carol", "bob"}) {
        SCOPED_TRACE(peer);
        DmWindowRecord* record = nullptr;
        for (DmWindowRecord* r : open_dm_windows()) {
            if (r->peer == QLatin1String(peer))
                record = r;
        }
        ASSERT_NE(record, nullptr);
        auto* window = qobject_cast<QWidget*>(record->window);
        const QPoint to = window->pos() + QPoint(40, 30);
        window->move(to);
        const WindowSlot& slot = layout_slot(SlotKind::Dm);
        EXPECT_TRUE(test::wait_until([&] {
            return QPoint(slot.x, slot.y) == to && slot.key == QLatin1String(peer);
        })) << slot.x
            << "," << slot.y << " " << slot.key.toStdString();
    }
}

}  // namespace
}  // namespace vn
