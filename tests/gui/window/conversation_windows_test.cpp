// The conversation windows offscreen, driven as a user drives them, against
// the scripted node that records every line it reads: the settings window's
// toggles (and nothing while a question is open), a thread reply with its
// pending echo, a direct-message window that refuses a non-friend, hiding and
// unhiding through the hidden-messages window, the drawn buttons, and the
// reaction menu's emoji drawn with real glyphs.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QGlyphRun>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRawFont>
#include <QTest>
#include <QTextCursor>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>

#include "gui/dialogs/conversation_logic.h"
#include "gui/dialogs/conversation_widgets.h"
#include "gui/dialogs/labelled_widget.h"
#include "gui/dialogs/list_row_delegate.h"
#include "gui/dialogs/list_tool_window.h"
#include "gui/dialogs/list_window_hooks.h"
#include "gui/dialogs/owner_button.h"
#include "gui/dialogs/prompt_dialog.h"
#include "gui/dialogs/readme_pages.h"
#include "gui/dialogs/theme_menu_widget.h"
#include "gui/shell/app_fonts.h"
#include "gui/shell/chat_lines.h"
#include "gui/shell/chat_log_widget.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/node_child.h"
#include "gui/shell/node_commands.h"
#include "gui/shell/pending_send.h"
#include "gui/shell/ui_flows.h"
#include "gui/shell/ui_relabel.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/cursor_files.h"
#include "gui/views/html_view.h"
#include "gui/views/look.h"
#include "gui/webview/theme_apply.h"
#include "tests/gui/support/gui_test_support.h"
#include "tests/gui/window/drawn_button_texts.h"
#include "tests/gui/window/program_windows.h"

namespace vn {
namespace {

const QString kThreadRootTx = QStringLiteral("c0").repeated(32);

template <typename W>
W* child_with_id(QWidget* window, int id) {
    for (W* w : window->findChildren<W*>()) {
        if (w->property("control_id").toInt() == id)
            return w;
    }
    return nullptr;
}

class ConversationWindowsTest : public test::NodeBackedTest {
  protected:
    void SetUp() override {
        NodeBackedTest::SetUp();
        install_conversation_window_widgets();
        ui_settings().timestamps = false;
        gui_hooks().show_info_box = [this](QObject* owner, const QString& title,
                                           const QString& text) {
            boxes.append(title + QStringLiteral(" | ") + text);
            box_owners.append(owner);
        };
        gui_hooks().show_warning_box = gui_hooks().show_info_box;
        gui_hooks().main_input = &main_input;
        list_window_hooks().show_window = [this](ListWindowKind kind, QObject* owner) {
            opened.append({kind, owner});
            return false;
        };
    }
    void TearDown() override {
        test::delete_program_windows();
        NodeBackedTest::TearDown();
    }

