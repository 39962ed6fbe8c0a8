// The window slots and vn_dm_wnd.txt: the clamp onto the work area, the line
// rules, capture and placement of windows through the placement hooks, and
// what the shutdown capture keeps for the next start.
#include <gtest/gtest.h>

#include <QMap>
#include <QObject>

#include <memory>
#include <vector>

#include "gui/dialogs/tool_windows.h"
#include "gui/shell/frame_state.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/userinfo_file_rules.h"
#include "gui/shell/window_layout.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

// A 1920 x 1040 work area (a 40-pixel panel at the bottom).
const QRect kWorkArea(0, 0, 1920, 1040);

// Replaces the window system with a table of rectangles. Plain QObjects serve as windows, since
// the layout code gets at their geometry through the hooks: outer_rect reads rects_, and place
// writes to it and logs the call in placed_. Tests move a "window" by changing its entry in
// rects_.
class WindowLayoutTest : public ::testing::Test {
  protected:
    // The reset comes before the hooks are set. A test that resets again midway has to set the
    // hooks it needs anew.
    void SetUp() override {
        test::reset_gui_core();
        WindowPlacementHooks& hooks = window_placement_hooks();
        hooks.work_area = [](QPoint) { return kWorkArea; };
        // Read at the time of the call, so a test can change the member after SetUp.
        hooks.positions_honoured = [this] { return positions_honoured_; };
        // A window without an entry has no rectangle, which is different from an empty one.
        hooks.outer_rect = [this](QObject* w) -> std::optional<QRect> {
            if (!rects_.contains(w))
                return std::nullopt;
            return rects_.value(w);
        };
        hooks.place = [this](QObject* w, const QRect& r, bool move) {
            placed_.push_back({w, r, move});
            // Without a move the window keeps its top left corner and takes just the new size, as
            // on a system that refuses positions.
            rects_[w] = move ? r : QRect(rects_.value(w).topLeft(), r.size());
        };
        hooks.main_placement = [this]() -> std::optional<MainPlacement> { return main_; };
    }
    // The hooks hold a pointer to this fixture, which is destroyed right after, so the reset has
    // to run first.
    void TearDown() override { test::reset_gui_core(); }

    // The fixture owns the object until the test ends, so its address stays valid and unique as a
    // key of rects_, even after a test reports the window as destroyed.
    QObject* new_window(const QRect& rect) {
        windows_.push_back(std::make_unique<QObject>());
        rects_[windows_.back().get()] = rect;
        return windows_.back().get();
    }

    // One call of the place hook. With moved false, the position in rect was not applied.
    struct Placed {
        QObject* window;
        QRect rect;
        bool moved;
    };

    test::TempDataFolder data_;
    std::vector<std::unique_ptr<QObject>> windows_;
    QMap<QObject*, QRect> rects_;
    std::vector<Placed> placed_;
    // Empty means there is no main window to capture; a test sets it before the capture.
    std::optional<MainPlacement> main_;
    bool positions_honoured_ = true;
};

// Compares geometry alone; the valid and open flags and the key need checks of their own.
QRect rect_of(const WindowSlot& s) {
    return QRect(s.x, s.y, s.width, s.height);
}

