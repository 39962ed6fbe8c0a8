// Offscreen windows: a language change relabels every open window at once
// (captions compared with the text table), and tool windows and the main
// window come back where they were.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <memory>
#include <vector>

#include "gui/dialogs/labelled_widget.h"
#include "gui/dialogs/placed_tool_window.h"
#include "gui/shell/frame_state.h"
#include "gui/shell/main_window.h"
#include "gui/shell/node_child.h"
#include "gui/shell/ui_relabel.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "gui/shell/window_layout.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

// Builds real windows offscreen, drives them through the program's own relabel, save and placement
// calls, and compares what they show with the text table and the layout file. The tool windows in
// the relabel test come from a table of expected captions, so one table both creates the controls
// and checks them afterwards. The placement tests write or read vn_dm_wnd.txt in a temporary data
// folder, which carries state from one simulated start to the next. GUI state is global, so the
// fixture resets it on both sides of each test.
constexpr int kEnglish = 0;
constexpr int kGerman = 3;

struct Caption {
    int id;  // 0: the window title; negative: the (-id)-th hint from 1
    const char* key;
};

// The captions each window must show, as the text table names them.
struct Expected {
    const char* window_class;
    std::vector<Caption> captions;
};

// The position in this table matters: the relabel test builds its windows from entries 0 to 3 in
// turn and later checks window i against entry i.
const std::vector<Expected>& expected_captions() {
    static const std::vector<Expected> table = {
        {"VNContacts",
         {{0, "contacts_title"},
          {-1, "friends"},
          {-2, "blocked"},
          {432, "add_friend"},
          {433, "unfriend"},
          {434, "block_handle"},
          {435, "unblock"},
          {436, "close"}}},
        {"VNThreads", {{0, "threads_title"}, {-1, "threads_hint"}, {441, "open"}, {442, "close"}}},
        {"VNAdminOptions",
         {{0, "admin_options_title"},
          {205, "claim_admin"},
          {214, "admin_channels"},
          {212, "join_fee"},
          {206, "ban"},
          {476, "unban"},
          {497, "locks"},
          {215, "close"}}},
        {"VNSettings",
         {{0, "settings"},
          {313, "theme"},
          {344, "sfx_theme"},
          {346, "sfx_preview"},
          {315, "language"},
          {342, "indexer"},
          {321, "lookup_on"},
          {317, "view_hidden"},
          {492, "refresh"},
          {314, "close"},
          {301, "sfx_off"},
          {309, "ts_on"},
          {304, "autopay_off"},
          {302, "connect_trel"},
          {310, "matrix_green"}}},
    };
    return table;
}

// These are read through the main window's control ids. Its version label, id 240, is checked
// apart from them because its text comes from version_label_text().
const std::vector<Caption> kMainCaptions = {
    {103, "send"},    {210, "current_channel"}, {221, "trel_balance"}, {246, "expenditure"},
    {202, "profile"}, {477, "channels"},        {204, "contacts"},     {219, "direct_message"},
    {218, "threads"}, {213, "admin_options"},   {220, "read_me"},      {207, "exit"},
};

// A tool window built from its expected captions, its controls created with
// the key itself as their first text.
std::unique_ptr<PlacedToolWindow> build_window(const Expected& e, std::optional<SlotKind> slot,
                                               const QString& key = {}) {
    auto window =
        std::make_unique<PlacedToolWindow>(QString::fromLatin1(e.window_class), slot, key);
    // A placeholder title, so a window that was not relabelled cannot pass the title check.
    window->setWindowTitle(QStringLiteral("?"));
    for (const Caption& c : e.captions) {
        // A hint's number is not handed on, so hints must stand in the table in the order -1, -2
        // for caption_of to find them again. An id of 0 makes no control, as the title belongs to
        // the window itself.
        if (c.id < 0) {
            window->labels().add_hint(new QLabel(QString::fromLatin1(c.key), window.get()));
        } else if (c.id > 0) {
            window->labels().add_control(c.id,
                                         new QPushButton(QString::fromLatin1(c.key), window.get()));
        }
    }
    return window;
}