    void click(QWidget* window, int id) {
        QPushButton* b = child_with_id<QPushButton>(window, id);
        ASSERT_NE(b, nullptr) << id;
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // Alice in "general" with auto pay on, and Bob's message that roots the
    // thread kThreadRootTx.
    static void store_thread_root() {
        GuiChannelState& s = gui_channel_state();
        s.current_channel = QStringLiteral("general");
        s.own_handle = QStringLiteral("alice");
        ui_settings().autopay = true;
        ChatLine root;
        root.id = kThreadRootTx;
        root.kind = QStringLiteral("say");
        root.handle = QStringLiteral("bob");
        root.name = QStringLiteral("Bob");
        root.text = QStringLiteral("root text");
        root.location = QStringLiteral("general");
        root.time = 100;
        store_chat_line(root, -1, -1);
    }

    test::TempDataFolder data_;
    test::FakeInput main_input;
    QStringList boxes;
    QList<QObject*> box_owners;  // the owner each box was shown with
    // The list windows asked for, with their owners.
    QList<QPair<ListWindowKind, QObject*>> opened;
};

TEST_F(ConversationWindowsTest, SettingsTogglesSendTheirLinesAndNothingWhileAQuestionIsOpen) {
    ui_settings().lookup = true;
    ui_settings().indexer = 2;
    QList<int> sounds;
    conversation_hooks().play_sound = [&sounds](int id) { sounds.append(id); };
    int warnings = 0;
    conversation_hooks().confirm_autopay = [&warnings] {
        ++warnings;
        return true;
    };
    QStringList held;
    int indexer_after_snap = -1;
    QTimer::singleShot(0, [&] {
        QWidget* w = settings_window_widget();
        if (w == nullptr)
            return;
        click(w, 302);  // not connected: connect
        click(w, 492);
        click(w, 321);  // lookup is on: off
        click(w, 304);  // no wallet: its box, nothing sent
        gui_channel_state().wallet_connected = true;
        click(w, 304);  // the warning answered Yes
        click(w, 304);  // and off again
        click(w, 301);  // sounds on: the default theme's preview
        child_with_id<QComboBox>(w, kIndexerChooserId)->setCurrentIndex(0);
        set_command_hold(true);
        for (int id : {302, 492, 321, 304})
            click(w, id);
        child_with_id<QComboBox>(w, kIndexerChooserId)->setCurrentIndex(1);
        indexer_after_snap = child_with_id<QComboBox>(w, kIndexerChooserId)->currentIndex();
        held = held_commands();
        set_command_hold(false);
        QTest::keyClick(w, Qt::Key_Escape);
    });
    open_settings_window();  // modal: returns when Escape closed it
    EXPECT_EQ(settings_window_widget(), nullptr);
    EXPECT_EQ(sent_lines(),
              (QStringList{"trel peek", "trel connect", "trel status", "channel lookup off",
                           "auto pay on", "auto pay off", "indexer woc"}));
    EXPECT_TRUE(held.isEmpty()) << held.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(indexer_after_snap, 0);
    EXPECT_EQ(ui_settings().indexer, 0);
    EXPECT_EQ(warnings, 1);
    EXPECT_EQ(boxes, QStringList{ui_text("autopay_need_title") + QStringLiteral(" | ") +
                                 ui_text("autopay_need_wallet")});
    EXPECT_EQ(sounds, QList<int>{201});
    EXPECT_TRUE(ui_settings().sfx);
    EXPECT_TRUE(data_.read(QStringLiteral("vn_indexer.txt")).startsWith("woc"));
}

// Changing the language relabels the settings window's choosers; that
// refill is not the user choosing another indexer or theme, so nothing is sent
// to the node and neither setting moves, not even for a moment.
TEST_F(ConversationWindowsTest, ALanguageChangeSendsNoIndexerCommandAndKeepsTheTheme) {
    ui_settings().indexer = 2;
    ui_settings().theme = 1;
    int theme_changes = 0;
    gui_hooks().theme_changed = [&theme_changes] { ++theme_changes; };
    int indexer_shown = -1;
    QTimer::singleShot(0, [&] {
        QWidget* w = settings_window_widget();
        if (w == nullptr)
            return;
        child_with_id<QComboBox>(w, kLanguageChooserId)->setCurrentIndex(1);
        indexer_shown = child_with_id<QComboBox>(w, kIndexerChooserId)->currentIndex();
        QTest::keyClick(w, Qt::Key_Escape);
    });
    open_settings_window();
    const QStringList sent = sent_lines();
    const int changes = theme_changes;
    settings_chooser_changed(kLanguageChooserId, 0);
    EXPECT_EQ(sent, QStringList{"trel peek"}) << sent.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(indexer_shown, 2);
    EXPECT_EQ(ui_settings().indexer, 2);
    EXPECT_EQ(ui_settings().theme, 1);
}

// The balance and paymail lines follow a language change: their captions
// change, and the values the node gave stay.
TEST_F(ConversationWindowsTest, SettingsValueLinesFollowALanguageChange) {
    int german = -1;
    for (int language = 0; language < kUiLanguageCount; ++language) {
        if (QString::fromLatin1(ui_language_entry(language).code) == QLatin1String("de"))
            german = language;
    }
    ASSERT_GE(german, 0);
    ui_settings().language = 0;
    apply_ui_texts();
    const QString english_balance = ui_text("balance_from_trel");
    QString balance, paymail;
    QTimer::singleShot(0, [&] {
        QWidget* w = settings_window_widget();
        if (w == nullptr)
            return;
        show_settings_line(SettingsLine::Balance, english_balance + QStringLiteral("  1234 sats"));
        show_settings_line(SettingsLine::Paymail,
                           ui_text("paymail_from_trel") + QStringLiteral("  alice@b.c"));
        child_with_id<QComboBox>(w, kLanguageChooserId)->setCurrentIndex(german);
        balance = widget_caption(child_with_id<QLabel>(w, 491));
        paymail = widget_caption(child_with_id<QLabel>(w, 493));
        QTest::keyClick(w, Qt::Key_Escape);
    });
    open_settings_window();
    ASSERT_EQ(ui_language(), german);
    EXPECT_NE(ui_text("balance_from_trel"), english_balance);
    EXPECT_EQ(balance.toStdString(),
              (ui_text("balance_from_trel") + QStringLiteral("  1234 sats")).toStdString());
    EXPECT_EQ(paymail.toStdString(),
              (ui_text("paymail_from_trel") + QStringLiteral("  alice@b.c")).toStdString());
}

// Escape closes the settings window wherever the keys are: on a button, in
// a chooser whose list is dropped (where the list would take it), and in
// the hidden-messages window opened from it, which goes with it.
TEST_F(ConversationWindowsTest, EscapeClosesSettingsFromAnyControlADroppedListAndTheHiddenWindow) {
    const struct {
        const char* name;
        std::function<QWidget*(QWidget* settings)> target;
    } cases[] = {
        {"button", [](QWidget* w) -> QWidget* { return child_with_id<QPushButton>(w, 301); }},
        {"dropped theme list",
         [](QWidget* w) -> QWidget* {
             auto* chooser = child_with_id<QComboBox>(w, kThemeChooserId);
             chooser->showPopup();
             return chooser->view();
         }},
        {"hidden-messages window",
         [this](QWidget* w) -> QWidget* {
             click(w, kSettingsHiddenButton);
             HiddenWindow* hidden = hidden_window_widget();
             return hidden != nullptr ? hidden->list() : nullptr;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool pressed = false;
        bool still_open = false;
        QTimer::singleShot(0, [&] {
            QWidget* settings = settings_window_widget();
            QWidget* target = settings != nullptr ? c.target(settings) : nullptr;
            if (target == nullptr)
                return;
            pressed = true;
            QTest::keyClick(target, Qt::Key_Escape);
            // One Escape only: a window still open afterwards is noted and closed.
            QTimer::singleShot(50, settings, [settings, &still_open] {
                still_open = true;
                settings->close();
            });
        });
        open_settings_window();
        EXPECT_TRUE(pressed);
        EXPECT_FALSE(still_open);
        EXPECT_EQ(settings_window_widget(), nullptr);
        EXPECT_EQ(hidden_window_widget(), nullptr);
    }
}

// The modal settings window blocks every window but its own: the hidden
// window it opens must be its child to take input.
TEST_F(ConversationWindowsTest, TheHiddenWindowFromSettingsIsOwnedByTheSettingsWindow) {
    QWidget* settings = nullptr;
    QWidget* hidden_owner = nullptr;
    QTimer::singleShot(0, [&] {
        settings = settings_window_widget();
        if (settings == nullptr)
            return;
        click(settings, kSettingsHiddenButton);
        if (HiddenWindow* hidden = hidden_window_widget()) {
            hidden_owner = hidden->parentWidget();
        }
        QTest::keyClick(settings, Qt::Key_Escape);
    });
    open_settings_window();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(hidden_owner, settings);
}

// The status and paymail lines end in an ellipsis when they are wider than
// their label, and are shown whole when they fit; a cut-off address without
// the ellipsis reads as a whole but wrong address.
TEST_F(ConversationWindowsTest, SettingsWalletLinesEndInAnEllipsisWhenTooWide) {
    const QString address = QStringLiteral("17DVtuwtBZigbx1rNRR9HYBXV2vLcEmGQ7");
    const QString too_wide_status = address + QStringLiteral(" ") + address;
    const QString long_paymail =
        ui_text("paymail_from_trel") +
        QStringLiteral("  alice.with.a.long.name@fakenet.example.test.of.many.labels");
    const QString short_paymail = ui_text("paymail_from_trel") + QStringLiteral("  a@b.c");
    struct Shown {
        int id;
        QString text;
        QString full;
        int fits_in;
    };
    QList<Shown> shown;
    QTimer::singleShot(0, [&] {
        QWidget* w = settings_window_widget();
        if (w == nullptr)
            return;
        const QList<QPair<SettingsLine, QString>> lines = {{SettingsLine::Status, too_wide_status},
                                                           {SettingsLine::Paymail, long_paymail},
                                                           {SettingsLine::Paymail, short_paymail},
                                                           {SettingsLine::Status, address}};
        for (const auto& [line, text] : lines) {
            show_settings_line(line, text);
            const int id = line == SettingsLine::Status ? 490 : 493;
            QLabel* label = child_with_id<QLabel>(w, id);
            if (label == nullptr)
                continue;
            shown.append({id, label->text(), text,
                          label->width() - label->fontMetrics().horizontalAdvance(label->text())});
        }
        QTest::keyClick(w, Qt::Key_Escape);
    });
    open_settings_window();
    ASSERT_EQ(shown.size(), 4);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(shown[i].id);
        EXPECT_TRUE(shown[i].text.endsWith(QChar(0x2026))) << shown[i].text.toStdString();
        EXPECT_TRUE(shown[i].full.startsWith(shown[i].text.chopped(1)))
            << shown[i].text.toStdString();
        EXPECT_GE(shown[i].fits_in, 0);
    }
    EXPECT_EQ(shown[2].text, short_paymail);
    EXPECT_EQ(shown[3].text, address);
}

// The balance line holds its caption and the number: the number is never
// cut, in any language, and the line never draws past its label. A number
// too wide for the line beside any caption is shown without its unit.
TEST_F(ConversationWindowsTest, SettingsBalanceLineKeepsTheNumberWhole) {
    struct Case {
        QString number;
        bool with_unit;
    } cases[] = {{QStringLiteral("12345678"), true},
                 {QStringLiteral("2100000000000000"), true},
                 {QStringLiteral("2100000000000000000000"), false}};
    struct Shown {
        QString text;
        QString caption;
        int fits_in;
    };
    for (const Case& c : cases) {
        const QString value = QStringLiteral("  ") + c.number + QStringLiteral(" sats");
        QList<Shown> shown;
        for (int language = 0; language < kUiLanguageCount; ++language) {
            ui_settings().language = language;
            QTimer::singleShot(0, [&] {
                QWidget* w = settings_window_widget();
                if (w == nullptr)
                    return;
                show_settings_line(SettingsLine::Balance, ui_text("balance_from_trel") + value);
                if (QLabel* label = child_with_id<QLabel>(w, 491)) {
                    shown.append(
                        {label->text(), ui_text("balance_from_trel"),
                         label->width() - label->fontMetrics().horizontalAdvance(label->text())});
                }
                QTest::keyClick(w, Qt::Key_Escape);
            });
            open_settings_window();
        }
        ASSERT_EQ(shown.size(), kUiLanguageCount);
        for (const Shown& s : shown) {
            SCOPED_TRACE(s.text.toStdString());
            EXPECT_GE(s.fits_in, 0);
            if (!c.with_unit) {
                EXPECT_EQ(s.text, c.number);
                continue;
            }
            ASSERT_TRUE(s.text.endsWith(value));
            // What stands before the number is the caption, whole or
            // shortened with an ellipsis.
            const QString head = s.text.chopped(value.size());
            EXPECT_TRUE(head == s.caption ||
                        (head.endsWith(QChar(0x2026)) && s.caption.startsWith(head.chopped(1))));
        }
    }
}

// The thread window's hint is longer than its line in English and other
// languages: it ends in an ellipsis instead of being cut through a letter.
TEST_F(ConversationWindowsTest, ThreadHintIsNeverCutThroughALetter) {
    store_thread_root();
    for (int language = 0; language < kUiLanguageCount; ++language) {
        ui_settings().language = language;
        open_thread_window(kThreadRootTx);
        ThreadWindow* w = thread_window_widget();
        ASSERT_NE(w, nullptr);
        for (QLabel* label : w->findChildren<QLabel*>()) {
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width())
                << language << ": " << label->text().toStdString();
        }
        delete w;
    }
}

// The thread, profile and read-me page windows left open while German is
// chosen show the texts of the same window opened in German: the window
// title, labels (the thread window's hint among them) and buttons.
TEST_F(ConversationWindowsTest, ThreadProfileAndPageWindowsFollowALanguageChange) {
    // The program's list-window hooks: the page viewer is retitled through them.
    install_list_window_hooks();
    store_thread_root();
    const auto texts = [](QWidget* window) {
        QStringList out{window->windowTitle()};
        for (QLabel* label : window->findChildren<QLabel*>())
            out.append(label->text());
        for (QPushButton* button : window->findChildren<QPushButton*>())
            out.append(button->text());
        return out.join(QLatin1Char('|')).toStdString();
    };
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<QWidget*()> window;
    } cases[] = {
        {"thread", [] { open_thread_window(kThreadRootTx); },
         []() -> QWidget* { return thread_window_widget(); }},
        {"profile", [] { open_own_profile_window(); }, [] { return profile_window_widget(); }},
        {"read-me page", [] { open_legal_window(readme_page(225), nullptr); },
         []() -> QWidget* {
             for (QWidget* w : QApplication::topLevelWidgets()) {
                 if (w->objectName() == QLatin1String("VNLegal") && w->isVisible())
                     return w;
             }
             return nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui_settings().language = 0;
        apply_ui_texts();
        c.open();
        QWidget* window = c.window();
        ASSERT_NE(window, nullptr);
        ui_settings().language = 3;
        apply_ui_texts();
        const std::string relabelled = texts(window);
        delete window;
        c.open();
        window = c.window();
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(relabelled, texts(window));
        delete window;
    }
}

// The buttons of the prompts, the settings window and the thread and
// direct-message windows show their whole texts in every language: their
// fixed sizes were made for the button font (German "Abbrechen" was cut to
// "Abbrec..." on every prompt's Cancel button).
TEST_F(ConversationWindowsTest, TheDialogsDrawnButtonsShowTheirWholeTextsInEveryLanguage) {
    store_thread_root();
    GuiChannelState& s = gui_channel_state();
    s.own_handle = QStringLiteral("alice");
    s.friends.append(ContactEntry{QStringLiteral("Bob"), {}});
    for (int language = 0; language < kUiLanguageCount; ++language) {
        SCOPED_TRACE(language);
        ui_settings().language = language;
        apply_ui_texts();
        QStringList shortened;
        QTimer::singleShot(0, [&shortened] {
            if (QWidget* w = settings_window_widget()) {
                shortened += test::tool_buttons_shortened(w);
                QTest::keyClick(w, Qt::Key_Escape);
            }
        });
        open_settings_window();
        QTimer::singleShot(0, [&shortened] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                shortened += test::tool_buttons_shortened(dialog);
                QTest::keyClick(dialog, Qt::Key_Escape);
            }
        });
        QString out;
        EXPECT_FALSE(prompt_text(nullptr, QStringLiteral("t"), QStringLiteral("c"), out, 20));
        open_thread_window(kThreadRootTx);
        ASSERT_NE(thread_window_widget(), nullptr);
        shortened += test::tool_buttons_shortened(thread_window_widget());
        delete thread_window_widget();
        open_dm_window(QStringLiteral("bob"), false);
        ASSERT_EQ(open_dm_windows().size(), 1);
        shortened +=
            test::tool_buttons_shortened(qobject_cast<QWidget*>(open_dm_windows().first()->window));
        destroy_conversation_windows();
        EXPECT_EQ(shortened.join(QStringLiteral(" | ")).toStdString(), "");
    }
}

TEST_F(ConversationWindowsTest, ThreadWindowSendsTheReplyAndShowsItsPendingEcho) {
    store_thread_root();

    open_thread_window(QStringLiteral("not-a-txid"));
    EXPECT_EQ(boxes,
              QStringList{ui_text("thread") + QStringLiteral(" | ") + ui_text("cannot_thread")});
    EXPECT_EQ(thread_window_widget(), nullptr);

    open_thread_window(kThreadRootTx);
    ThreadWindow* w = thread_window_widget();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->text_view()->toPlainText().contains(QStringLiteral("@bob says: root text")));
    QTest::keyClicks(w->input(), QStringLiteral("  my reply "));
    QTest::keyClick(w->input(), Qt::Key_Return);
    EXPECT_EQ(pending_send().kind, 2);
    EXPECT_TRUE(w->input()->text().isEmpty());
    EXPECT_TRUE(w->text_view()->toPlainText().contains(QStringLiteral("You reply: my reply")));
    // A second reply waits for the first to settle.
    QTest::keyClicks(w->input(), QStringLiteral("again"));
    click(w, 420);
    EXPECT_EQ(sent_lines(),
              QStringList{QStringLiteral("thread ") + kThreadRootTx + QStringLiteral(" my reply")});
    // Recall opens the thread recall window owned by the thread window.
    click(w, 470);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().first, ListWindowKind::ThreadRecall);
    EXPECT_EQ(opened.first().second, w);
    // Closing gives the pending text back to the main input.
    w->close();
    EXPECT_EQ(thread_window_widget(), nullptr);
    EXPECT_EQ(open_thread_window(), nullptr);
    EXPECT_EQ(main_input.text, QStringLiteral("my reply"));
}

