// The list and menu windows offscreen over a recording node link: each
// window's buttons send exactly their command lines (prompts, menus, file
// picks and question boxes answered by the test), and the lists fill from
// the node's tagged lines and follow new ones.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <vector>

#include "gui/dialogs/list_tool_window.h"
#include "gui/dialogs/readme_pages.h"
#include "gui/dialogs/tool_list_box.h"
#include "gui/dialogs/tool_windows.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_clock.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/main_layout.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/html_view.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

using test::tagged;

class ListWindowsTest : public test::NodeBackedTest {
  protected:
    void SetUp() override {
        test::NodeBackedTest::SetUp();
        install_list_window_hooks();
        ListWindowHooks& hooks = list_window_hooks();
        hooks.prompt = [this](const PromptRequest& r, QString* out) {
            prompts_.append(r.title);
            if (answers_.isEmpty())
                return false;
            *out = answers_.takeFirst();
            return true;
        };
        hooks.show_menu = [this](const QList<ToolMenuItem>& items, QPoint, QObject*) {
            for (const ToolMenuItem& item : items)
                menu_items_.append(item.text);
            return menu_choice_;
        };
        hooks.pick_file = [this](bool save, const QString& suggested) {
            picks_.append(QString::fromLatin1(save ? "save " : "open ") + suggested);
            return picked_path_;
        };
        gui_hooks().show_warning_box = [this](const QString&, const QString& text) {
            warnings_.append(text);
        };
        gui_hooks().show_info_box = [this](const QString&, const QString& text) {
            warnings_.append(text);
        };
        gui_hooks().show_question_box = [](QuestionBoxKind, const QString&, const QString&) {
            return true;
        };
        ui_settings().autopay = true;
        GuiChannelState& s = gui_channel_state();
        s.current_channel = QStringLiteral("garden");
        s.own_handle = QStringLiteral("alice");
        s.wallet_connected = true;
    }

    void TearDown() override {
        close_all();
        test::NodeBackedTest::TearDown();
    }

    static void close_all() {
        destroy_list_windows();
        settle();
    }

    // Lets closed windows go.
    static void settle() {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static void click(ListWindowKind kind, int id) {
        QWidget* window = open_list_window(kind);
        ASSERT_NE(window, nullptr) << list_window_class(kind).toStdString();
        auto* button = window->findChild<QPushButton*>(QString::number(id));
        ASSERT_NE(button, nullptr) << id;
        button->click();
        settle();
    }

    static ToolListBox* list_of(ListWindowKind kind, int id) {
        QWidget* window = open_list_window(kind);
        return window != nullptr ? window->findChild<ToolListBox*>(QString::number(id)) : nullptr;
    }

    static QStringList rows(ListWindowKind kind, int id) {
        QStringList out;
        if (ToolListBox* box = list_of(kind, id)) {
            for (int i = 0; i < box->count(); ++i)
                out.append(box->item(i)->text());
        }
        return out;
    }

    // The lines sent since the last call, without the avatar lookups that
    // shown handles ask for on their own.
    QStringList new_lines() {
        const QStringList all = sent_lines();
        QStringList fresh = all.mid(seen_);
        seen_ = static_cast<int>(all.size());
        fresh.removeIf([](const QString& l) { return l.startsWith(QLatin1String("avatars ")); });
        return fresh;
    }

    static void feed(const QStringList& lines) {
        for (const QString& line : lines)
            relay_node_line(line);
    }

    test::TempDataFolder data_;
    QStringList answers_;
    QStringList prompts_;
    QStringList menu_items_;
    QStringList picks_;
    QStringList warnings_;
    int menu_choice_ = 0;
    QString picked_path_;
    int seen_ = 0;
};

TEST_F(ListWindowsTest, EachButtonSendsExactlyItsCommandLines) {
    struct Case {
        int command;
        ListWindowKind kind;
        int button;
        QStringList answers;
        QStringList sent;
        bool closes;
    };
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
         {"set join fee 0.5"},
         true},
        {kAdminMenuButtonId, ListWindowKind::AdminMenu, 212, {"1e-3"}, {}, true},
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
         {"export_channel \"/tmp/my odd dir/a b.vnch\""},
         true},
        {kSnapshotCommandId,
         ListWindowKind::Snapshot,
         462,
         {},
         {"import_channel \"/tmp/my odd dir/a b.vnch\""},
         true},
    };
    picked_path_ = QStringLiteral("/tmp/my \"odd\" dir/a b.vnch");
    for (const Case& c : cases) {
        answers_ = c.answers;
        open_command_window(c.command);
        settle();
        click(c.kind, c.button);
        EXPECT_EQ(new_lines(), c.sent) << c.command << "/" << c.button;
        EXPECT_EQ(open_list_window(c.kind) == nullptr, c.closes) << c.command << "/" << c.button;
        close_all();
    }
    EXPECT_EQ(warnings_, (QStringList{tr("join_fee_range"), tr("enter_handle")}));
    EXPECT_EQ(picks_, (QStringList{"save garden.vnch", "open "}));
}