TEST_F(WindowLayoutTest, TheClampKeepsAWindowReachableOnTheWorkArea) {
    // The size is raised to the minimum first. Then x is at most 1920 - 60 = 1860 and y lies
    // between 0 and 1040 - 40 = 1000. On the left at least 60 pixels must show: -500 + 400 = -100
    // is too little and moves x to 0, while -300 + 400 = 100 is left alone.
    const struct {
        QRect in;
        int min_w, min_h;
        QRect out;
    } cases[] = {
        {{100, 100, 100, 80}, 320, 240, {100, 100, 320, 240}},
        {{5000, 100, 400, 300}, 320, 240, {1860, 100, 400, 300}},
        {{100, 5000, 400, 300}, 320, 240, {100, 1000, 400, 300}},
        {{-500, 100, 400, 300}, 320, 240, {0, 100, 400, 300}},     // right edge left of 60
        {{-300, 100, 400, 300}, 320, 240, {-300, 100, 400, 300}},  // 100 pixels show
        {{100, -50, 400, 300}, 320, 240, {100, 0, 400, 300}},
        {{10, 10, 500, 400}, 800, 500, {10, 10, 800, 500}},
    };
    for (const auto& c : cases) {
        WindowSlot slot{c.in.x(), c.in.y(), c.in.width(), c.in.height(), true, false, {}};
        clamp_to_work_area(&slot, c.min_w, c.min_h);
        EXPECT_EQ(rect_of(slot), c.out) << c.in.x() << "," << c.in.y();
    }
    // Numbers near the limits of a hand-edited file.
    WindowSlot far{2147483600, -2147483600, 400, 300, true, false, {}};
    clamp_to_work_area(&far, 320, 240);
    EXPECT_EQ(rect_of(far), QRect(1860, 0, 400, 300));
    // An invalid slot holds no place, so it stays as it is: neither moved nor grown from 10 x 10.
    WindowSlot invalid{5000, 5000, 10, 10, false, false, {}};
    clamp_to_work_area(&invalid, 320, 240);
    EXPECT_EQ(rect_of(invalid), QRect(5000, 5000, 10, 10));
    // A null slot is accepted; the check is that the call returns.
    clamp_to_work_area(nullptr, 320, 240);
}

TEST_F(WindowLayoutTest, FileLinesAreReadByKindWithTheirNumbersAndKey) {
    WindowLayout layout;
    // A line is a kind word, four numbers, an optional fifth number and an optional key, divided
    // by blanks or tabs. A line that breaks the form is skipped and leaves its slot as it was,
    // without ending the reading.
    read_window_layout_text(
        "contacts 10 20 30\n"     // three numbers: ignored
        "threads 10 20 100 80\n"  // four: valid, closed, clamped
        "msg 5000 20 400 300 1\n"
        "thread 1 2 400 300 1 " +
            QByteArray(64, 'f') +
            "\n"
            "main 10 10 500 400 3\n"
            "dm 1 1 400 300 1 alice\n"
            "dm 2 2 400 300 0 bob\n"
            "Chlist 1 1 400 300 1\n"  // kind words are case-sensitive
            "chlist 1 1 x 300 1\n"    // a word where a number goes
            "chlist\t7  8\t400 300 1 extra words\r\n",
        layout);
    EXPECT_FALSE(layout.contacts.valid);
    EXPECT_TRUE(layout.threads.valid);
    EXPECT_FALSE(layout.threads.open);
    // Clamping happens while reading: 100 x 80 grows to 320 x 240, and in the next check x 5000
    // becomes 1860.
    EXPECT_EQ(rect_of(layout.threads), QRect(10, 20, 320, 240));
    EXPECT_EQ(rect_of(layout.msg), QRect(1860, 20, 400, 300));
    EXPECT_TRUE(layout.msg.open);
    EXPECT_EQ(layout.thread.key, QString(64, 'f'));
    // The main window has the larger minimum of 800 x 500, so 500 x 400 grows to that.
    EXPECT_EQ(rect_of(layout.main), QRect(10, 10, 800, 500));
    // On a "main" line the fifth number is the show state and not an open flag, so open stays
    // false even with a 3.
    EXPECT_EQ(layout.main_show_state, 3);
    EXPECT_FALSE(layout.main.open);
    // Every "dm" line joins the list in file order, closed ones too, while the single dm slot
    // holds one of them.
    ASSERT_EQ(layout.dm_list.size(), 2);
    EXPECT_EQ(layout.dm_list[0].key, QStringLiteral("alice"));
    EXPECT_EQ(layout.dm.key, QStringLiteral("bob"));  // the last "dm" line wins
    EXPECT_FALSE(layout.dm.open);
    // The two faulty lines before it carry x 1, so x 7 shows that the last line alone was taken,
    // tabs, double blanks and the carriage return included.
    EXPECT_EQ(rect_of(layout.chlist), QRect(7, 8, 400, 300));
    // A key is one word; what follows it on the line is ignored.
    EXPECT_EQ(layout.chlist.key, QStringLiteral("extra"));

    WindowLayout other;
    read_window_layout_text("main 10 10 900 600 2\nmain 10 10 900 600\n", other);
    // The later "main" line wins, and without a fifth number the state goes to 1 instead of
    // keeping the 2 of the line before.
    EXPECT_EQ(other.main_show_state, 1);
}