// The node may close the thread window (a ban from its channel) while the
// user is still looking at its "leave thread" question: the question goes with
// the window and the leave step reads nothing of the window that is gone.
TEST_F(ConversationWindowsTest, ABanThatClosesTheThreadWindowDuringItsLeaveQuestionEndsCleanly) {
    store_thread_root();
    open_thread_window(kThreadRootTx);
    ThreadWindow* w = thread_window_widget();
    ASSERT_NE(w, nullptr);
    bool banned = false;
    // The fallback that answers a question box left open ends with this test:
    // run later, it would answer the next test's box.
    QObject this_test;
    QTimer::singleShot(0, [&] {
        on_banned_from_channel(QStringLiteral("general"));
        banned = true;
        QTimer::singleShot(100, &this_test, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->reject();
        });
    });
    click(w, 423);  // leave: the question box runs until the ban closes the window
    EXPECT_TRUE(banned);
    EXPECT_EQ(thread_window_widget(), nullptr);
}

TEST_F(ConversationWindowsTest, ThreadReplyInputOffersMentionsAsTheMainInputDoes) {
    store_thread_root();
    gui_channel_state().presence = {{QStringLiteral("bonnie"), 0}, {QStringLiteral("carol"), 0}};
    open_thread_window(kThreadRootTx);
    ThreadWindow* w = thread_window_widget();
    ASSERT_NE(w, nullptr);
    ConversationInput* input = w->input();
    const auto rows = [&] {
        QStringList out;
        if (QListWidget* list = w->suggestions()->list()) {
            for (int i = 0; i < list->count(); ++i)
                out.append(list->item(i)->text());
        }
        return out;
    };

    // Those present first, then the thread channel's speakers.
    QTest::keyClicks(input, QStringLiteral("hi @bo"));
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("@bonnie"), QStringLiteral("@bob")}));
    // Down picks the next row and Enter takes it; nothing is sent.
    QTest::keyClick(input, Qt::Key_Down);
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(input->text(), QStringLiteral("hi @bob "));
    EXPECT_EQ(w->suggestions()->list(), nullptr);
    EXPECT_TRUE(sent_lines().isEmpty());

    // Up wraps round, typing filters, Escape closes and keeps the text.
    QTest::keyClicks(input, QStringLiteral("@"));
    EXPECT_EQ(rows().size(), 3);
    QTest::keyClick(input, Qt::Key_Up);
    ASSERT_NE(w->suggestions()->list(), nullptr);
    EXPECT_EQ(w->suggestions()->list()->currentRow(), 2);
    QTest::keyClicks(input, QStringLiteral("c"));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("@carol")});
    QTest::keyClick(input, Qt::Key_Escape);
    EXPECT_EQ(w->suggestions()->list(), nullptr);
    EXPECT_EQ(input->text(), QStringLiteral("hi @bob @c"));
    EXPECT_EQ(thread_window_widget(), w);

    // Tab takes the choice without moving the focus on.
    QTest::keyClicks(input, QStringLiteral("a"));
    EXPECT_EQ(rows(), QStringList{QStringLiteral("@carol")});
    QTest::keyClick(input, Qt::Key_Tab);
    EXPECT_EQ(input->text(), QStringLiteral("hi @bob @carol "));

    // Leaving the input closes the list.
    QTest::keyClicks(input, QStringLiteral("@b"));
    ASSERT_NE(w->suggestions()->list(), nullptr);
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QApplication::sendEvent(input, &out);
    EXPECT_EQ(w->suggestions()->list(), nullptr);

    // With the list closed Enter sends the reply.
    QTest::keyClick(input, Qt::Key_Backspace);
    QTest::keyClick(input, Qt::Key_Backspace);
    EXPECT_EQ(w->suggestions()->list(), nullptr);
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(sent_lines(), QStringList{QStringLiteral("thread ") + kThreadRootTx +
                                        QStringLiteral(" hi @bob @carol")});
}

