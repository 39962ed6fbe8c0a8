// The list and menu windows offscreen over a recording node link: each
// window's buttons send exactly their command lines (prompts, menus, file
// picks and question boxes answered by the test), and the lists fill from
// the node's tagged lines and follow new ones.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <vector>

#include "gui/dialogs/button_painters.h"
#include "gui/dialogs/conversation_hooks.h"
#include "gui/dialogs/conversation_widgets.h"
#include "gui/dialogs/dialog_rules.h"
#include "gui/dialogs/labelled_widget.h"
#include "gui/dialogs/list_present_dots.h"
#include "gui/dialogs/list_row_delegate.h"
#include "gui/dialogs/list_tool_window.h"
#include "gui/dialogs/list_window_hooks.h"
#include "gui/dialogs/readme_pages.h"
#include "gui/dialogs/theme_menu.h"
#include "gui/dialogs/tool_list_box.h"
#include "gui/dialogs/tool_windows.h"
#include "gui/shell/frame_state.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_clock.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/list_files.h"
#include "gui/shell/main_layout.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/cursor_files.h"
#include "gui/views/html_view.h"
#include "gui/views/look.h"
#include "gui/views/spend_log.h"
#include "gui/webview/theme_apply.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

using test::tagged;

// Fixture that records what the list windows ask and send. SetUp replaces the prompt, menu, file
// pick and box hooks with functions that note each request in a member list and answer from
// members the test fills beforehand. A test opens a window by its command, clicks buttons by id or
// feeds node lines, then compares those lists and new_lines(), which hands over the lines sent
// since it was last called. googletest builds a new fixture for each test, so the recorders start
// empty every time.
class ListWindowsTest : public test::NodeBackedTest {
  protected:
    void SetUp() override {
        test::NodeBackedTest::SetUp();
        // Must come before the assignments below: it installs the program's hooks, and would
        // otherwise overwrite the recorders.
        install_list_window_hooks();
        ListWindowHooks& hooks = list_window_hooks();
        // Answers are used up in order, one per prompt. With none left the prompt returns false,
        // as a cancelled one does, so a case with no answers also covers the cancel path. The
        // title is noted first, so cancelled prompts are counted in prompts_ too.
        hooks.prompt = [this](const PromptParams& r, QString* out) {
            prompts_.append(r.title);
            if (answers_.isEmpty())
                return false;
            *out = answers_.takeFirst();
            return true;
        };
        // Notes the texts of the offered items and returns menu_choice_ at once, so no menu ever
        // waits for a click. The owner is dropped here; the test of the list clicks sets its own
        // function to check it.
        hooks.show_menu = [this](const QList<ToolMenuItem>& items, QPoint, QObject*) {
            for (const ToolMenuItem& item : items)
                menu_items_.append(item.text);
            return menu_choice_;
        };
        // The kind of pick and the suggested name go into one string, such as "save garden.vnch".
        // An empty picked_path_, the default, acts as a cancelled pick.
        hooks.pick_file = [this](bool save, const QString& suggested) {
            picks_.append(QString::fromLatin1(save ? "save " : "open ") + suggested);
            return picked_path_;
        };
        // Keeps the text and the owner in two lists that grow together, so the same index in both
        // means the same box. The title is not kept.
        gui_hooks().show_warning_box = [this](QObject* owner, const QString&, const QString& text) {
            warnings_.append(text);
            box_owners_.append(owner);
        };
        // Takes the function as it stands now, so it has to follow the assignment above. From here
        // on warnings_ holds information boxes as well as warnings, in the order they were shown.
        gui_hooks().show_info_box = gui_hooks().show_warning_box;
        // Recorded like a plain warning but answered with yes, so the action behind it carries on:
        // a snapshot click leaves its warning in warnings_ and still goes on to the file pick.
        gui_hooks().confirm_warning = [this](QObject* owner, const QString&, const QString& text) {
            warnings_.append(text);
            box_owners_.append(owner);
            return true;
        };
        // Questions are answered with yes and leave no trace in the recorders, so a test cannot
        // see from warnings_ that one was asked.
        gui_hooks().show_question_box = [](QuestionBoxKind, const QString&, const QString&) {
            return true;
        };
        // Many expectations below rest on this channel and this handle: the suggested file name
        // garden.vnch, the "Garden" row marked as the current channel, and "@ALICE" being refused
        // as the user's own handle.
        test::join_as_paying_user(QStringLiteral("garden"), QStringLiteral("alice"));
    }

    // The windows go first, while the base fixture is still set up and the members that the hooks
    // write to still exist.
    void TearDown() override {
        close_all();
        test::NodeBackedTest::TearDown();
    }

    static void close_all() {
        destroy_list_windows();
        // Destroying may only post the deletion of a window, so settling here lets the next
        // open_list_window() see the true state.
        settle();
    }