// Takes the language as an argument instead of reading the current setting, so the expected text
// does not depend on the state under test.
QString text_in(int language, const char* key) {
    return lookup_ui_text(ui_text_rows(language), ui_text_rows(kEnglish), key);
}

QString caption_of(QWidget* window, WidgetLabels& labels, const Caption& c) {
    if (c.id == 0)
        return window->windowTitle();
    if (c.id > 0)
        return widget_caption(labels.control(c.id));
    // Hints have no id, so they are found by their order among the window's direct label children:
    // -1 gives index 0 and -2 gives index 1. An index past the end yields a null pointer from
    // value() and so an empty string. A label added to the window ahead of its hints would shift
    // them.
    const QList<QLabel*> hints = window->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    return hints.value(-c.id - 1) != nullptr ? hints.value(-c.id - 1)->text() : QString();
}

class RelabelWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The reset comes first so that the node folder and the language set below are what the
        // test starts from.
        test::reset_gui_core();
        frame_state().node_folder = fake_.folder();
        ui_settings().language = kEnglish;
    }
    void TearDown() override {
        // The node is stopped while both temporary folders still exist, since the members are
        // destroyed after TearDown.
        stop_node();
        test::reset_gui_core();
    }

    test::TempDataFolder data_;
    test::FakeNodeFolder fake_{""};
};