TEST_F(ConversationWindowsTest, DirectMessageWindowsOpenOnlyForFriendsAndSendWhispers) {
    GuiChannelState& s = gui_channel_state();
    s.own_handle = QStringLiteral("alice");
    s.friends.append(ContactEntry{QStringLiteral("Bob"), {}});
    ui_settings().autopay = true;

    open_dm_window(QStringLiteral("mallory"), false);
    open_dm_window(QStringLiteral("@Alice"), false);
    EXPECT_TRUE(open_dm_windows().isEmpty());
    EXPECT_EQ(boxes,
              (QStringList{ui_text("dm_title") + QStringLiteral(" | ") + ui_text("not_on_friends"),
                           ui_text("dm_title") + QStringLiteral(" | ") + ui_text("dm_self")}));
    open_dm_window(QStringLiteral(" $bob "), false);
    open_dm_window(QStringLiteral("@BOB"), false);
    ASSERT_EQ(open_dm_windows().size(), 1);
    DmWindowRecord* record = open_dm_windows().first();
    EXPECT_EQ(record->peer, QStringLiteral("bob"));
    auto* window = qobject_cast<QWidget*>(record->window);
    ASSERT_NE(window, nullptr);
    auto* input = dynamic_cast<ConversationInput*>(record->input);
    ASSERT_NE(input, nullptr);
    QTest::keyClicks(input, QStringLiteral("hi there"));
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_EQ(pending_send().kind, 3);
    EXPECT_TRUE(input->text().isEmpty());
    EXPECT_EQ(sent_lines(), QStringList{QStringLiteral("whisper bob hi there")});
    withdraw_pending_send();

    // Recall opens the DM recall window for this peer, owned by this window.
    click(window, 454);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().first, ListWindowKind::DmRecall);
    EXPECT_EQ(opened.first().second, window);
    EXPECT_EQ(dm_recall_peer(), QStringLiteral("bob"));

    // Unfriended while the window is open: Send refuses.
    s.friends.clear();
    boxes.clear();
    QTest::keyClicks(input, QStringLiteral("again"));
    click(window, 234);
    EXPECT_EQ(boxes,
              QStringList{ui_text("dm_title") + QStringLiteral(" | ") + ui_text("not_on_friends")});
    EXPECT_EQ(sent_lines(), QStringList{QStringLiteral("whisper bob hi there")});
    window->close();
    EXPECT_TRUE(open_dm_windows().isEmpty());
}