TEST_F(ListWindowsTest, TheLocksWindowComesFromTheAdminMenuAndSendsLockCommands) {
    const QString token = QString(64, QLatin1Char('f')) + QStringLiteral("_1");
    open_command_window(kAdminMenuButtonId);
    click(ListWindowKind::AdminMenu, 497);
    EXPECT_EQ(open_list_window(ListWindowKind::AdminMenu), nullptr);
    ASSERT_NE(open_list_window(ListWindowKind::Locks), nullptr);
    answers_ = {QStringLiteral("  ") + token + QStringLiteral(" "), token.left(65)};
    click(ListWindowKind::Locks, 490);
    EXPECT_EQ(open_list_window(ListWindowKind::Locks), nullptr);
    menu_window_command(ListWindowKind::Locks, 491, nullptr);
    menu_window_command(ListWindowKind::Locks, 492, nullptr);
    EXPECT_EQ(new_lines(), (QStringList{"lock channel " + token, "remove lock"}));
    EXPECT_EQ(warnings_, QStringList{tr("lock_token_bad")});
    EXPECT_EQ(prompts_, (QStringList{tr("lock_channel"), tr("change_lock")}));

    // Without a channel nothing is asked and nothing sent.
    gui_channel_state().current_channel = QStringLiteral("(no channel)");
    menu_window_command(ListWindowKind::Locks, 492, nullptr);
    prompt_join_fee(nullptr);
    EXPECT_TRUE(new_lines().isEmpty());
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
    EXPECT_EQ(new_lines(), QStringList{"send report first" + rs + "second" + rs + rs + "third"});
    // Over 2000 bytes: refused whole, never cut.
    edit->setPlainText(QString(1000, QChar(0x20ac)));
    click(ListWindowKind::Report, 495);
    EXPECT_TRUE(new_lines().isEmpty());
    EXPECT_EQ(warnings_, QStringList{tr("report_empty")});
    EXPECT_NE(open_list_window(ListWindowKind::Report), nullptr);
}

TEST_F(ListWindowsTest, ReadMePagesOpenInOneViewerAtATime) {
    const auto viewers = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += w->objectName() == QLatin1String("VNLegal") && w->isVisible() ? 1 : 0;
        return n;
    };
    open_command_window(kReadMeButtonId);
    click(ListWindowKind::ReadMe, 242);
    click(ListWindowKind::ReadMe, 223);
    EXPECT_EQ(viewers(), 1);
    EXPECT_EQ(readme_view().page, QStringLiteral("terms.html"));
    EXPECT_TRUE(readme_view().html.contains(QStringLiteral("<h1>Terms of use</h1>")));
    click(ListWindowKind::ReadMe, 225);
    EXPECT_EQ(viewers(), 1);
    EXPECT_EQ(readme_view().page, QStringLiteral("fees.html"));
    EXPECT_EQ(readme_view().html, fee_list_html());
    // The page buttons leave the menu open; its close button closes it.
    ASSERT_NE(open_list_window(ListWindowKind::ReadMe), nullptr);
    click(ListWindowKind::ReadMe, 226);
    EXPECT_EQ(open_list_window(ListWindowKind::ReadMe), nullptr);
    close_legal_page_window();
    EXPECT_EQ(viewers(), 0);
    EXPECT_TRUE(new_lines().isEmpty());
}