// A slot gets a line if it is valid, open or has a key. The slots are filled here in another order
// than the file's, so the expected text also proves the fixed order of the kinds.
TEST_F(WindowLayoutTest, TheFileKeepsOnlySlotsWorthKeepingInItsOrder) {
    WindowLayout layout;
    layout.dm = {1, 2, 400, 300, true, false, {}};
    layout.msg = {};                                 // nothing to keep
    layout.threads = {0, 0, 0, 0, false, true, {}};  // open only
    layout.contacts = {5, 6, 400, 300, true, true, {}};
    layout.chlist = {0, 0, 0, 0, false, false, "k"};  // a key only
    layout.main = {10, 20, 1000, 700, true, false, {}};
    layout.main_show_state = 3;
    // Blanks, the tab, the no-break space and non-ASCII letters are taken out of the key, which
    // leaves "rid!". A blank kept in it would cut the key short when the file is read back.
    WindowSlot thread{3, 4, 500, 400, true, true, QStringLiteral("é r\tid\u00A0!")};
    EXPECT_EQ(window_layout_file_text(layout, {layout.dm}, thread),
              QByteArray("dm 1 2 400 300 0\n"
                         "thread 3 4 500 400 1 rid!\n"
                         "threads 0 0 0 0 1\n"
                         "contacts 5 6 400 300 1\n"
                         "chlist 0 0 0 0 0 k\n"
                         "main 10 20 1000 700 3\n"));
    // Nothing of this key survives, so the line must end right after the open flag, without a
    // trailing blank.
    thread.key = QStringLiteral("ééé");
    EXPECT_TRUE(window_layout_file_text(layout, {}, thread).contains("thread 3 4 500 400 1\n"));
}

TEST_F(WindowLayoutTest, AToolWindowGoesToItsSlotAndKeepsItCurrentUntilItCloses) {
    QObject* contacts = new_window(QRect(50, 60, 600, 500));
    place_tool_window(contacts, &layout_slot(SlotKind::Contacts), {});
    // No saved place: the window's own is taken, and it is open.
    EXPECT_EQ(rect_of(window_layout().contacts), QRect(50, 60, 600, 500));
    // The file is written as part of the placement, so the place is kept even if the program ends
    // without a regular shutdown.
    EXPECT_TRUE(data_.read("vn_dm_wnd.txt").contains("contacts 50 60 600 500 1\n"));

    // Stands for the user dragging and resizing the window; the new place reaches the slot through
    // the move-ended call.
    rects_[contacts] = QRect(70, 80, 640, 480);
    tool_window_move_ended(contacts, &layout_slot(SlotKind::Contacts));
    EXPECT_TRUE(data_.read("vn_dm_wnd.txt").contains("contacts 70 80 640 480 1\n"));
    // Closing clears the open flag and keeps the last place for the next contacts window.
    tool_window_destroyed(contacts, &layout_slot(SlotKind::Contacts));
    EXPECT_TRUE(data_.read("vn_dm_wnd.txt").contains("contacts 70 80 640 480 0\n"));

    // The next start puts the next contacts window there, small sizes grown.
    window_layout().contacts = WindowSlot{};
    data_.write("vn_dm_wnd.txt", "contacts 3000 70 100 80 0\n");
    load_window_layout();
    QObject* again = new_window(QRect(0, 0, 10, 10));
    place_tool_window(again, &layout_slot(SlotKind::Contacts), {});
    // A single call in total also shows that the first placement, which had no saved place, left
    // its window where it was.
    ASSERT_EQ(placed_.size(), 1u);
    EXPECT_EQ(placed_[0].rect, QRect(1860, 70, 320, 240));
    EXPECT_TRUE(placed_[0].moved);
}

TEST_F(WindowLayoutTest, OnWaylandOnlyTheSizeIsRestored) {
    positions_honoured_ = false;
    data_.write("vn_dm_wnd.txt", "threads 300 200 500 400 1\n");
    load_window_layout();
    QObject* threads = new_window(QRect(0, 0, 320, 240));
    place_tool_window(threads, &layout_slot(SlotKind::Threads), {});
    ASSERT_EQ(placed_.size(), 1u);
    // The hook is still called, with move false, so the size of 500 x 400 is restored while the
    // corner stays at 0,0.
    EXPECT_FALSE(placed_[0].moved);
    EXPECT_EQ(rects_[threads], QRect(0, 0, 500, 400));
}