    // Lets closed windows go.
    static void settle() {
        QApplication::processEvents();
        // processEvents() alone does not carry out deleteLater() when no event loop is running, as
        // in a test body. Sending the DeferredDelete events by hand, with nullptr for every
        // receiver, is what really removes the closed windows.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Works only on a window that is already open; it never opens one. Buttons are found by object
    // name, which is the control id in decimal, so 203 is looked up as "203". A failed ASSERT here
    // leaves this helper only and the calling test runs on, so callers check the outcome
    // themselves.
    static void click(ListWindowKind kind, int id) {
        QWidget* window = open_list_window(kind);
        ASSERT_NE(window, nullptr) << list_window_class(kind).toStdString();
        auto* button = window->findChild<QPushButton*>(QString::number(id));
        ASSERT_NE(button, nullptr) << id;
        button->click();
        // A click may close its own window or open another. Settling here means callers can ask
        // open_list_window() straight afterwards.
        settle();
    }

    // Gives nullptr both when the window is not open and when it has no list of that id. Callers
    // that go on to use the result assert on it first, unless the window is known to be open.
    static ToolListBox* list_of(ListWindowKind kind, int id) {
        QWidget* window = open_list_window(kind);
        return window != nullptr ? window->findChild<ToolListBox*>(QString::number(id)) : nullptr;
    }

    // An absent window and a list without rows both give an empty result, so a test that expects
    // no rows needs another check that the window is there.
    static QStringList rows(ListWindowKind kind, int id) {
        QStringList out;
        if (ToolListBox* box = list_of(kind, id)) {
            for (int i = 0; i < box->count(); ++i)
                out.append(box->item(i)->text());
        }
        return out;
    }

    // Passes each line on as if the node had just sent it. The lists are up to date when this
    // returns, so callers compare rows without settling. A block needs its begin and end lines
    // around the entries.
    static void feed(const QStringList& lines) {
        for (const QString& line : lines)
            relay_node_line(line);
    }

    // Constructed with the fixture, before SetUp runs, and destroyed after TearDown, so it
    // outlives the windows of the test.
    test::TempDataFolder data_;
    QStringList answers_;
    QStringList prompts_;
    QStringList menu_items_;
    QStringList picks_;
    // Texts of warnings, information boxes and confirmations together. It grows over a whole test
    // unless the test clears it, so one comparison at the end also shows that no other box
    // appeared.
    QStringList warnings_;
    QList<QObject*> box_owners_;  // the owner each box was shown with
    // The id that every shown menu reports as chosen. 0 matches no item and so stands for a menu
    // that was dismissed.
    int menu_choice_ = 0;
    QString picked_path_;
};

// Table test over the menu windows: each case opens the window by its main window command, clicks
// one button and compares the lines sent and whether the window closed. The boxes and file picks
// are compared once, after all cases.
TEST_F(ListWindowsTest, EachButtonSendsExactlyItsCommandLines) {
    struct Case {
        int command;
        ListWindowKind kind;
        int button;
        QStringList answers;
        // Everything sent from the opening of the window to the end of the click. Opening the
        // contacts window sends "list contacts" itself, which is why the line heads every contacts
        // case.
        QStringList sent;
        bool closes;
    };
    // Handles lose their leading marks and blanks: "@@bob" is sent as bob, "$erin" as erin, and "
    // @@ " leaves nothing, so a box appears and no line goes out. A fee of "2" is out of range and
    // is refused the same way, though the menu still closes. The recall button ids do not rise
    // with their amounts: 412 asks for 500 and 411 for 2000.
    const std::vector<Case> cases = {
        {kChannelsButtonId,
         ListWindowKind::ChannelMenu,
         203,
         {"lobby"},
         {"join channel", "lobby"},
         true},
        {kChannelsButtonId, ListWindowKind::ChannelMenu, 245, {}, {"users present"}, true},
        {kAdminMenuButtonId, ListWindowKind::AdminMenu, 205, {}, {"claim channel admin"}, true},
        {kAdminMenuButtonId,
         ListWindowKind::AdminMenu,
         212,
         {" 0.5\t"},
         {"set join fee  0.5\t"},  // sent as typed: the node reads it as the prompt did
         true},
        // Read as wcstod reads it, as VNS does: an exponent and a sign are fine.
        {kAdminMenuButtonId, ListWindowKind::AdminMenu, 212, {"1e-3"}, {"set join fee 1e-3"}, true},
        {kAdminMenuButtonId, ListWindowKind::AdminMenu, 212, {"+0.5"}, {"set join fee +0.5"}, true},
        {kAdminMenuButtonId, ListWindowKind::AdminMenu, 212, {"2"}, {}, true},
        {kAdminMenuButtonId, ListWindowKind::AdminMenu, 206, {"@@bob"}, {"ban bob"}, true},
        {kAdminMenuButtonId, ListWindowKind::AdminMenu, 206, {" @@ "}, {}, true},
        {kAdminMenuButtonId, ListWindowKind::AdminMenu, 214, {}, {"admin channels"}, true},
        {kAdminMenuButtonId, ListWindowKind::AdminMenu, 476, {}, {"list banned"}, true},
        {kRecallCommandId, ListWindowKind::Recall, 410, {}, {"recall 100"}, true},
        {kRecallCommandId, ListWindowKind::Recall, 412, {}, {"recall 500"}, true},
        {kRecallCommandId, ListWindowKind::Recall, 411, {}, {"recall 2000"}, true},
        {kRecallCommandId, ListWindowKind::Recall, 413, {}, {"recall all"}, true},
        {kRecallCommandId, ListWindowKind::Recall, 414, {}, {}, true},
        {kContactsButtonId,
         ListWindowKind::Contacts,
         432,
         {"@dave "},
         {"list contacts", "friend dave"},
         false},
        {kContactsButtonId,
         ListWindowKind::Contacts,
         434,
         {"$erin"},
         {"list contacts", "block erin"},
         false},
        {kContactsButtonId, ListWindowKind::Contacts, 433, {}, {"list contacts"}, false},
        {kUsersPresentCommandId,
         ListWindowKind::Present,
         323,
         {},
         {"users present", "users present"},
         false},
        {kSnapshotCommandId,
         ListWindowKind::Snapshot,
         461,
         {},
         {"export_channel \"/tmp/my \"odd\" dir/a b.vnch\""},
         true},
        {kSnapshotCommandId,
         ListWindowKind::Snapshot,
         462,
         {},
         {"import_channel \"/tmp/my \"odd\" dir/a b.vnch\""},
         true},
    };
    // The path holds blanks and quotes on purpose. The expected lines show that it is put between
    // one pair of quotes and that the quotes inside it go out unchanged.
    picked_path_ = QStringLiteral("/tmp/my \"odd\" dir/a b.vnch");
    for (const Case& c : cases) {
        // Replaces the whole list, so an answer that one case left unused cannot reach the prompt
        // of the next.
        answers_ = c.answers;
        open_command_window(c.command);
        settle();
        click(c.kind, c.button);
        // The only call of new_lines() in the loop, so it covers both the opening and the click,
        // and leaves nothing over for the next case.
        EXPECT_EQ(new_lines(), c.sent) << c.command << "/" << c.button;
        EXPECT_EQ(open_list_window(c.kind) == nullptr, c.closes) << c.command << "/" << c.button;
        close_all();
    }
    // Nothing clears warnings_ in the loop, so this lists the boxes of the whole table in case
    // order: the fee "2", the handle " @@ ", then the save and the load of a snapshot. Any further
    // box from another case would fail here.
    EXPECT_EQ(warnings_, (QStringList{ui_text("join_fee_range"), ui_text("enter_handle"),
                                      ui_text("snapshot_warn_dl"), ui_text("snapshot_warn_ul")}));
    // A save suggests the channel's name with the .vnch ending, while a load suggests nothing,
    // which leaves only "open " with its blank.
    EXPECT_EQ(picks_, (QStringList{"save garden.vnch", "open "}));
}

// A picked path with a line break cannot go on one command line: the user is
// told so by a box on the snapshot window, nothing is sent, and the window
// stays open for another pick, which then goes as picked.
TEST_F(ListWindowsTest, APickedPathWithALineBreakIsRefusedBeforeAnythingIsSent) {
    // The warning is the key of the text confirmed before the pick, and the word is the start of
    // the command line with its blank, ready for the quoted path to be appended.
    struct Case {
        int button;
        const char* warning;
        const char* word;
    };
    const std::vector<Case> cases = {{461, "snapshot_warn_dl", "export_channel "},
                                     {462, "snapshot_warn_ul", "import_channel "}};
    for (const Case& c : cases) {
        open_command_window(kSnapshotCommandId);
        settle();
        // Kept for the whole case, so that the checks below can tell that the very same window
        // stayed open rather than that a new one took its place.
        QWidget* window = open_list_window(ListWindowKind::Snapshot);
        ASSERT_NE(window, nullptr);
        // Line feed and carriage return are tried apart, since either of them alone would break
        // the command line.
        for (const char* bad : {"/tmp/two\nlines.vnch", "/tmp/cr\r.vnch"}) {
            // Each refused pick is compared with exactly two boxes, so those of the previous
            // attempt must go first.
            warnings_.clear();
            box_owners_.clear();
            picked_path_ = QString::fromLatin1(bad);
            click(ListWindowKind::Snapshot, c.button);
            EXPECT_TRUE(new_lines().isEmpty()) << c.button;
            EXPECT_EQ(warnings_,
                      (QStringList{ui_text(c.warning), ui_text("snapshot_path_line_break")}));
            // Two owners for two boxes: the confirmation before the pick and the refusal after it.
            // Both have to belong to the snapshot window.
            EXPECT_EQ(box_owners_, (QList<QObject*>{window, window})) << c.button;
            EXPECT_EQ(open_list_window(ListWindowKind::Snapshot), window) << c.button;
        }
        // A quote in the path is no reason for refusal. It is sent as it stands inside the outer
        // quotes, and the window, still open after both refusals, closes this time.
        picked_path_ = QStringLiteral("/tmp/a\"b.vnch");
        click(ListWindowKind::Snapshot, c.button);
        EXPECT_EQ(new_lines(), QStringList{QString::fromLatin1(c.word) + "\"/tmp/a\"b.vnch\""});
        EXPECT_EQ(open_list_window(ListWindowKind::Snapshot), nullptr);
        close_all();
    }
}

TEST_F(ListWindowsTest, TheLocksWindowComesFromTheAdminMenuAndSendsLockCommands) {
    // The accepted form is 64 hexadecimal digits, an underscore and a number, here 66 characters
    // in all.
    const QString token = QString(64, QLatin1Char('f')) + QStringLiteral("_1");
    open_command_window(kAdminMenuButtonId);
    click(ListWindowKind::AdminMenu, 497);
    EXPECT_EQ(open_list_window(ListWindowKind::AdminMenu), nullptr);
    ASSERT_NE(open_list_window(ListWindowKind::Locks), nullptr);
    // One answer for each of the two prompts below. The first is the full token with blanks around
    // it, which are dropped. The second keeps 65 of the 66 characters and so ends in the
    // underscore without a number, which is refused.
    answers_ = {QStringLiteral("  ") + token + QStringLiteral(" "), token.left(65)};
    click(ListWindowKind::Locks, 490);
    EXPECT_EQ(open_list_window(ListWindowKind::Locks), nullptr);
    // The first click closed the locks window, so the other two commands are called directly
    // instead of through buttons. Command 491 uses up the cut token and sends nothing; 492 sends
    // its line without a prompt, so prompts_ ends with two titles for three commands.
    menu_window_command(ListWindowKind::Locks, 491, nullptr);
    menu_window_command(ListWindowKind::Locks, 492, nullptr);
    EXPECT_EQ(new_lines(), (QStringList{"lock channel " + token, "remove lock"}));
    EXPECT_EQ(warnings_, QStringList{ui_text("lock_token_bad")});
    EXPECT_EQ(prompts_, (QStringList{ui_text("lock_channel"), ui_text("change_lock")}));

    // Without a channel nothing is asked and nothing sent.
    gui_channel_state().current_channel = QStringLiteral("(no channel)");
    menu_window_command(ListWindowKind::Locks, 492, nullptr);
    prompt_join_fee(nullptr);
    EXPECT_TRUE(new_lines().isEmpty());
    // Still the two titles from above: the missing channel is noticed before a prompt is shown,
    // not after an answer was given.
    EXPECT_EQ(prompts_.size(), 2);
}

TEST_F(ListWindowsTest, TheReportWindowSendsTheWholeTextOnOneLineOrRefusesIt) {
    open_command_window(kReadMeButtonId);
    click(ListWindowKind::ReadMe, 244);
    QWidget* report = open_list_window(ListWindowKind::Report);
    ASSERT_NE(report, nullptr);
    auto* edit = report->findChild<QPlainTextEdit*>(QStringLiteral("494"));
    ASSERT_NE(edit, nullptr);
    edit->setPlainText(QStringLiteral("first\nsecond\n\nthird\n"));
    click(ListWindowKind::Report, 495);
    const QString rs = QString(QChar(0x1e));
    // Each line break within the text becomes the character 0x1E, so the blank line shows as two
    // in a row, and the break at the very end is dropped. This keeps a report of several lines on
    // one command line.
    EXPECT_EQ(new_lines(), QStringList{"send report first" + rs + "second" + rs + rs + "third"});
    // Over 2000 bytes: refused whole, never cut.
    edit->setPlainText(QString(1000, QChar(0x20ac)));
    // The euro sign takes 3 bytes in UTF-8, so 1000 of them make 3000 bytes. The text is over the
    // limit although it has only 1000 characters, which shows that bytes are counted.
    click(ListWindowKind::Report, 495);
    EXPECT_TRUE(new_lines().isEmpty());
    // A text that is too long raises the same box as an empty one. The single entry also shows
    // that the first report went out without any box.
    EXPECT_EQ(warnings_, QStringList{ui_text("report_empty")});
    EXPECT_NE(open_list_window(ListWindowKind::Report), nullptr);
    // Escape, in the text or on the window, keeps a typed report.
    edit->setPlainText(QStringLiteral("typed"));
    // The key goes to the edit field and then to the window itself, because either may handle
    // Escape first. The ASSERT below compares the pointer, so reading the edit field afterwards is
    // valid.
    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::keyClick(report, Qt::Key_Escape);
    settle();
    ASSERT_EQ(open_list_window(ListWindowKind::Report), report);
    EXPECT_EQ(edit->toPlainText(), QStringLiteral("typed"));
}

TEST_F(ListWindowsTest, TheBoxesOfSnapshotReportAdminPromptsAndAdminListsAreOwnedByTheAsker) {
    // Never shown: only its address matters, to be compared with the owner of the box. It is
    // declared ahead of the cases that refer to it, so it outlives them.
    QWidget asker;  // the window an admin prompt is opened for
    const auto report_window = [] {
        open_command_window(kReadMeButtonId);
        click(ListWindowKind::ReadMe, 244);
        return open_list_window(ListWindowKind::Report);
    };
    // Without a report window the text is skipped and click() reports the failure, so a broken
    // opening does not end in a null pointer.
    const auto send_report = [] {
        if (QWidget* report = open_list_window(ListWindowKind::Report))
            report->findChild<QPlainTextEdit*>(QStringLiteral("494"))->setPlainText("text");
        click(ListWindowKind::Report, 495);
    };
    const auto snapshot_window = [] {
        open_command_window(kSnapshotCommandId);
        return open_list_window(ListWindowKind::Snapshot);
    };
    // An admin list opened from the admin menu and filled with one row; what
    // its opening sent is passed.
    const auto admin_list = [this](int button, ListWindowKind kind, const QStringList& block) {
        // Goes the way a user would, through the admin menu, whose click opens the list and sends
        // its request. The block fed next takes the place of the "looking up" row.
        open_command_window(kAdminMenuButtonId);
        click(ListWindowKind::AdminMenu, button);
        feed(block);
        (void)new_lines();
        return open_list_window(kind);
    };
    const auto admin_channels = [&] {
        return admin_list(214, ListWindowKind::AdminChannels,
                          {QStringLiteral("[VN-ADMIN-BEGIN]"), tagged("[VN-ADMIN-CH]", {"kitchen"}),
                           QStringLiteral("[VN-ADMIN-END]")});
    };
    const auto banned = [&] {
        return admin_list(
            476, ListWindowKind::Banned,
            {QStringLiteral("[VN-BANLIST-BEGIN]"), tagged("[VN-BANLIST-H]", {"mallory"}),
             QStringLiteral("[VN-BANLIST-END]")});
    };
    // The same opening with Auto Pay off.
    const auto without_autopay = [](const std::function<QObject*()>& open) {
        // Captures the opening function by value, because the returned function runs long after
        // the parameter it was made from is gone. Auto Pay goes off before the window opens and is
        // switched on again at the start of the next case.
        return [open] {
            ui_settings().autopay = false;
            return open();
        };
    };
    // Calls the list's handler directly, without a mouse event. The 1 is the first entry the node
    // sent, counted from 1, and not the second row: the lists used here hold one row each. The
    // choice is the id of the menu item to take.
    const auto right_click = [this](ListWindowKind kind, int list, int choice) {
        menu_choice_ = choice;
        list_of(kind, list)->on_right_click(1, QPoint());
    };
    GuiChannelState& s = gui_channel_state();
    // Each case opens the asking window (or names it), then does what shows
    // one box; the fixture's state is set again before each case.
    struct Case {
        const char* name;
        // Returns the object that must own the box, either the window just opened or the asker.
        std::function<QObject*()> open_asking;
        // Has to raise exactly one box, since the loop asserts that warnings_ holds one entry
        // afterwards.
        std::function<void()> act;
        const char* box_key;
    };
    const std::vector<Case> cases = {
        {"snapshot without a channel",
         [&s] {
             // Opened while the channel is still set, and only then left without one, so the check
             // under test is the one made at the click. The unban case below uses the same order.
             open_command_window(kSnapshotCommandId);
             s.current_channel = QStringLiteral("(no channel)");
             return open_list_window(ListWindowKind::Snapshot);
         },
         [] { click(ListWindowKind::Snapshot, 461); }, "join_first"},
        {"snapshot warning before a save", snapshot_window,
         [] { click(ListWindowKind::Snapshot, 461); }, "snapshot_warn_dl"},
        {"snapshot warning before a load", snapshot_window,
         [] { click(ListWindowKind::Snapshot, 462); }, "snapshot_warn_ul"},
        {"leave admin without auto pay", without_autopay(admin_channels),
         [&] { right_click(ListWindowKind::AdminChannels, 216, 1); }, "vns_autopay_settings"},
        {"assign admin without auto pay", without_autopay(admin_channels),
         [&] { right_click(ListWindowKind::AdminChannels, 216, 2); }, "vns_autopay_settings"},
        {"unban without a channel",
         [&] {
             QObject* window = banned();
             s.current_channel = QStringLiteral("(no channel)");
             return window;
         },
         [&] { right_click(ListWindowKind::Banned, 247, 1); }, "join_first"},
        {"unban without auto pay", without_autopay(banned),
         [&] { right_click(ListWindowKind::Banned, 247, 1); }, "vns_autopay_settings"},
        {"report empty", report_window, [] { click(ListWindowKind::Report, 495); }, "report_empty"},
        {"report without a name",
         [&] {
             s.own_handle.clear();
             return report_window();
         },
         send_report, "report_need_name"},
        {"report without auto pay",
         [&] {
             ui_settings().autopay = false;
             return report_window();
         },
         send_report, "vns_autopay_settings"},
        {"report without the wallet",
         [&] {
             s.wallet_connected = false;
             return report_window();
         },
         send_report, "autopay_need_wallet"},
        {"report answer", report_window, [] { feed({test::tagged("[VN-REPORT]", {"OK"})}); },
         "report_sent"},
        {"ban prompt without a channel",
         [&] {
             s.current_channel = QStringLiteral("(no channel)");
             return &asker;
         },
         [&] { prompt_ban(&asker); }, "join_first"},
        {"ban prompt empty handle", [&] { return &asker; },
         [&] {
             answers_ = {QStringLiteral(" @ ")};
             prompt_ban(&asker);
         },
         "enter_handle"},
        {"join fee without auto pay",
         [&] {
             ui_settings().autopay = false;
             return &asker;
         },
         [&] { prompt_join_fee(&asker); }, "vns_autopay_settings"},
        {"lock token refused", [&] { return &asker; },
         [&] {
             answers_ = {QStringLiteral("short")};
             prompt_lock_token(&asker, false);
         },
         "lock_token_bad"},
    };
    for (const Case& c : cases) {
        // Cases switch these four off one at a time. Setting them all again here keeps a case from
        // failing on the condition that an earlier one removed.
        s.current_channel = QStringLiteral("garden");
        s.own_handle = QStringLiteral("alice");
        s.wallet_connected = true;
        ui_settings().autopay = true;
        warnings_.clear();
        box_owners_.clear();
        QObject* asking = c.open_asking();
        ASSERT_NE(asking, nullptr) << c.name;
        c.act();
        // An ASSERT, because first() below must not be called on an empty list.
        ASSERT_EQ(warnings_.size(), 1) << c.name;
        EXPECT_EQ(warnings_.first(), ui_text(c.box_key)) << c.name;
        // Compared before close_all(), while the asking window still exists.
        EXPECT_EQ(box_owners_.first(), asking) << c.name;
        close_all();
    }
    // Covers the whole table, since the loop never takes the lines except in admin_list. The two
    // snapshot cases are confirmed and still send nothing, because picked_path_ is empty and the
    // pick counts as cancelled.
    EXPECT_TRUE(new_lines().isEmpty());
}

TEST_F(ListWindowsTest, TheSpendingWindowDrawsTheChosenChartStyleButtonInTheAccentColour) {
    install_list_window_hooks();
    apply_theme();
    ui_settings().spend_style = 0;
    open_command_window(kSpendingButtonId);
    settle();
    QWidget* w = open_list_window(ListWindowKind::Spend);
    ASSERT_NE(w, nullptr);
    w->show();
    // The alpha byte is forced to 255 here and for each pixel below, so that the comparison rests
    // on red, green and blue alone.
    const QRgb accent = theme_palette()[kAccentColour] | 0xFF000000u;
    // One pixel of exactly the accent colour is enough. Softened edge pixels of another shade do
    // not count and do no harm. A missing button gives false, which would show in the round where
    // that button is the chosen one.
    const auto drawn_in_accent = [&](int id) {
        auto* button = w->findChild<QPushButton*>(QString::number(id));
        if (button == nullptr)
            return false;
        const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if ((image.pixel(x, y) | 0xFF000000u) == accent)
                    return true;
            }
        }
        return false;
    };
    // Each click chooses a style; only its button carries the accent edge.
    for (const int chosen : {kSpendChartStyleId, kSpendLineStyleId, kSpendChartStyleId}) {
        // The order chart, line, chart covers a click on the style already chosen and a switch in
        // each direction. It also has both buttons drawn once with the accent and once without.
        click(ListWindowKind::Spend, chosen);
        const int other = chosen == kSpendChartStyleId ? kSpendLineStyleId : kSpendChartStyleId;
        EXPECT_EQ(ui_settings().spend_style, chosen == kSpendLineStyleId ? 1 : 0);
        EXPECT_TRUE(drawn_in_accent(chosen)) << chosen;
        EXPECT_FALSE(drawn_in_accent(other)) << chosen;
    }
}