TEST_F(ListWindowsTest, ListsFillFromTheNodesBlocksAndFollowNewTags) {
    // Contacts.
    open_command_window(kContactsButtonId);
    settle();
    EXPECT_EQ(rows(ListWindowKind::Contacts, 430), QStringList{tr("contacts_empty")});
    feed({QStringLiteral("[VN-CONTACTS-BEGIN]"), tagged("[VN-CONTACT]", {"friend", "bob", "Bobby"}),
          tagged("[VN-CONTACT]", {"block", "eve", "EVE"}), QStringLiteral("[VN-CONTACTS-END]")});
    EXPECT_EQ(rows(ListWindowKind::Contacts, 430), QStringList{"@bob"});
    EXPECT_EQ(rows(ListWindowKind::Contacts, 431), QStringList{"@eve"});
    EXPECT_EQ(list_of(ListWindowKind::Contacts, 430)->row_at(0).subtitle, QStringLiteral("Bobby"));
    EXPECT_TRUE(list_of(ListWindowKind::Contacts, 431)->row_at(0).subtitle.isEmpty());
    feed({QStringLiteral("[VN-CONTACTS-BEGIN]"), tagged("[VN-CONTACT]", {"friend", "bob"}),
          tagged("[VN-CONTACT]", {"friend", "carol"}), QStringLiteral("[VN-CONTACTS-END]")});
    EXPECT_EQ(rows(ListWindowKind::Contacts, 430), (QStringList{"@bob", "@carol"}));
    EXPECT_EQ(rows(ListWindowKind::Contacts, 431), QStringList{tr("contacts_empty")});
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
    EXPECT_EQ(header->text(), QStringLiteral("1 ") + tr("present_in_channel"));
    const ToolRow bob = list_of(ListWindowKind::Present, 322)->row_at(0);
    EXPECT_EQ(bob.subtitle, tr("friend") + " - " + tr("present_seen_now"));
    EXPECT_TRUE(bob.green_badge);
    feed({QStringLiteral("[VN-PRESENT-BEGIN]"), tagged("[VN-PRESENT]", {"bob", "1699990000"}),
          tagged("[VN-PRESENT]", {"dave", "1699999000"}), QStringLiteral("[VN-PRESENT-END]")});
    EXPECT_EQ(rows(ListWindowKind::Present, 322), (QStringList{"@bob", "@dave"}));
    EXPECT_FALSE(list_of(ListWindowKind::Present, 322)->row_at(0).green_badge);

    // Admin channels.
    open_command_window(kAdminMenuButtonId);
    click(ListWindowKind::AdminMenu, 214);
    EXPECT_EQ(rows(ListWindowKind::AdminChannels, 216), QStringList{tr("looking_up")});
    feed({QStringLiteral("[VN-ADMIN-BEGIN]"), tagged("[VN-ADMIN-CH]", {"Garden"}),
          tagged("[VN-ADMIN-CH]", {"kitchen"}), QStringLiteral("[VN-ADMIN-END]")});
    EXPECT_EQ(rows(ListWindowKind::AdminChannels, 216), (QStringList{"Garden", "kitchen"}));
    EXPECT_EQ(list_of(ListWindowKind::AdminChannels, 216)->row_at(0).subtitle, tr("now_in"));
    menu_choice_ = 1;
    list_of(ListWindowKind::AdminChannels, 216)->on_right_click(1, QPoint());
    EXPECT_EQ(menu_items_, (QStringList{tr("abandon_admin"), tr("assign_admin")}));
    menu_choice_ = 2;
    answers_ = {QStringLiteral("@ALICE"), QStringLiteral("@frank")};
    list_of(ListWindowKind::AdminChannels, 216)->on_right_click(2, QPoint());
    list_of(ListWindowKind::AdminChannels, 216)->on_right_click(2, QPoint());

    // Banned handles.
    open_command_window(kAdminMenuButtonId);
    click(ListWindowKind::AdminMenu, 476);
    EXPECT_EQ(rows(ListWindowKind::Banned, 247), QStringList{tr("looking_up")});
    feed({QStringLiteral("[VN-BANLIST-BEGIN]"), tagged("[VN-BANLIST-H]", {"@mallory"}),
          QStringLiteral("[VN-BANLIST-TRUNC]"), QStringLiteral("[VN-BANLIST-END]")});
    EXPECT_EQ(rows(ListWindowKind::Banned, 247),
              (QStringList{tr("banned_incomplete"), "@mallory"}));
    menu_choice_ = 1;
    list_of(ListWindowKind::Banned, 247)->on_right_click(0, QPoint());  // the notice row
    list_of(ListWindowKind::Banned, 247)->on_right_click(1, QPoint());
    EXPECT_EQ(new_lines(),
              (QStringList{"users present", "admin channels", "leave admin Garden",
                           "assign admin kitchen frank", "list banned", "unban mallory"}));
    EXPECT_EQ(warnings_, QStringList{tr("already_admin")});
}

}  // namespace
}  // namespace vn