TEST_F(WindowLayoutTest, ClosingTheProgramKeepsEveryOpenWindowForTheNextStart) {
    // Three direct-message windows and the contacts window open at exit.
    std::vector<DmWindowRecord> dms(3);
    const char* peers[] = {"alice", "bob", "carol"};
    // The open list is given the address of each record. The vector has its full size from the
    // start, because growing it would move the records and leave those pointers dangling.
    for (int i = 0; i < 3; ++i) {
        dms[i].peer = QString::fromLatin1(peers[i]);
        // Position and width differ from window to window, so a line given to the wrong peer would
        // show.
        dms[i].window = new_window(QRect(100 * i, 50, 400 + i, 300));
        add_open_dm_window(&dms[i]);
    }
    QObject* contacts = new_window(QRect(10, 10, 500, 400));
    note_placed_window(SlotKind::Contacts, contacts);
    main_ = MainPlacement{QRect(20, 30, 1200, 800), false, true, true};  // minimized from maximized

    remember_open_windows();
    // Outside a shutdown, destroying a window writes its open flag as 0. With this flag set, the
    // calls below must leave the 1 in the file, or nothing would be reopened at the next start.
    EXPECT_TRUE(frame_state().shutting_down);
    // The windows are destroyed after the capture: the file stays as captured.
    tool_window_destroyed(contacts, &layout_slot(SlotKind::Contacts));
    for (DmWindowRecord& dm : dms) {
        remove_open_dm_window(&dm);
        tool_window_destroyed(dm.window, &layout_slot(SlotKind::Dm));
    }
    // The main line ends in 3, the maximized state: a window minimized from maximized comes back
    // maximized, not minimized.
    EXPECT_EQ(data_.read("vn_dm_wnd.txt"), QByteArray("dm 0 50 400 300 1 alice\n"
                                                      "dm 100 50 401 300 1 bob\n"
                                                      "dm 200 50 402 300 1 carol\n"
                                                      "contacts 10 10 500 400 1\n"
                                                      "main 20 30 1200 800 3\n"));

    // Plays the next program start: the state in memory is gone and the file is what carries over.
    // The work area hook is set again because loading clamps the slots.
    test::reset_gui_core();
    window_placement_hooks().work_area = [](QPoint) { return kWorkArea; };
    EXPECT_FALSE(gui_channel_state().dm_restore_pending);
    load_window_layout();
    EXPECT_TRUE(window_layout().contacts.open);
    EXPECT_TRUE(gui_channel_state().dm_restore_pending);
    ASSERT_EQ(saved_dm_placements().size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(saved_dm_placements()[i].peer, QString::fromLatin1(peers[i]));
        EXPECT_TRUE(saved_dm_placements()[i].open);
    }
    bool maximized = false;
    EXPECT_EQ(saved_main_rect(&maximized), QRect(20, 30, 1200, 800));
    EXPECT_TRUE(maximized);
    // A new window for bob goes to bob's place; a stranger's cascades.
    EXPECT_EQ(dm_window_start_rect(QStringLiteral("@Bob"), 0), QRect(100, 50, 401, 300));
    // Without a saved place the window starts from the last "dm" slot, carol's 200,50 with size
    // 402 x 300, and shifts by 32 pixels per step: 200 + 2 * 32 = 264 and 50 + 2 * 32 = 114.
    EXPECT_EQ(dm_window_start_rect(QStringLiteral("dave"), 2), QRect(264, 114, 402, 300));
}