// After a light or dark switch, the open list windows' lists are drawn in
// the new list colour everywhere, below their rows too.
TEST_F(ListWindowsTest, AThemeChangeRecoloursTheOpenListsBelowTheirRows) {
    // Makes a theme change redress the windows that are open, on which the colour checks after
    // each apply_theme() below depend.
    gui_hooks().theme_changed = [] { redress_open_windows(); };
    ui_settings().dark = true;
    apply_theme();
    open_command_window(kContactsButtonId);
    settle();
    ToolListBox* friends = list_of(ListWindowKind::Contacts, 430);
    ASSERT_NE(friends, nullptr);
    open_list_window(ListWindowKind::Contacts)->show();
    // The one row is the notice of an empty contacts list, as no block was fed. The sampling below
    // counts on a single row.
    ASSERT_EQ(friends->count(), 1);
    for (const bool dark : {false, true, false}) {
        // The test begins in dark, so starting this loop with light makes each of the three rounds
        // a real switch.
        ui_settings().dark = dark;
        apply_theme();
        settle();
        const QImage drawn = friends->viewport()->grab().toImage();
        // The middle of the area under the single row, in logical pixels: for a row of height h in
        // a viewport of height H it is h + (H - h) / 2. The image is in device pixels, hence the
        // division here and the multiplication at the lookup.
        const int below =
            kListRowHeight + (drawn.height() / drawn.devicePixelRatio() - kListRowHeight) / 2;
        // Guards the sample: in a viewport hardly taller than one row, the point would lie on the
        // row and say nothing about the area below it.
        ASSERT_GT(below, kListRowHeight + 4);
        EXPECT_EQ(QColor(drawn.pixel(QPoint(20, below) * drawn.devicePixelRatio())),
                  QColor::fromRgb(tool_window_colours().list_bg))
            << dark;
    }
}