TEST_F(RelabelWindowTest, ALanguageChangeRelabelsEveryOpenWindowAndBackAgain) {
    auto main = std::make_unique<MainWindow>();
    main->show();
    std::vector<std::unique_ptr<PlacedToolWindow>> windows;
    windows.push_back(build_window(expected_captions()[0], SlotKind::Contacts));
    windows.push_back(build_window(expected_captions()[1], SlotKind::Threads));
    windows.push_back(build_window(expected_captions()[2], std::nullopt));
    auto settings = build_window(expected_captions()[3], std::nullopt);
    // The theme, sound and indexer choosers are left empty here, so the entries checked later must
    // have been filled in by the program. The language chooser is the one the test fills itself.
    auto* theme = new QComboBox(settings.get());
    auto* sfx = new QComboBox(settings.get());
    auto* language = new QComboBox(settings.get());
    auto* indexer = new QComboBox(settings.get());
    for (int i = 0; i < kUiLanguageCount; ++i)
        language->addItem(QString::fromUtf8(ui_language_entry(i).display_name));
    settings->labels().add_control(kThemeChooserId, theme);
    settings->labels().add_control(kSfxThemeChooserId, sfx);
    settings->labels().add_control(kLanguageChooserId, language);
    settings->labels().add_control(kIndexerChooserId, indexer);
    int sfx_user_changes = 0;
    // Refilling a combo box emits currentIndexChanged just as a user's choice does. The counter
    // goes up when the signal arrives without the program's "being set" flag.
    QObject::connect(sfx, &QComboBox::currentIndexChanged, [&sfx_user_changes] {
        if (!sfx_chooser_being_set())
            ++sfx_user_changes;
    });
    // Both choices differ from 0, so a refill that fell back to the first entry would show in the
    // index checks.
    ui_settings().sfx_theme = 2;
    ui_settings().indexer = 1;
    // The vector now owns the window and its children, so the raw chooser pointers stay valid
    // although settings itself is empty.
    windows.push_back(std::move(settings));
    // Kept out of the vector because its title and header carry the peer's name and cannot be
    // compared with a plain table text.
    auto dm = std::make_unique<PlacedToolWindow>(QStringLiteral("VNDirectMessage"), SlotKind::Dm,
                                                 QStringLiteral("alice"));
    auto* dm_header = new QLabel(dm.get());
    dm->labels().add_control(453, dm_header);
    for (int id : {234, 454, 480})
        dm->labels().add_control(id, new QPushButton(dm.get()));
    for (auto& w : windows)
        w->show();
    dm->show();

    // German first and then back to English, so the second pass starts from texts that a relabel
    // wrote and not from those the windows were built with.
    for (int language_now : {kGerman, kEnglish}) {
        SCOPED_TRACE(language_now);
        const int before = language_now == kGerman ? kEnglish : kGerman;
        // What the settings window's language chooser does.
        ui_settings().language = language_now;
        apply_ui_texts();
        save_ui_settings();

        auto check = [&](QWidget* window, WidgetLabels& labels, const std::vector<Caption>& list) {
            for (const Caption& c : list) {
                const QString shown = caption_of(window, labels, c);
                EXPECT_EQ(shown, text_in(language_now, c.key)) << c.key;
                // Some captions may be spelt the same in both languages. For those the old text is
                // also the right one, and the inequality check would wrongly fail.
                if (text_in(before, c.key) != text_in(language_now, c.key)) {
                    EXPECT_NE(shown, text_in(before, c.key)) << c.key;
                }
            }
        };
        // The main window's captions, through its controls by id.
        for (const Caption& c : kMainCaptions) {
            EXPECT_EQ(widget_caption(main->control(c.id)), text_in(language_now, c.key)) << c.key;
        }
        EXPECT_EQ(widget_caption(main->control(240)), version_label_text());
        for (std::size_t i = 0; i < windows.size(); ++i)
            check(windows[i].get(), windows[i]->labels(), expected_captions()[i].captions);
        // The count must be 3 after the second pass too, which shows that a relabel replaces the
        // entries and does not append to them.
        EXPECT_EQ(theme->count(), 3);
        EXPECT_EQ(theme->itemText(2), text_in(language_now, "theme_dragon"));
        EXPECT_EQ(sfx->itemText(0), text_in(language_now, "sfx_theme_default"));
        EXPECT_EQ(sfx->currentIndex(), 2);
        EXPECT_EQ(indexer->itemText(1), text_in(language_now, "indexer_junglebus"));
        EXPECT_EQ(indexer->currentIndex(), 1);
        // Nothing in the test moves this chooser, so the relabel has to select the current
        // language: index 3, then index 0.
        EXPECT_EQ(language->currentIndex(), language_now);
        EXPECT_EQ(language->count(), kUiLanguageCount);
        EXPECT_EQ(dm->windowTitle(),
                  text_in(language_now, "dm_title") + QStringLiteral(" - @alice"));
        EXPECT_EQ(dm_header->text(),
                  format_ui_text(text_in(language_now, "dm_with"), {QStringLiteral("alice")}));
        EXPECT_EQ(widget_caption(dm->labels().control(454)), text_in(language_now, "dm_recall"));
        // The newlines on both sides make this match a whole line of the file, not a part of a
        // longer value.
        EXPECT_TRUE(
            data_.read("vn_ui.txt")
                .contains(QByteArray("\nlang=") + ui_language_entry(language_now).code + "\n"));
    }
    // The sound-theme refill was never taken for a choice of the user.
    EXPECT_EQ(sfx_user_changes, 0);
    EXPECT_EQ(ui_settings().sfx_theme, 2);

    // A closed window is no longer relabelled.
    windows[0]->close();
    // The loop ended in English, so a closed window that is left alone still has its English title
    // after this switch to German. The object is closed but not deleted, so its title can still be
    // read.
    ui_settings().language = kGerman;
    apply_ui_texts();
    EXPECT_EQ(windows[0]->windowTitle(), text_in(kEnglish, "contacts_title"));
    dm->close();
    main->close();
}