// Direct-message windows of the last exit wait for their peers to be known
// as friends; a program closed before they come back keeps them in its file,
// beside the windows open now, until the contacts list ends the wait.
TEST_F(WindowLayoutTest, DirectMessageWindowsWaitingToComeBackStayInTheFile) {
    const QByteArray saved =
        "dm 10 20 400 300 1 bob\n"
        "dm 40 50 410 310 1 carol\n";
    const struct {
        const char* name;
        const char* open_peer;  // a window open now, or none
        bool wait_ended;        // the contacts list came and ended the wait
        // Waiting windows come first, then the open ones. A peer that is in both groups gets one
        // line, with the place of its open window. Once the wait has ended and no window is open,
        // just the slot of the last "dm" line read is written, which is carol's.
        QByteArray file;
    } cases[] = {
        {"closed at once", nullptr, false, saved},
        {"another window open", "dave", false,
         "dm 10 20 400 300 1 bob\n"
         "dm 40 50 410 310 1 carol\n"
         "dm 500 60 420 320 1 dave\n"},
        {"one of them back", "carol", false,
         "dm 10 20 400 300 1 bob\n"
         "dm 500 60 420 320 1 carol\n"},
        {"the wait ended", nullptr, true, "dm 40 50 410 310 1 carol\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty state, so that open windows and saved places of the case
        // before can't leak into it.
        test::reset_gui_core();
        window_placement_hooks().work_area = [](QPoint) { return kWorkArea; };
        window_placement_hooks().outer_rect = [this](QObject* w) -> std::optional<QRect> {
            return rects_.contains(w) ? std::optional<QRect>(rects_.value(w)) : std::nullopt;
        };
        data_.write("vn_dm_wnd.txt", saved);
        load_window_layout();
        ASSERT_TRUE(gui_channel_state().dm_restore_pending);
        // Loading the open "dm" lines starts the wait; clearing the flag by hand stands for the
        // contacts list ending it.
        gui_channel_state().dm_restore_pending = !c.wait_ended;
        DmWindowRecord record;
        if (c.open_peer != nullptr) {
            record.peer = QString::fromLatin1(c.open_peer);
            record.window = new_window(QRect(500, 60, 420, 320));
            add_open_dm_window(&record);
        }
        remember_open_windows();
        EXPECT_EQ(data_.read("vn_dm_wnd.txt").toStdString(), c.file.toStdString());
        // The open list holds the address of a local record, so it has to be removed before the
        // record goes out of scope at the end of the pass.
        if (c.open_peer != nullptr)
            remove_open_dm_window(&record);
    }
}

TEST_F(WindowLayoutTest, AThreadWaitingToReopenIsKeptOpenWithItsRoot) {
    const QString root(64, QLatin1Char('c'));
    data_.write("vn_dm_wnd.txt", ("thread 10 10 400 300 1 " + root + "\n").toLatin1());
    load_window_layout();
    EXPECT_TRUE(pending_thread_reopen().pending);
    EXPECT_EQ(pending_thread_reopen().root_id, root);
    // The slot in memory now says closed, yet the saved line must still say 1 and carry the root
    // while the reopening is pending. Otherwise a save made before the thread is back would lose
    // it.
    window_layout().thread.open = false;
    save_window_layout();
    EXPECT_TRUE(
        data_.read("vn_dm_wnd.txt").contains(("thread 10 10 400 300 1 " + root).toLatin1()));
    // A thread window that is not remembered at all writes no line.
    test::reset_gui_core();
    save_window_layout();
    // Saving replaces the whole file, so with no slot worth keeping the old thread line disappears
    // and the file is empty.
    EXPECT_EQ(data_.read("vn_dm_wnd.txt"), QByteArray());
}

TEST_F(WindowLayoutTest, TheMainPlacementNeedsAUsableSize) {
    // A width of 399 is too small to be taken for a real placement; the capture leaves the slot
    // invalid.
    main_ = MainPlacement{QRect(10, 10, 399, 800), false, false, false};
    capture_main_placement();
    EXPECT_FALSE(window_layout().main.valid);
    // 500 x 400 is accepted and then grown to the minimum of 800 x 500, so the size needed for a
    // capture is smaller than the size that is stored.
    main_ = MainPlacement{QRect(10, 10, 500, 400), true, false, false};
    capture_main_placement();
    EXPECT_TRUE(window_layout().main.valid);
    EXPECT_EQ(rect_of(window_layout().main), QRect(10, 10, 800, 500));
    EXPECT_EQ(window_layout().main_show_state, 3);
    // Minimized, but not from maximized, so the state saved is 1, the normal one.
    main_ = MainPlacement{QRect(10, 10, 900, 600), false, true, false};
    capture_main_placement();
    EXPECT_EQ(window_layout().main_show_state, 1);
}

}  // namespace
}  // namespace vn