// The pointer over a list: the arrow while the list has no rows, the hand
// over one with rows; the row under it is the hot one, the last row when the
// pointer is below the rows, none once it has left.
TEST_F(ListWindowsTest, AListsCursorAndHotRowFollowThePointer) {
    open_command_window(kUsersPresentCommandId);
    settle();
    ToolListBox* users = list_of(ListWindowKind::Present, 322);
    ASSERT_NE(users, nullptr);
    open_list_window(ListWindowKind::Present)->show();
    auto* rows = dynamic_cast<ListRowDelegate*>(users->itemDelegate());
    ASSERT_NE(rows, nullptr);
    // Sends the move to the viewport, which is where an item view receives its mouse events. With
    // no button held, Qt delivers a move only to a widget that has mouse tracking on, so the list
    // must keep tracking on for hovering to work.
    const auto move_to = [users](QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, users->viewport()->mapToGlobal(at), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(users->viewport(), &move);
    };
    // Compares the pictures of the cursors, so two cursor objects made apart from each other count
    // as equal when they look the same.
    const auto cursor_is = [users](const QCursor& cursor) {
        return users->viewport()->cursor().pixmap().toImage() == cursor.pixmap().toImage();
    };
    ASSERT_EQ(users->count(), 0);  // looking up: no rows yet
    move_to(QPoint(40, 20));
    EXPECT_TRUE(cursor_is(program_arrow_cursor()));
    EXPECT_EQ(rows->hot_row(), -1);
    feed({QStringLiteral("[VN-PRESENT-BEGIN]"), tagged("[VN-PRESENT]", {"bob", "1699999990"}),
          tagged("[VN-PRESENT]", {"dave", "1699999000"}), QStringLiteral("[VN-PRESENT-END]")});
    ASSERT_EQ(users->count(), 2);
    // The lowest point tried is 5 pixels below the second row. This makes sure that it is still
    // inside the viewport.
    ASSERT_GT(users->viewport()->height(), 2 * kListRowHeight + 10);
    // With two rows, y = 10 is in row 0 and one row height further down is row 1. Two row heights
    // plus 5 is below both rows and still gives 1, the last row. The return to 10 shows that the
    // hot row also moves back up.
    const struct {
        int y;
        int hot;
    } cases[] = {{10, 0}, {kListRowHeight + 10, 1}, {2 * kListRowHeight + 5, 1}, {10, 0}};
    for (const auto& c : cases) {
        move_to(QPoint(40, c.y));
        EXPECT_EQ(rows->hot_row(), c.hot) << c.y;
        EXPECT_TRUE(cursor_is(program_hand_cursor())) << c.y;
    }
    // Leaving is sent by hand as well, since no real pointer is over the window in this test.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(users->viewport(), &leave);
    EXPECT_EQ(rows->hot_row(), -1);
}