TEST_F(RelabelWindowTest, ToolWindowsAndTheMainWindowComeBackWhereTheyWere) {
    // Each line holds a slot name, x, y, width, height and an open flag. It must be written before
    // the main window is constructed, as place and size are checked before show().
    data_.write("vn_dm_wnd.txt", "main 40 50 900 700 1\n");
    auto main = std::make_unique<MainWindow>();
    EXPECT_EQ(main->size(), QSize(900, 700));
    EXPECT_EQ(main->pos(), QPoint(40, 50));
    main->show();
    // The start-up ends once the window is shown: the windows of the last
    // run (none here) are reopened.
    QApplication::processEvents();

    auto contacts =
        std::make_unique<PlacedToolWindow>(QStringLiteral("VNContacts"), SlotKind::Contacts);
    // The size before show() differs from the final one, so the line awaited below must come from
    // the move and resize made on the open window.
    contacts->resize(500, 400);
    contacts->show();
    contacts->move(30, 40);
    contacts->resize(520, 410);
    ASSERT_TRUE(test::wait_until([&] {
        return data_.read("vn_dm_wnd.txt").contains("contacts 30 40 520 410 1\n");
    })) << data_.read("vn_dm_wnd.txt").toStdString();
    // Closing the main window with the contacts window open keeps it open.
    main->close();
    // Destroyed without close() being called on it, so the open flag must still be 1 in the file.
    contacts.reset();
    EXPECT_TRUE(data_.read("vn_dm_wnd.txt").contains("contacts 30 40 520 410 1\n"))
        << data_.read("vn_dm_wnd.txt").toStdString();
    EXPECT_TRUE(data_.read("vn_dm_wnd.txt").contains("main 40 50 900 700 1\n"));
    stop_node();

    // The next start: the slot says open, and a new window takes its place.
    test::reset_gui_core();
    // The reset comes before this load so that the open flag and the place are taken from the file
    // and not left over from the first half of the test.
    load_window_layout();
    EXPECT_TRUE(window_layout().contacts.open);
    install_widget_placement_hooks();
    PlacedToolWindow again(QStringLiteral("VNContacts"), SlotKind::Contacts);
    again.show();
    EXPECT_EQ(again.size(), QSize(520, 410));
    EXPECT_EQ(again.pos(), QPoint(30, 40));
    // Closed by the user: the slot remembers it closed.
    again.close();
    EXPECT_TRUE(data_.read("vn_dm_wnd.txt").contains("contacts 30 40 520 410 0\n"));
}

// The tool windows open at the last exit come back once the main window is
// on the screen, so that they come up above it: contacts, favourite channels,
// direct messages, threads, each above the one before.
TEST_F(RelabelWindowTest, ToolWindowsOfTheLastRunOpenAfterTheMainWindowIsShownInOrder) {
    // The slots are listed in another order than the one expected below, so reopening them in file
    // order would fail.
    data_.write("vn_dm_wnd.txt",
                "msg 100 100 390 340 1\nthreads 120 120 410 430 1\n"
                "contacts 140 140 464 380 1\nchlist 160 160 376 440 1\nmain 40 50 900 700 1\n");
    // Every top-level window in the order it is shown.
    struct ShowOrder : QObject {
        // Installed on the application, the filter sees events for every object, hence the
        // isWindow() test that drops child widgets. It passes on the base class's answer, so no
        // event is swallowed.
        bool eventFilter(QObject* watched, QEvent* event) override {
            auto* w = qobject_cast<QWidget*>(watched);
            if (event->type() == QEvent::Show && w != nullptr && w->isWindow())
                shown.append(w->objectName());
            return QObject::eventFilter(watched, event);
        }
        QStringList shown;
    } order;
    qApp->installEventFilter(&order);
    auto main = std::make_unique<MainWindow>();
    EXPECT_TRUE(order.shown.isEmpty()) << order.shown.join(' ').toStdString();
    main->show();
    const QStringList expected = {"VelkoNodeWnd", "VNContacts", "VNChannelList", "VNMessages",
                                  "VNThreads"};
    // Waiting for at least five lets a surplus window end the wait at once; the exact comparison
    // below then reports it.
    EXPECT_TRUE(test::wait_until([&] { return order.shown.size() >= expected.size(); }));
    qApp->removeEventFilter(&order);
    EXPECT_EQ(order.shown, expected);
    main->close();
}

}  // namespace
}  // namespace vn