TEST_F(ConversationWindowsTest, TheSendBoxesOfDmAndThreadWindowsAreOwnedByTheAskingWindow) {
    store_thread_root();
    GuiChannelState& s = gui_channel_state();
    s.friends.append(ContactEntry{QStringLiteral("bob"), {}});
    open_dm_window(QStringLiteral("bob"), false);
    ASSERT_EQ(open_dm_windows().size(), 1);
    DmWindowRecord* dm = open_dm_windows().first();
    open_thread_window(kThreadRootTx);
    ThreadWindow* thread = thread_window_widget();
    ASSERT_NE(thread, nullptr);

    // Each case breaks one condition of the send, sends from one window and
    // expects one box owned by that window; the condition is then restored.
    struct Case {
        const char* name;
        bool from_dm;
        QString text;
        std::function<void(bool on)> refuse;
        const char* box_key;
    };
    const QString too_long(251, QLatin1Char('a'));
    const auto no_autopay = [](bool on) { ui_settings().autopay = !on; };
    const auto no_channel = [&s](bool on) {
        s.current_channel = on ? QStringLiteral("(no channel)") : QStringLiteral("general");
    };
    const std::vector<Case> cases = {
        {"dm not a friend", true, QStringLiteral("hi"),
         [&s](bool on) {
             s.friends.clear();
             if (!on)
                 s.friends.append(ContactEntry{QStringLiteral("bob"), {}});
         },
         "not_on_friends"},
        {"dm auto pay off", true, QStringLiteral("hi"), no_autopay, "vns_autopay_settings"},
        {"dm too long", true, too_long, [](bool) {}, "msg_too_long"},
        {"thread auto pay off", false, QStringLiteral("hi"), no_autopay, "vns_autopay_settings"},
        {"thread no channel", false, QStringLiteral("hi"),
         [&](bool on) {
             no_channel(on);
             const_cast<ThreadWindowInfo*>(open_thread_window())->thread_channel =
                 s.current_channel;
         },
         "join_first"},
        {"thread too long", false, too_long, [](bool) {}, "msg_too_long"},
    };
    for (const Case& c : cases) {
        boxes.clear();
        box_owners.clear();
        c.refuse(true);
        QObject* asking = c.from_dm ? dm->window : static_cast<QObject*>(thread);
        InputBoxSink* input = c.from_dm ? dm->input : open_thread_window()->input;
        input->set_input_text(c.text);
        click(qobject_cast<QWidget*>(asking), c.from_dm ? 234 : 420);
        c.refuse(false);
        ASSERT_EQ(boxes.size(), 1) << c.name;
        EXPECT_TRUE(boxes.first().endsWith(ui_text(c.box_key))) << c.name;
        EXPECT_EQ(box_owners.first(), asking) << c.name;
        EXPECT_EQ(pending_send().kind, 0) << c.name;
    }
    EXPECT_TRUE(sent_lines().isEmpty());
}

TEST_F(ConversationWindowsTest, ClosingADmWindowAbandonsOnlyItsOwnPendingWhisperToTheMainInput) {
    GuiChannelState& s = gui_channel_state();
    s.own_handle = QStringLiteral("alice");
    ui_settings().autopay = true;
    s.friends = {ContactEntry{QStringLiteral("bob"), {}},
                 ContactEntry{QStringLiteral("carol"), {}}};
    // The pending whisper goes to one peer; that peer's window or the other
    // peer's window is closed.
    struct Case {
        const char* pending_to;
        const char* closed_window;
        bool abandoned;
    };
    const Case cases[] = {{"bob", "bob", true}, {"carol", "bob", false}};
    for (const Case& c : cases) {
        main_input.text.clear();
        for (const char* peer : {"bob", "carol"})
            open_dm_window(QString::fromLatin1(peer), false);
        ASSERT_EQ(open_dm_windows().size(), 2);
        DmWindowRecord* sender = nullptr;
        DmWindowRecord* closed = nullptr;
        for (DmWindowRecord* r : open_dm_windows()) {
            if (iequals(r->peer, QString::fromLatin1(c.pending_to)))
                sender = r;
            if (iequals(r->peer, QString::fromLatin1(c.closed_window)))
                closed = r;
        }
        ASSERT_NE(sender, nullptr);
        ASSERT_NE(closed, nullptr);
        sender->input->set_input_text(QStringLiteral("whisper text"));
        send_dm(sender);
        ASSERT_EQ(pending_send().kind, 3) << c.pending_to;
        qobject_cast<QWidget*>(closed->window)->close();
        EXPECT_EQ(pending_send().kind, c.abandoned ? 0 : 3) << c.pending_to;
        EXPECT_EQ(main_input.text, c.abandoned ? QStringLiteral("whisper text") : QString())
            << c.pending_to;
        withdraw_pending_send();
        while (!open_dm_windows().isEmpty())
            qobject_cast<QWidget*>(open_dm_windows().first()->window)->close();
    }
}

TEST_F(ConversationWindowsTest, HideThenUnhidePostsThePageOpsAndKeepsTheHiddenFile) {
    ChatLine line;
    line.id = kThreadRootTx;
    line.kind = QStringLiteral("say");
    line.handle = QStringLiteral("bob");
    line.text = QStringLiteral("to hide");
    line.time = 50;
    store_chat_line(line, -1, -1);
    QStringList ops;
    VnHtmlView& chat = chat_view();
    chat.ready = true;
    chat.post_json = [&ops](const QString& json) { ops.append(json); };

    hide_line(kThreadRootTx);
    hide_line(kThreadRootTx);  // already hidden: nothing more
    EXPECT_EQ(ops, QStringList{QStringLiteral("{\"op\":\"hide\",\"id\":\"") + kThreadRootTx +
                               QStringLiteral("\"}")});
    EXPECT_EQ(data_.read(QStringLiteral("vn_hidden.txt")), kThreadRootTx.toUtf8() + "\n");

    open_hidden_window(nullptr);
    HiddenWindow* hidden = hidden_window_widget();
    ASSERT_NE(hidden, nullptr);
    ASSERT_EQ(hidden->list()->count(), 1);
    EXPECT_EQ(hidden->list()->item(0)->text(), QStringLiteral("@bob says: to hide"));
    click(hidden, 319);  // nothing selected: nothing unhidden
    EXPECT_TRUE(is_hidden(kThreadRootTx));
    hidden->list()->setCurrentRow(0);
    click(hidden, 319);
    EXPECT_FALSE(is_hidden(kThreadRootTx));
    EXPECT_TRUE(data_.read(QStringLiteral("vn_hidden.txt")).isEmpty());
    ASSERT_EQ(hidden->list()->count(), 1);
    EXPECT_EQ(hidden->list()->item(0)->text(), ui_text("hidden_empty"));
    // Unhiding rebuilds the chat page even though it is ready.
    EXPECT_TRUE(ops.last().startsWith(QStringLiteral("{\"op\":\"reset\"")))
        << ops.last().left(40).toStdString();
    hidden->close();
    EXPECT_EQ(hidden_window_widget(), nullptr);
    vn_web_detach(chat);
}