// The range chooser of the spending window and its drop-down list are drawn
// in the theme's list colours, as the settings window's choosers are, and
// follow a theme change while the window is open.
TEST_F(ListWindowsTest, TheSpendingWindowsRangeChooserTakesTheThemesListColours) {
    // Lets the open spending window, with its chooser, follow each apply_theme() in the loop
    // below.
    gui_hooks().theme_changed = [] { redress_open_windows(); };
    ui_settings().dark = true;
    apply_theme();
    open_command_window(kSpendingButtonId);
    settle();
    QWidget* w = open_list_window(ListWindowKind::Spend);
    ASSERT_NE(w, nullptr);
    w->show();
    auto* range = w->findChild<QComboBox*>(QStringLiteral("327"));
    ASSERT_NE(range, nullptr);
    // Right of the chosen range's text and left of the arrow. The style
    // shades the box a little; the white of an undressed chooser is far off.
    const auto box_colour = [range] {
        // The point is three fifths across and half way down: in an image 200 wide and 30 high it
        // is the pixel at 120, 15.
        const QImage image = range->grab().toImage().convertToFormat(QImage::Format_RGB32);
        return QColor(image.pixel(image.width() * 3 / 5, image.height() / 2));
    };
    // Each colour channel may differ by up to 24 of 255, which absorbs the shading by the style. A
    // red of 32 against 56 still passes, while 32 against 57 does not.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24 &&
               std::abs(a.blue() - b.blue()) <= 24;
    };
    for (const bool dark : {true, false, true}) {
        ui_settings().dark = dark;
        apply_theme();
        settle();
        const QColor drawn = box_colour();
        const QColor list = QColor::fromRgb(tool_window_colours().list_bg);
        EXPECT_TRUE(near(drawn, list))
            << dark << ": " << drawn.name().toStdString() << " for " << list.name().toStdString();

        // A row of the open drop-down other than the chosen one: the list's
        // background at its right end and the theme's text colour in its
        // letters.
        range->showPopup();
        settle();
        QAbstractItemView* view = range->view();
        ASSERT_TRUE(view->isVisible());
        // The chosen row may be drawn with a highlight, so a row that is not chosen is looked at
        // instead: the second if the first is chosen, otherwise the first.
        const int row = range->currentIndex() == 0 ? 1 : 0;
        const QImage rows =
            view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The item's rectangle can reach past the viewport's right edge.
        const QRect place =
            view->visualRect(range->model()->index(row, 0)).intersected(rows.rect());
        // Four pixels in from the right edge keeps clear of the border of the row.
        const QColor row_bg(rows.pixel(place.right() - 4, place.center().y()));
        EXPECT_TRUE(near(row_bg, list)) << dark << ": drop-down row " << row_bg.name().toStdString()
                                        << " for " << list.name().toStdString();
        const QColor text = QColor::fromRgb(tool_window_colours().text);
        bool letters = false;
        // Looks through the left half of the row, where the text begins, and stops at the first
        // pixel near the text colour. The tolerance matters here too, because smoothed letters may
        // have few pixels of the pure colour.
        for (int x = place.left(); x < place.center().x() && !letters; ++x) {
            for (int y = place.top(); y <= place.bottom() && !letters; ++y)
                letters = near(QColor(rows.pixel(x, y)), text);
        }
        EXPECT_TRUE(letters) << dark << ": no letter of the row in " << text.name().toStdString();
        // Closed again, so that the next round changes the theme and samples the box without an
        // open drop-down.
        range->hidePopup();
        settle();
    }
}

TEST_F(ListWindowsTest, ReadMePagesOpenInOneViewerAtATime) {
    // Counts visible windows only, since a closed viewer may stay among the top-level widgets
    // until it is deleted.
    const auto viewers = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += w->objectName() == QLatin1String("VNLegal") && w->isVisible() ? 1 : 0;
        return n;
    };
    open_command_window(kReadMeButtonId);
    click(ListWindowKind::ReadMe, 242);
    // A second page is asked for while the first is still shown. The count stays at 1 and the view
    // then reports the later page.
    click(ListWindowKind::ReadMe, 223);
    EXPECT_EQ(viewers(), 1);
    EXPECT_EQ(page_viewer_view().page, QStringLiteral("terms.html"));
    EXPECT_TRUE(page_viewer_view().html.contains(QStringLiteral("<h1>Terms of use</h1>")));
    click(ListWindowKind::ReadMe, 225);
    EXPECT_EQ(viewers(), 1);
    EXPECT_EQ(page_viewer_view().page, QStringLiteral("fees.html"));
    // The page shown must be exactly what fee_list_html() returns, so the test needs no copy of
    // the fees.
    EXPECT_EQ(page_viewer_view().html, fee_list_html());
    // The page buttons leave the menu open; its close button closes it.
    ASSERT_NE(open_list_window(ListWindowKind::ReadMe), nullptr);
    click(ListWindowKind::ReadMe, 226);
    EXPECT_EQ(open_list_window(ListWindowKind::ReadMe), nullptr);
    close_legal_page_window();
    EXPECT_EQ(viewers(), 0);
    // Reading pages is purely local: neither opening the menu nor any of its page buttons sends a
    // line to the node.
    EXPECT_TRUE(new_lines().isEmpty());
}

TEST_F(ListWindowsTest, TheAnimationTickMovesThePresenceLookingDots) {
    install_present_dots_hook();
    open_command_window(kUsersPresentCommandId);
    settle();
    QLabel* header = open_list_window(ListWindowKind::Present)->findChild<QLabel*>("437");
    ASSERT_NE(header, nullptr);
    // The dots follow the program's tick count: one more every fourth tick.
    for (const int before : {3, 7, 11}) {
        // The tick raises the counter by one before the header is written, so 3, 7 and 11 become
        // 4, 8 and 12, the ticks on which the dots move.
        animation_tick_counter() = before;
        backdrop_tick();
        EXPECT_EQ(header->text(), present_looking_text(before + 1));
    }
    // Without this the comparisons in the loop could also pass with a header that never changes.
    EXPECT_NE(present_looking_text(4), present_looking_text(8));
    // Once the answer is in, the tick leaves the header alone.
    feed({QStringLiteral("[VN-PRESENT-BEGIN]"), QStringLiteral("[VN-PRESENT-END]")});
    const QString answered = header->text();
    backdrop_tick();
    EXPECT_EQ(header->text(), answered);
    // The hook and the counter belong to the whole program, so both are put back for the tests
    // that run after this one.
    gui_hooks().present_dots_tick = nullptr;
    animation_tick_counter() = 0;
}

// The header of the users-present window ends in an ellipsis when its text
// is wider than its line, as the other one-line labels do, and keeps the
// whole text for the next relabelling.
TEST_F(ListWindowsTest, ThePresenceHeaderIsCutWithAnEllipsis) {
    open_command_window(kUsersPresentCommandId);
    settle();
    QLabel* header = open_list_window(ListWindowKind::Present)->findChild<QLabel*>("437");
    ASSERT_NE(header, nullptr);
    // Sixty of the widest letter are sure to overflow the line, and the short start remains
    // readable, so the check on the beginning shows that the cut is made at the end.
    const QString wide = QStringLiteral("1234567 ") + QString(60, QLatin1Char('W'));
    // Calling an empty std::function throws, so the hook is asserted to be set before it is used.
    ASSERT_TRUE(list_window_hooks().show_present_header);
    list_window_hooks().show_present_header(wide);
    settle();
    EXPECT_TRUE(header->text().endsWith(QChar(0x2026))) << header->text().toStdString();
    EXPECT_TRUE(header->text().startsWith(QStringLiteral("1234567 W")));
    EXPECT_LE(header->fontMetrics().horizontalAdvance(header->text()), header->width());
    // The shortened text is for display only. The full one is kept as the caption, which is what a
    // later relabelling starts from.
    EXPECT_EQ(widget_caption(header), wide);
    // A text that fits is shown whole.
    list_window_hooks().show_present_header(QStringLiteral("2 here"));
    EXPECT_EQ(header->text(), QStringLiteral("2 here"));
}

TEST_F(ListWindowsTest, ListsFillFromTheNodesBlocksAndFollowNewTags) {
    // Contacts.
    open_command_window(kContactsButtonId);
    settle();
    // No answer has arrived yet, and the list shows its empty notice as a row, not as no rows at
    // all.
    EXPECT_EQ(rows(ListWindowKind::Contacts, 430), QStringList{ui_text("contacts_empty")});
    feed({QStringLiteral("[VN-CONTACTS-BEGIN]"), tagged("[VN-CONTACT]", {"friend", "bob", "Bobby"}),
          tagged("[VN-CONTACT]", {"block", "eve", "EVE"}), QStringLiteral("[VN-CONTACTS-END]")});
    EXPECT_EQ(rows(ListWindowKind::Contacts, 430), QStringList{"@bob"});
    EXPECT_EQ(rows(ListWindowKind::Contacts, 431), QStringList{"@eve"});
    // The subtitle is the name sent with the contact. Eve has none in the check below because her
    // name "EVE" differs from the handle only in case and would add nothing.
    EXPECT_EQ(list_of(ListWindowKind::Contacts, 430)->row_at(0).subtitle, QStringLiteral("Bobby"));
    EXPECT_TRUE(list_of(ListWindowKind::Contacts, 431)->row_at(0).subtitle.isEmpty());
    feed({QStringLiteral("[VN-CONTACTS-BEGIN]"), tagged("[VN-CONTACT]", {"friend", "bob"}),
          tagged("[VN-CONTACT]", {"friend", "carol"}), QStringLiteral("[VN-CONTACTS-END]")});
    EXPECT_EQ(rows(ListWindowKind::Contacts, 430), (QStringList{"@bob", "@carol"}));
    // A new block replaces the lists as a whole: eve is not named in the second block, so the
    // blocked list is back to its notice.
    EXPECT_EQ(rows(ListWindowKind::Contacts, 431), QStringList{ui_text("contacts_empty")});
    // Row 1 is carol, whom the unfriend button is to name. The click on 435 that follows finds no
    // selected entry in the blocked list and sends nothing.
    list_of(ListWindowKind::Contacts, 430)->setCurrentRow(1);
    click(ListWindowKind::Contacts, 433);
    click(ListWindowKind::Contacts, 435);  // unblock ignores the friends list
    EXPECT_EQ(new_lines(), (QStringList{"list contacts", "unfriend carol"}));

    // Users present: the looking header, then the answer, then a new one.
    gui_clock().unix_seconds = [] { return std::int64_t{1'700'000'000}; };
    open_command_window(kUsersPresentCommandId);
    settle();
    QLabel* header = open_list_window(ListWindowKind::Present)->findChild<QLabel*>("437");
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->text().startsWith(QStringLiteral("Looking up who is here")));
    EXPECT_TRUE(rows(ListWindowKind::Present, 322).isEmpty());
    feed({QStringLiteral("[VN-PRESENT-BEGIN]"), tagged("[VN-PRESENT]", {"bob", "1699999990"}),
          QStringLiteral("[VN-PRESENT-END]")});
    EXPECT_EQ(rows(ListWindowKind::Present, 322), QStringList{"@bob"});
    EXPECT_EQ(header->text(), QStringLiteral("1 ") + ui_text("present_in_channel"));
    const ToolRow bob = list_of(ListWindowKind::Present, 322)->row_at(0);
    // Bob is called a friend because the contacts block fed earlier in this test named him, so the
    // two parts depend on their order.
    EXPECT_EQ(bob.subtitle, ui_text("friend") + " - " + ui_text("present_seen_now"));
    EXPECT_TRUE(bob.green_badge);
    feed({QStringLiteral("[VN-PRESENT-BEGIN]"), tagged("[VN-PRESENT]", {"bob", "1699990000"}),
          tagged("[VN-PRESENT]", {"dave", "1699999000"}), QStringLiteral("[VN-PRESENT-END]")});
    EXPECT_EQ(rows(ListWindowKind::Present, 322), (QStringList{"@bob", "@dave"}));
    EXPECT_FALSE(list_of(ListWindowKind::Present, 322)->row_at(0).green_badge);

    // Admin channels.
    open_command_window(kAdminMenuButtonId);
    click(ListWindowKind::AdminMenu, 214);
    EXPECT_EQ(rows(ListWindowKind::AdminChannels, 216), QStringList{ui_text("looking_up")});
    feed({QStringLiteral("[VN-ADMIN-BEGIN]"), tagged("[VN-ADMIN-CH]", {"Garden"}),
          tagged("[VN-ADMIN-CH]", {"kitchen"}), QStringLiteral("[VN-ADMIN-END]")});
    EXPECT_EQ(rows(ListWindowKind::AdminChannels, 216), (QStringList{"Garden", "kitchen"}));
    // The node writes "Garden" and the joined channel is "garden": the row counts as the current
    // one without regard to case.
    EXPECT_EQ(list_of(ListWindowKind::AdminChannels, 216)->row_at(0).subtitle, ui_text("now_in"));
    menu_choice_ = 1;
    // The number is the node's entry counted from 1, so 1 is Garden and 2 is kitchen, although
    // row_at() counts from 0.
    list_of(ListWindowKind::AdminChannels, 216)->on_right_click(1, QPoint());
    EXPECT_EQ(menu_items_, (QStringList{ui_text("abandon_admin"), ui_text("assign_admin")}));
    menu_choice_ = 2;
    // The first answer is the user's own handle in capitals, which only raises the box
    // already_admin. The second leads to the assignment, sent without the at sign.
    answers_ = {QStringLiteral("@ALICE"), QStringLiteral("@frank")};
    list_of(ListWindowKind::AdminChannels, 216)->on_right_click(2, QPoint());
    list_of(ListWindowKind::AdminChannels, 216)->on_right_click(2, QPoint());

    // Banned handles.
    open_command_window(kAdminMenuButtonId);
    click(ListWindowKind::AdminMenu, 476);
    EXPECT_EQ(rows(ListWindowKind::Banned, 247), QStringList{ui_text("looking_up")});
    feed({QStringLiteral("[VN-BANLIST-BEGIN]"), tagged("[VN-BANLIST-H]", {"@mallory"}),
          QStringLiteral("[VN-BANLIST-TRUNC]"), QStringLiteral("[VN-BANLIST-END]")});
    // The line that marks the list as cut off puts a notice above the handles. A handle that
    // arrives with an at sign is not given a second one.
    EXPECT_EQ(rows(ListWindowKind::Banned, 247),
              (QStringList{ui_text("banned_incomplete"), "@mallory"}));
    menu_choice_ = 1;
    // Entry 0 is the notice, so the chosen unban has no handle to act on and sends nothing. Only
    // the click on entry 1 leads to a line.
    list_of(ListWindowKind::Banned, 247)->on_right_click(0, QPoint());  // the notice row
    list_of(ListWindowKind::Banned, 247)->on_right_click(1, QPoint());
    // All that was sent since the contacts part, in order, including the requests made by opening
    // each window.
    EXPECT_EQ(new_lines(),
              (QStringList{"users present", "admin channels", "leave admin Garden",
                           "assign admin kitchen frank", "list banned", "unban mallory"}));
    EXPECT_EQ(warnings_, QStringList{ui_text("already_admin")});
}

// The list windows draw their rows with the shared list row look, and their
// right-click menus are the program's theme menu.
TEST_F(ListWindowsTest, ListRowsUseTheDrawnLookAndMenusTheThemeMenu) {
    apply_theme();
    open_command_window(kContactsButtonId);
    settle();
    feed({QStringLiteral("[VN-CONTACTS-BEGIN]"), tagged("[VN-CONTACT]", {"friend", "bob", "Bobby"}),
          QStringLiteral("[VN-CONTACTS-END]")});
    ToolListBox* box = list_of(ListWindowKind::Contacts, 430);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count(), 1);
    const QRect rect(0, 0, 300, kListRowHeight);
    for (bool selected : {false, true}) {
        SCOPED_TRACE(selected);
        QStyleOptionViewItem option;
        option.rect = rect;
        option.state = QStyle::State_Enabled;
        if (selected)
            option.state |= QStyle::State_Selected;
        QImage got(rect.size(), QImage::Format_ARGB32);
        // Both pictures start in the same loud colour, so a spot that one drawing paints and the
        // other leaves alone shows as a difference.
        got.fill(Qt::magenta);
        QPainter painter(&got);
        // Calls the delegate directly with a rectangle and state made here, so the result does not
        // depend on the size, focus or hover state of the window.
        box->itemDelegate()->paint(&painter, option, box->model()->index(0, 0));
        // The painter must be finished before its image is compared.
        painter.end();
        const ListRow row = tool_list_row(box->row_at(0));
        EXPECT_EQ(row.title, box->row_at(0).title);
        EXPECT_EQ(row.subtitle, QStringLiteral("Bobby"));
        QImage want(rect.size(), QImage::Format_ARGB32);
        want.fill(Qt::magenta);
        QPainter drawn(&want);
        draw_list_item(drawn, rect, row, selected, false, nullptr);
        drawn.end();
        EXPECT_EQ(got, want);
    }
    EXPECT_EQ(
        box->itemDelegate()->sizeHint(QStyleOptionViewItem(), box->model()->index(0, 0)).height(),
        kListRowHeight);

    // The menu goes through the theme menu with the items' ids and texts.
    install_list_window_hooks();
    QStringList shown;
    // The function refers to the local list, so it is taken out again before the test ends. Its
    // fixed result 2 has to come back through show_menu, which shows that the choice is passed on
    // and not only the items.
    set_theme_menu_shower([&](QObject*, QPoint, const QList<ThemeMenuItem>& items) {
        for (const ThemeMenuItem& item : items)
            shown.append(QString::number(item.id) + QLatin1Char(' ') + item.text);
        return 2;
    });
    EXPECT_EQ(list_window_hooks().show_menu(
                  {{1, QStringLiteral("one")}, {2, QStringLiteral("two")}}, QPoint(), nullptr),
              2);
    set_theme_menu_shower(nullptr);
    EXPECT_EQ(shown, (QStringList{"1 one", "2 two"}));
}