TEST_F(ConversationWindowsTest, DrawnButtonsPaintTheirLookAndFollowTheMouse) {
    apply_theme();
    PlacedToolWindow window(QStringLiteral("VNThread"), std::nullopt);
    auto* button = new QPushButton(QStringLiteral("X"), &window);
    button->setProperty("control_id", 420);
    button->setGeometry(10, 10, 100, 32);
    make_owner_button(button);
    window.resize(200, 100);
    window.show();
    EXPECT_TRUE(has_tool_parent(button));
    const QImage idle = button->grab().toImage();
    QTest::mouseMove(button, QPoint(50, 16));
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(button, &enter);
    const QImage hot = button->grab().toImage();
    EXPECT_EQ(idle.pixel(99, 0) | 0xFF000000u, tool_window_colours().window_bg);
    EXPECT_NE(idle.pixel(50, 14), hot.pixel(50, 14));
    // The program's drawn hand, not the system's.
    EXPECT_EQ(button->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(button->cursor().hotSpot(), QPoint(kHandCursorHotX, kCursorHotY));
    EXPECT_EQ(button->cursor().pixmap().toImage(), program_hand_cursor().pixmap().toImage());
}

TEST_F(ConversationWindowsTest, ADoubleClickOnAFallbackLogLineOpensItsThread) {
    gui_channel_state().current_channel = QStringLiteral("general");
    ChatLogWidget log(nullptr);
    log.resize(400, 200);
    log.show();
    log.append_colored(QStringLiteral("@bob says: root\r\n"), 0xFFFFFFFF, 10);
    ChatLine root;
    root.id = kThreadRootTx;
    root.kind = QStringLiteral("say");
    root.handle = QStringLiteral("bob");
    root.text = QStringLiteral("root");
    store_chat_line(root, 0, static_cast<std::int32_t>(log.text_length()));
    QTextCursor cursor(log.document());
    cursor.setPosition(3);
    QTest::mouseDClick(log.viewport(), Qt::LeftButton, {}, log.cursorRect(cursor).center());
    ASSERT_NE(thread_window_widget(), nullptr);
    EXPECT_EQ(open_thread_window()->thread_id, kThreadRootTx);
    thread_window_widget()->close();
}

TEST_F(ConversationWindowsTest, ListRowDelegatePaintsHoverAndSelection) {
    apply_theme();
    QListWidget list;
    list.resize(300, 200);
    list.addItem(QStringLiteral("row"));
    auto* delegate = new ListRowDelegate(
        [](const QModelIndex&) {
            ListRow row;
            row.title = QStringLiteral("ab");
            return row;
        },
        &list);
    list.setItemDelegate(delegate);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 300, kListRowHeight);
    auto paint_with = [&](QStyle::State state) {
        QImage image(300, kListRowHeight, QImage::Format_ARGB32);
        QPainter painter(&image);
        option.state = state;
        delegate->paint(&painter, option, list.model()->index(0, 0));
        painter.end();
        return image.pixel(270, 10) | 0xFF000000u;
    };
    const QRgb normal = paint_with(QStyle::State_Enabled);
    // The pointer over the row makes it the hot one.
    QMouseEvent move(QEvent::MouseMove, QPointF(150, 20), QPointF(150, 20), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(list.viewport(), &move);
    EXPECT_EQ(delegate->hot_row(), 0);
    const QRgb hover = paint_with(QStyle::State_Enabled);
    const QRgb selected = paint_with(QStyle::State_Enabled | QStyle::State_Selected);
    EXPECT_EQ(normal, tool_window_colours().list_bg);
    EXPECT_NE(hover, normal);
    EXPECT_NE(selected, hover);
    EXPECT_EQ(delegate->sizeHint(option, {}).height(), kListRowHeight);
}

TEST_F(ConversationWindowsTest, ThemeMenuReturnsTheRowReleasedOnOrNothing) {
    const QList<ThemeMenuItem> items{{5, QStringLiteral("first"), false},
                                     {0, QString(), true},
                                     {7, QStringLiteral("second"), false}};
    auto run_with = [&](const std::function<void(QWidget*)>& act) {
        QTimer::singleShot(0, [act] {
            if (QWidget* popup = QApplication::activePopupWidget())
                act(popup);
        });
        return run_theme_menu_popup(nullptr, QPoint(20, 20), items);
    };
    EXPECT_EQ(run_with([](QWidget* p) {
                  QTest::mouseClick(p, Qt::LeftButton, {}, {30, 6 + 40 + 10});
              }),
              7);
    EXPECT_EQ(run_with([](QWidget* p) {
                  QTest::mouseClick(p, Qt::LeftButton, {}, {30, 6 + 34});
              }),
              0);  // the separator
    EXPECT_EQ(run_with([](QWidget* p) { QTest::keyClick(p, Qt::Key_Escape); }), 0);
    EXPECT_EQ(show_theme_menu(nullptr, {}, {}), 0);
}

// The reaction menu names each reaction with its emoji: every character of
// every row, the emoji included, must come out as a real glyph of some
// installed font in the menu's font and its fallbacks, not as the empty box
// of a missing glyph (glyph 0).
TEST_F(ConversationWindowsTest, ReactionMenuRowsDrawEveryEmojiWithARealGlyph) {
    const QList<ThemeMenuItem> rows = reaction_menu_rows();
    ASSERT_FALSE(rows.isEmpty());
    for (const ThemeMenuItem& row : rows) {
        QTextLayout layout(row.text, app_fonts().ui);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        int glyphs = 0;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            for (quint32 index : run.glyphIndexes()) {
                ++glyphs;
                EXPECT_NE(index, 0u)
                    << row.text.toStdString() << " in " << run.rawFont().familyName().toStdString();
            }
        }
        EXPECT_GT(glyphs, 0) << row.text.toStdString();
    }
}

// A menu opened on a right-button press (the pages post "context" on
// mouse-down) sees that button's release next; only the left button chooses.
TEST_F(ConversationWindowsTest, ThemeMenuSurvivesTheReleaseOfTheButtonThatOpenedIt) {
    const QList<ThemeMenuItem> items{{5, QStringLiteral("first"), false},
                                     {7, QStringLiteral("second"), false}};
    QWidget page;
    page.resize(200, 200);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    struct Case {
        const char* name;
        Qt::MouseButton held;  // down when the menu shows (NoButton: none)
        Qt::MouseButton released;
        int expected;  // the chosen id, or -1: still open after the release
    };
    const Case cases[] = {
        {"right press, right release", Qt::RightButton, Qt::RightButton, -1},
        {"no press, right release", Qt::NoButton, Qt::RightButton, -1},
        {"left press, its own release", Qt::LeftButton, Qt::LeftButton, -1},
        {"right press, left release", Qt::RightButton, Qt::LeftButton, 7},
        {"no press, left release", Qt::NoButton, Qt::LeftButton, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Buttons another test left down would count as held.
        for (Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton}) {
            if (QGuiApplication::mouseButtons().testFlag(b))
                QTest::mouseRelease(&page, b, {}, {10, 10});
        }
        if (c.held != Qt::NoButton)
            QTest::mousePress(&page, c.held, {}, {10, 10});
        int still_open = 0;
        QTimer::singleShot(0, [&c, &still_open] {
            QWidget* popup = QApplication::activePopupWidget();
            if (popup == nullptr)
                return;
            QTest::mouseRelease(popup, c.released, {}, {30, 6 + 32 + 10});
            if (QApplication::activePopupWidget() == popup) {
                still_open = 1;
                // A left click, now a choice, picks the second row.
                QTest::mouseClick(popup, Qt::LeftButton, {}, {30, 6 + 32 + 10});
            }
        });
        const int chosen = run_theme_menu_popup(nullptr, QPoint(20, 20), items);
        EXPECT_EQ(still_open == 1 ? -1 : chosen, c.expected);
        if (still_open == 1) {
            EXPECT_EQ(chosen, 7);
        }
    }
}