// The spending window's two figures come from the spend log: this run's
// payments and all of them, and they follow a new payment.
TEST_F(ListWindowsTest, TheSpendingWindowShowsTheSpendLogsTotals) {
    install_list_window_hooks();
    // A record is a time and an amount. The first lies before the start time set below and counts
    // only in the total, while the second, 100 seconds after it, counts in both figures. With
    // 100,000,000 units to one BSV, 2500 shows as 0.00002500 and 150002500 as 1.50002500.
    data_.write(QStringLiteral("vn_spend.txt"), "1699990000 150000000\n1700000100 2500\n");
    load_spend_log();
    frame_state().start_time = 1'700'000'000;
    // 200 seconds after the start, so the payment added below belongs to this run.
    gui_clock().unix_seconds = [] { return std::int64_t{1'700'000'200}; };
    open_command_window(kSpendingButtonId);
    settle();
    QWidget* w = open_list_window(ListWindowKind::Spend);
    ASSERT_NE(w, nullptr);
    QLabel* session = w->findChild<QLabel*>(QStringLiteral("325"));
    QLabel* total = w->findChild<QLabel*>(QStringLiteral("326"));
    ASSERT_NE(session, nullptr);
    ASSERT_NE(total, nullptr);
    EXPECT_EQ(session->text(), QStringLiteral("0.00002500 BSV"));
    EXPECT_EQ(total->text(), QStringLiteral("1.50002500 BSV"));
    // Raises both figures by 1000 units, from 2500 to 3500 for this run, and the labels have to
    // follow without the window being opened again.
    append_spend_record(1000);
    EXPECT_EQ(session->text(), QStringLiteral("0.00003500 BSV"));
    EXPECT_EQ(total->text(), QStringLiteral("1.50003500 BSV"));
    spend_log().clear();
}

// Open, New, double-click and right-click in the direct-messages, threads,
// favourite channels and users-present lists: what each click sends to the
// node, which conversation or thread window it opens, which menu it shows
// (owned by the list window) and which boxes it raises.
TEST_F(ListWindowsTest, ListClicksOpenSendOrShowWhatTheRowStandsFor) {
    // Thread ids of 64 hexadecimal characters, each made from one repeated pair so that a failed
    // comparison is easy to read.
    const QString root_a = QStringLiteral("a1").repeated(32);
    const QString root_b = QStringLiteral("b2").repeated(32);
    const QString root_other = QStringLiteral("c3").repeated(32);
    install_conversation_window_widgets();
    // The friend picker and the theme menu go back as they were, also when a
    // check below ends the test early.
    struct Restore {
        std::function<bool(QString&)> ask_friend;
        // Runs on every way out of the test, also when an ASSERT returns early. The menu function
        // set below refers to a local variable, so it must not stay installed after the test.
        ~Restore() {
            conversation_hooks().ask_friend = ask_friend;
            set_theme_menu_shower(nullptr);
        }
    } restore{conversation_hooks().ask_friend};
    // Draws on the same answers_ as the prompts, so a case gives its answer the same way whether
    // its window asks by prompt or by friend picker.
    conversation_hooks().ask_friend = [this](QString& chosen) {
        if (answers_.isEmpty())
            return false;
        chosen = answers_.takeFirst();
        return true;
    };
    QObject* menu_owner = nullptr;
    // Takes the place of the fixture's function in order to keep the owner as well. The theme menu
    // function below writes to the same variables, so a case does not say by which of the two ways
    // its menu was shown.
    list_window_hooks().show_menu = [&](const QList<ToolMenuItem>& items, QPoint, QObject* owner) {
        menu_owner = owner;
        for (const ToolMenuItem& item : items)
            menu_items_.append(item.text);
        return menu_choice_;
    };
    set_theme_menu_shower([&](QObject* owner, QPoint, const QList<ThemeMenuItem>& items) {
        menu_owner = owner;
        for (const ThemeMenuItem& item : items)
            menu_items_.append(item.text);
        return menu_choice_;
    });
    // The conversation and thread windows open now.
    const auto opened = [] {
        QStringList out;
        for (const DmWindowRecord* record : open_dm_windows())
            out.append(QStringLiteral("dm ") + record->peer);
        if (const ThreadWindowInfo* thread = open_thread_window())
            out.append(QStringLiteral("thread ") + thread->thread_id);
        return out;
    };
    const auto close_conversations = [] {
        for (const DmWindowRecord* record : open_dm_windows()) {
            if (auto* window = qobject_cast<QWidget*>(record->window))
                window->close();
        }
        if (QWidget* thread = thread_window_widget())
            thread->close();
        settle();
    };
    // The text with no letters is expected as an entry of its own in fourth place. A case's choice
    // is the id of an item and not its position here: 1 is the direct message, the third text, and
    // 2 is the friend entry after the gap.
    const auto user_menu = [](const QString& handle, const char* contact_key) {
        return QStringList{ui_text("profile_title"),
                           ui_text("tag_in_chat"),
                           ui_text("direct_message"),
                           QString(),
                           ui_text(contact_key) + QStringLiteral(" @") + handle,
                           ui_text("block") + QStringLiteral(" @") + handle};
    };
    const QString bob = QStringLiteral("dm bob");

    enum class Click { Button, Double, Right };
    using K = ListWindowKind;
    struct Case {
        // Cases name only the fields that differ from these defaults. An empty menu, sent, opened
        // or boxes means that nothing of the kind may happen, whereas an empty rows means that the
        // rows are not checked.
        const char* name;
        ListWindowKind kind;
        bool empty = false;  // the list holds no entries (users present: lookup off)
        Click click = Click::Button;
        int button = 0;       // the button clicked (Click::Button)
        int row = 0;          // the row selected or clicked (-1: none; past the end: below it)
        QStringList answers;  // the prompt's or the friend picker's answers
        int choice = 0;       // the menu row chosen (0: dismissed)
        QStringList menu;
        QStringList sent;
        QStringList opened;
        QStringList boxes;  // keys of the texts of the boxes shown
        bool closes = false;
        QStringList rows;  // the list's rows afterwards, when given
    };
    // Direct messages: bob is a friend, mallory is not. Threads: the first
    // record is of another channel, so the rows are a1 and b2. Favourites:
    // "lobby" and the current channel. Present: bob, mallory and alice (self).
    const std::vector<Case> cases = {
        {.name = "dm open",
         .kind = K::DmList,
         .click = Click::Button,
         .button = 231,
         .opened = {bob}},
        {.name = "dm open nothing selected",
         .kind = K::DmList,
         .click = Click::Button,
         .button = 231,
         .row = -1},
        {.name = "dm double-click", .kind = K::DmList, .click = Click::Double, .opened = {bob}},
        {.name = "dm double-click non-friend",
         .kind = K::DmList,
         .click = Click::Double,
         .row = 1,
         .boxes = {"not_on_friends"}},
        {.name = "dm right-click open",
         .kind = K::DmList,
         .click = Click::Right,
         .choice = 1,
         .menu = {ui_text("open_dm")},
         .opened = {bob}},
        {.name = "dm right-click dismissed",
         .kind = K::DmList,
         .click = Click::Right,
         .menu = {ui_text("open_dm")}},
        {.name = "dm right-click below the rows",
         .kind = K::DmList,
         .click = Click::Right,
         .row = 2,
         .choice = 1,
         .menu = {ui_text("open_dm")},
         .boxes = {"not_on_friends"}},
        {.name = "dm new friend",
         .kind = K::DmList,
         .click = Click::Button,
         .button = 233,
         .answers = {" @Bob "},
         .opened = {"dm Bob"}},
        {.name = "dm new non-friend",
         .kind = K::DmList,
         .click = Click::Button,
         .button = 233,
         .answers = {"$mallory"},
         .boxes = {"not_on_friends"}},
        {.name = "dm new self",
         .kind = K::DmList,
         .click = Click::Button,
         .button = 233,
         .answers = {"@ALICE"},
         .boxes = {"dm_self"}},
        {.name = "dm new cancelled", .kind = K::DmList, .click = Click::Button, .button = 233},
        {.name = "dm empty open",
         .kind = K::DmList,
         .empty = true,
         .click = Click::Button,
         .button = 231,
         .rows = {ui_text("dms_empty")}},
        {.name = "dm empty double-click", .kind = K::DmList, .empty = true, .click = Click::Double},
        {.name = "dm empty right-click",
         .kind = K::DmList,
         .empty = true,
         .click = Click::Right,
         .choice = 1},
        {.name = "threads open",
         .kind = K::Threads,
         .click = Click::Button,
         .button = 441,
         .opened = {"thread " + root_a},
         .rows = {"@bob", "@carol"}},
        {.name = "threads open nothing selected",
         .kind = K::Threads,
         .click = Click::Button,
         .button = 441,
         .row = -1},
        {.name = "threads double-click",
         .kind = K::Threads,
         .click = Click::Double,
         .row = 1,
         .opened = {"thread " + root_b}},
        {.name = "threads right-click", .kind = K::Threads, .click = Click::Right, .choice = 1},
        {.name = "threads empty open",
         .kind = K::Threads,
         .empty = true,
         .click = Click::Button,
         .button = 441,
         .rows = {ui_text("threads_empty")}},
        {.name = "threads empty double-click",
         .kind = K::Threads,
         .empty = true,
         .click = Click::Double},
        {.name = "favourite double-click",
         .kind = K::Favourites,
         .click = Click::Double,
         .sent = {"join channel", "lobby"},
         .closes = true},
        {.name = "favourite double-click current",
         .kind = K::Favourites,
         .click = Click::Double,
         .row = 1,
         .closes = true},
        {.name = "favourite right-click join",
         .kind = K::Favourites,
         .click = Click::Right,
         .choice = 1,
         .menu = {ui_text("join_ch"), ui_text("remove_channel")},
         .sent = {"join channel", "lobby"},
         .closes = true},
        {.name = "favourite right-click remove",
         .kind = K::Favourites,
         .click = Click::Right,
         .choice = 2,
         .menu = {ui_text("join_ch"), ui_text("remove_channel")},
         .rows = {" Garden"}},
        {.name = "favourite right-click current",
         .kind = K::Favourites,
         .click = Click::Right,
         .row = 1,
         .menu = {ui_text("remove_channel")},
         .rows = {"lobby", " Garden"}},
        {.name = "favourite new",
         .kind = K::Favourites,
         .click = Click::Button,
         .button = 450,
         .answers = {" kitchen "},
         .rows = {"lobby", " Garden", "kitchen"}},
        {.name = "favourite new known",
         .kind = K::Favourites,
         .click = Click::Button,
         .button = 450,
         .answers = {"GARDEN"},
         .rows = {"lobby", " Garden"}},
        {.name = "favourite empty double-click",
         .kind = K::Favourites,
         .empty = true,
         .click = Click::Double,
         .rows = {ui_text("channels_empty")}},
        {.name = "favourite empty right-click",
         .kind = K::Favourites,
         .empty = true,
         .click = Click::Right,
         .choice = 1},
        {.name = "present double-click",
         .kind = K::Present,
         .click = Click::Double,
         .opened = {bob},
         .rows = {"@bob", "@mallory", "@alice"}},
        {.name = "present double-click non-friend",
         .kind = K::Present,
         .click = Click::Double,
         .row = 1,
         .boxes = {"not_on_friends"}},
        {.name = "present double-click self", .kind = K::Present, .click = Click::Double, .row = 2},
        {.name = "present right-click message",
         .kind = K::Present,
         .click = Click::Right,
         .choice = 1,
         .menu = user_menu("bob", "unfriend"),
         .opened = {bob}},
        {.name = "present right-click befriend",
         .kind = K::Present,
         .click = Click::Right,
         .row = 1,
         .choice = 2,
         .menu = user_menu("mallory", "friend"),
         .sent = {"friend mallory"}},
        {.name = "present right-click self",
         .kind = K::Present,
         .click = Click::Right,
         .row = 2,
         .choice = 1},
        {.name = "present off double-click",
         .kind = K::Present,
         .empty = true,
         .click = Click::Double,
         .rows = {ui_text("present_off")}},
        {.name = "present off right-click",
         .kind = K::Present,
         .empty = true,
         .click = Click::Right,
         .choice = 1},
    };
    // The main window's command that opens a kind, and the id of its list.
    const auto where = [](ListWindowKind kind) -> std::pair<int, int> {
        // Kinds not named here fall through to the users-present pair at the end, so a new kind in
        // the table needs its own line.
        if (kind == K::DmList)
            return {kDirectMessagesButtonId, 230};
        if (kind == K::Threads)
            return {kThreadsButtonId, 440};
        if (kind == K::Favourites)
            return {kFavouritesCommandId, 451};
        return {kUsersPresentCommandId, 322};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GuiChannelState& s = gui_channel_state();
        // Bob is the only friend in every case, which decides who can be messaged. Set anew each
        // time, as the cases share this state.
        s.friends = {ContactEntry{QStringLiteral("bob"), {}}};
        ui_settings().lookup = !c.empty;
        // The three lists belong to the program and cases change them, for instance by removing a
        // favourite, so each case starts from empty ones.
        dm_entries().clear();
        followed_threads().clear();
        favourite_channels().clear();
        if (!c.empty) {
            dm_entries() = {DmEntry{QStringLiteral("bob"), QStringLiteral("hi"), {}, 100, 50},
                            DmEntry{QStringLiteral("mallory"), QStringLiteral("psst"), {}, 90, 90}};
            // The kitchen thread has to be missing from the window. The " Garden " thread has to
            // be there, since the channel is matched without its outer blanks and regardless of
            // case.
            followed_threads() = {
                ThreadEntry{
                    root_other, QStringLiteral("kitchen"), {}, QStringLiteral("dave"), {}, 1, 1},
                ThreadEntry{
                    root_a, QStringLiteral(" Garden "), {}, QStringLiteral("bob"), {}, 5, 1},
                ThreadEntry{
                    root_b, QStringLiteral("garden"), {}, QStringLiteral("carol"), {}, 5, 5}};
            favourite_channels() = {QStringLiteral("lobby"), QStringLiteral(" Garden")};
        }
        const auto [command, list_id] = where(c.kind);
        open_command_window(command);
        settle();
        // These lines answer the request that opening the window sent. With the lookup off none
        // are fed, and the list keeps its notice.
        if (c.kind == ListWindowKind::Present && !c.empty) {
            feed({QStringLiteral("[VN-PRESENT-BEGIN]"), tagged("[VN-PRESENT]", {"bob", "0"}),
                  tagged("[VN-PRESENT]", {"mallory", "0"}), tagged("[VN-PRESENT]", {"alice", "0"}),
                  QStringLiteral("[VN-PRESENT-END]")});
        }
        QWidget* window = open_list_window(c.kind);
        ASSERT_NE(window, nullptr);
        window->show();
        ToolListBox* box = list_of(c.kind, list_id);
        ASSERT_NE(box, nullptr);
        // Holds in the empty cases too, as the notice is a row. The code below takes the last item
        // and relies on there being one.
        ASSERT_GT(box->count(), 0);
        settle();
        // Drops what opening the window sent, such as "users present", so that sent lists only
        // what the click caused.
        new_lines();
        menu_items_.clear();
        warnings_.clear();
        menu_owner = nullptr;
        answers_ = c.answers;
        menu_choice_ = c.choice;
        if (c.click == Click::Button) {
            // Row -1 leaves nothing selected, which is how the cases for an open button without a
            // selection are made.
            box->setCurrentRow(c.row);
            click(c.kind, c.button);
        } else {
            const QRect last = box->visualItemRect(box->item(box->count() - 1));
            // A row past the end becomes a point one row height below the middle of the last row:
            // row 2 in a list of two lies in the empty area beneath them.
            const QPoint at = c.row < box->count() ? box->visualItemRect(box->item(c.row)).center()
                                                   : last.center() + QPoint(0, last.height());
            // A point outside the viewport would hit nothing, and the cases that expect no effect
            // would pass for the wrong reason.
            ASSERT_TRUE(box->viewport()->rect().contains(at));
            if (c.click == Click::Double) {
                // A double-click on the row, as the list reports it.
                box->setCurrentItem(box->itemAt(at));
                // Emits the list's signal directly, so the test does not depend on the
                // double-click timing of the platform.
                emit box->itemDoubleClicked(box->itemAt(at));
            } else {
                // A real mouse click, so it also covers the way from a point in the viewport to
                // the list's right-click handling.
                QTest::mouseClick(box->viewport(), Qt::RightButton, {}, at);
            }
            settle();
        }
        // Lists are joined into one string here and below, so that a failure prints both sides as
        // readable text.
        EXPECT_EQ(menu_items_.join(" | ").toStdString(), c.menu.join(" | ").toStdString());
        if (!c.menu.isEmpty()) {
            EXPECT_EQ(menu_owner, window);
        }
        EXPECT_EQ(new_lines().join(" | ").toStdString(), c.sent.join(" | ").toStdString());
        EXPECT_EQ(opened().join(" | ").toStdString(), c.opened.join(" | ").toStdString());
        QStringList boxes;
        for (const QString& key : c.boxes)
            boxes.append(ui_text(key.toLatin1().constData()));
        EXPECT_EQ(warnings_.join(" | ").toStdString(), boxes.join(" | ").toStdString());
        EXPECT_EQ(open_list_window(c.kind) == nullptr, c.closes);
        if (!c.rows.isEmpty()) {
            // A closed window has no rows to read, so the cases that close their window leave rows
            // empty.
            EXPECT_EQ(rows(c.kind, list_id).join(" | ").toStdString(),
                      c.rows.join(" | ").toStdString());
        }
        // The conversation and thread windows must be gone before the next case, whose opened()
        // has to find only its own.
        close_conversations();
        close_all();
    }
}

}  // namespace
}  // namespace vn