// The contrast ratio of two colours by their relative luminance (1 for equal
// colours, 21 for black on white).
double contrast_ratio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](int v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A message box a dressed tool window owns (the thread window's leave
// question) keeps letters that stand out from its own background in both
// themes, also after a theme change has dressed the window again: the
// window's label colour is the theme's and must not reach the box.
TEST_F(ConversationWindowsTest, AMessageBoxOwnedByADressedToolWindowStaysReadable) {
    gui_hooks().theme_changed = [] { redress_open_windows(); };
    store_thread_root();
    open_thread_window(kThreadRootTx);
    ThreadWindow* w = thread_window_widget();
    ASSERT_NE(w, nullptr);
    for (const bool dark : {true, false, true}) {
        ui_settings().dark = dark;
        apply_theme();
        QMessageBox box(QMessageBox::Question, ui_text("leave_thread_title"),
                        ui_text("leave_thread_q"), QMessageBox::Ok | QMessageBox::Cancel, w);
        box.show();
        QApplication::processEvents();
        const auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        const QImage image = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect place =
            QRect(label->mapTo(&box, QPoint(0, 0)), label->size()).intersected(image.rect());
        ASSERT_FALSE(place.isEmpty());
        // The most common colour under the text is its background; the
        // letters' strongest pixel is the one farthest from it.
        QMap<QRgb, int> counts;
        for (int y = place.top(); y <= place.bottom(); ++y) {
            for (int x = place.left(); x <= place.right(); ++x)
                ++counts[image.pixel(x, y)];
        }
        QRgb background = 0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > counts.value(background))
                background = it.key();
        }
        double strongest = 1.0;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            strongest = std::max(strongest, contrast_ratio(QColor(it.key()), QColor(background)));
        EXPECT_GE(strongest, 4.5) << dark << ": letters on "
                                  << QColor(background).name().toStdString();
        box.close();
    }
}

TEST_F(ConversationWindowsTest, AThemeChangeReachesOpenToolWindowsAndPrompts) {
    gui_hooks().theme_changed = [] { redress_open_windows(); };
    gui_channel_state().friends = {ContactEntry{QStringLiteral("bob"), {}}};
    ui_settings().dark = true;
    apply_theme();
    open_dm_window(QStringLiteral("bob"), false);
    ASSERT_EQ(open_dm_windows().size(), 1);
    auto* dm = qobject_cast<QWidget*>(open_dm_windows().first()->window);
    const auto background = [](const QWidget* w) {
        return w->palette().color(QPalette::Window).rgb();
    };
    // Inside the prompt's own loop: dressed in the dark colours, then the
    // theme turns light, then the prompt is cancelled.
    QList<QRgb> prompt_seen;
    QList<QRgb> theme_bg;
    QTimer::singleShot(0, [&] {
        QWidget* prompt = QApplication::activeModalWidget();
        if (prompt == nullptr)
            return;
        for (const bool dark : {true, false}) {
            ui_settings().dark = dark;
            apply_theme();
            prompt_seen.append(background(prompt));
            theme_bg.append(tool_window_colours().window_bg | 0xFF000000u);
        }
        QTest::keyClick(prompt, Qt::Key_Escape);
    });
    QString out;
    EXPECT_FALSE(prompt_text(nullptr, QStringLiteral("t"), QStringLiteral("c"), out, 20));
    ASSERT_EQ(theme_bg.size(), 2);
    EXPECT_NE(theme_bg[0], theme_bg[1]);
    EXPECT_EQ(prompt_seen, theme_bg);
    EXPECT_EQ(background(dm), theme_bg[1]);
    dm->close();
}

// The read-me page's colours are written into its document: a theme change
// while it is open gives the viewer the document built in the new colours
// (it kept the old one, a dark page in a light window).
TEST_F(ConversationWindowsTest, AThemeChangeRedrawsTheOpenReadMePage) {
    gui_hooks().theme_changed = [] { redress_open_windows(); };
    ui_settings().dark = true;
    apply_theme();
    open_legal_window(readme_page(225), nullptr);
    const QString dark_page = page_viewer_view().html;
    ASSERT_FALSE(dark_page.isEmpty());
    ui_settings().dark = false;
    apply_theme();
    EXPECT_NE(page_viewer_view().html, dark_page);
    EXPECT_EQ(page_viewer_view().html, readme_page(225).html);
    close_legal_page_window();
}

TEST_F(ConversationWindowsTest, PromptReturnsTheValueWithoutTrailingSpacesAndCancelLeavesItAlone) {
    auto answer = [](const QString& typed, int key) {
        QTimer::singleShot(0, [typed, key] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (dialog == nullptr)
                return;
            if (auto* edit = dialog->findChild<QLineEdit*>())
                QTest::keyClicks(edit, typed);
            QTest::keyClick(dialog, static_cast<Qt::Key>(key));
        });
    };
    QString out = QStringLiteral("untouched");
    // Trailing spaces go; leading blanks are part of the answer.
    answer(QStringLiteral("  lobby  "), Qt::Key_Return);
    EXPECT_TRUE(prompt_text(nullptr, QStringLiteral("t"), QStringLiteral("c"), out, 20));
    EXPECT_EQ(out, QStringLiteral("  lobby"));
    out = QStringLiteral("untouched");
    answer(QStringLiteral("other"), Qt::Key_Escape);
    EXPECT_FALSE(prompt_text(nullptr, QStringLiteral("t"), QStringLiteral("c"), out, 20));
    answer(QStringLiteral("   "), Qt::Key_Return);
    EXPECT_FALSE(prompt_text(nullptr, QStringLiteral("t"), QStringLiteral("c"), out, 20));
    EXPECT_EQ(out, QStringLiteral("untouched"));
    // The input takes no more than the limit.
    answer(QString(25, QLatin1Char('x')), Qt::Key_Return);
    EXPECT_TRUE(prompt_text(nullptr, QStringLiteral("t"), QStringLiteral("c"), out, 20));
    EXPECT_EQ(out, QString(20, QLatin1Char('x')));

    gui_channel_state().friends = {ContactEntry{QStringLiteral("bob"), {}},
                                   ContactEntry{QStringLiteral("carol"), {}}};
    answer(QString(), Qt::Key_Return);
    EXPECT_TRUE(prompt_friend(out));
    EXPECT_EQ(out, QStringLiteral("@bob"));
    gui_channel_state().friends.clear();
    EXPECT_FALSE(prompt_friend(out));
    EXPECT_EQ(boxes,
              QStringList{ui_text("dm_title") + QStringLiteral(" | ") + ui_text("empty_friends")});
}

// A value over the limit (an initial text is shown whole) is not taken: an
// information box says the limit, titled with the prompt's title or with the
// application's when the prompt has none, and the prompt stays open for a
// shorter value.
TEST_F(ConversationWindowsTest, APromptRefusesAValueOverItsLimitWithABoxAndStaysOpen) {
    const struct {
        QString title;
        QString box_title;
    } cases[] = {
        {QStringLiteral("Set Join Fee"), QStringLiteral("Set Join Fee")},
        {QString(), ui_text("app_title")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box_title.toStdString());
        QString box_seen;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool prompt_open_after = false;
        QTimer poll;
        int step = 0;
        // A flow that goes another way (no box, or a box that stays) would
        // leave the prompt waiting for ever: past this time every window the
        // test meets is closed, and the test fails at the step it reached.
        QElapsedTimer waited;
        waited.start();
        bool gave_up = false;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (waited.elapsed() > 20000) {
                gave_up = true;
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                return;
            }
            if (step == 0 && modal != nullptr && box == nullptr) {
                step = 1;
                // Pressed after this tick: the box's own loop runs inside the
                // key press, and this timer does not fire again inside its
                // own tick.
                QTimer::singleShot(0, modal, [modal] { QTest::keyClick(modal, Qt::Key_Return); });
            } else if (step == 1 && box != nullptr) {
                step = 2;
                icon = box->icon();
                box_seen = box->windowTitle() + QStringLiteral(" | ") + box->text();
                box->button(QMessageBox::Ok)->click();
            } else if (step == 2 && modal != nullptr && box == nullptr) {
                step = 3;
                prompt_open_after = true;
                QTest::keyClick(modal, Qt::Key_Escape);
            }
        });
        poll.start(10);
        QString out = QStringLiteral("untouched");
        EXPECT_FALSE(prompt_text(nullptr, c.title, QStringLiteral("c"), out, 20,
                                 QString(25, QLatin1Char('7'))));
        poll.stop();
        EXPECT_FALSE(gave_up) << "the prompt's flow stopped at step " << step;
        EXPECT_EQ(icon, QMessageBox::Information);
        EXPECT_EQ(box_seen, c.box_title + QStringLiteral(" | ") +
                                format_ui_text(ui_text("max_chars"), {QStringLiteral("20")}));
        EXPECT_TRUE(prompt_open_after);
        EXPECT_EQ(out, QStringLiteral("untouched"));
    }
}

// A starting text longer than the limit is shown whole, but the limit holds:
// a character is taken again only once the text is within it, and a pasted
// or typed text is cut at the limit.
TEST_F(ConversationWindowsTest, AStartingTextOverTheLimitDoesNotLiftTheLimit) {
    QStringList seen;
    QTimer::singleShot(0, [&seen] {
        QWidget* dialog = QApplication::activeModalWidget();
        auto* edit = dialog != nullptr ? dialog->findChild<QLineEdit*>() : nullptr;
        if (edit == nullptr)
            return;
        seen.append(edit->text());
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, QStringLiteral("yz"));
        seen.append(edit->text());
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, QStringLiteral("abc"));
        seen.append(edit->text());
        edit->selectAll();
        edit->insert(QString(30, QLatin1Char('p')));
        seen.append(edit->text());
        QTest::keyClick(edit, Qt::Key_Escape);
    });
    QString out;
    EXPECT_FALSE(prompt_text(nullptr, QStringLiteral("t"), QStringLiteral("c"), out, 20,
                             QString(25, QLatin1Char('7'))));
    EXPECT_EQ(seen, (QStringList{QString(25, QLatin1Char('7')), QString(24, QLatin1Char('7')),
                                 QString(19, QLatin1Char('7')) + QLatin1Char('a'),
                                 QString(20, QLatin1Char('p'))}));
}

// With the friends' list dropped, Enter confirms the row the keys are on at
// once and Escape cancels, as they do with the list closed.
TEST_F(ConversationWindowsTest, TheFriendPickerTakesEnterAndEscapeWithItsListDropped) {
    gui_channel_state().friends = {ContactEntry{QStringLiteral("bob"), {}},
                                   ContactEntry{QStringLiteral("carol"), {}}};
    const struct {
        Qt::Key key;
        bool ok;
        QString out;
    } cases[] = {{Qt::Key_Return, true, QStringLiteral("@carol")},
                 {Qt::Key_Escape, false, QStringLiteral("untouched")}};
    for (const auto& c : cases) {
        bool still_open = false;
        QTimer::singleShot(0, [&c, &still_open] {
            QWidget* dialog = QApplication::activeModalWidget();
            auto* combo = dialog != nullptr ? dialog->findChild<QComboBox*>() : nullptr;
            if (combo == nullptr)
                return;
            combo->showPopup();
            QTest::keyClick(combo->view(), Qt::Key_Down);
            QTest::keyClick(combo->view(), c.key);
            // One key only: a dialog still open afterwards is noted and closed.
            QTimer::singleShot(50, dialog, [dialog, &still_open] {
                still_open = true;
                qobject_cast<QDialog*>(dialog)->reject();
            });
        });
        QString out = QStringLiteral("untouched");
        EXPECT_EQ(prompt_friend(out), c.ok) << c.key;
        EXPECT_FALSE(still_open) << c.key;
        EXPECT_EQ(out, c.out) << c.key;
    }
}

// The caption and the hint line of a prompt are two lines apart on screen:
// the rows the dialog paints text in, above the input, form two bands.
TEST_F(ConversationWindowsTest, APromptsCaptionAndHintDoNotOverlap) {
    int bands = -1;
    QTimer::singleShot(0, [&bands] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr)
            return;
        const QImage image = dialog->grab().toImage();
        const QRgb background = image.pixel(4, image.height() - 4);
        bool in_band = false;
        bands = 0;
        for (int y = 10; y < 60; ++y) {
            bool ink = false;
            for (int x = 16; x < 316 && !ink; ++x)
                ink = std::abs(qGray(image.pixel(x, y)) - qGray(background)) > 60;
            bands += ink && !in_band ? 1 : 0;
            in_band = ink;
        }
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    QString out;
    EXPECT_FALSE(prompt_text(
        nullptr, QStringLiteral("Set join fee"), QStringLiteral("Join fee in BSV (0.00001 to 1):"),
        out, 0, QStringLiteral("0.00001000"), QStringLiteral("Current fee: 0.00001000 BSV")));
    EXPECT_EQ(bands, 2);
}

}  // namespace
}  // namespace vn
