// Every kind of tool window, opened offscreen in each of the six languages,
// shows texts and never a key of the text table (a lookup that missed shows
// its key, as "channels_title" once did), no one-line label is cut off
// through a letter at its edge, and every drawn button shows its whole text;
// one left open through a language change shows what one opened in the new
// language shows.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSet>

#include <algorithm>
#include <iterator>

#include "gui/dialogs/labelled_widget.h"
#include "gui/dialogs/list_row_painter.h"
#include "gui/dialogs/list_tool_window.h"
#include "gui/dialogs/list_window_hooks.h"
#include "gui/dialogs/list_window_internals.h"
#include "gui/dialogs/tool_list_box.h"
#include "gui/dialogs/tool_windows.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/ui_relabel.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_text_table.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/html_view.h"
#include "tests/gui/support/gui_test_support.h"
#include "tests/gui/window/drawn_button_texts.h"

namespace vn {
namespace {

constexpr ListWindowKind kEveryToolWindow[] = {
    ListWindowKind::ChannelMenu, ListWindowKind::AdminMenu,    ListWindowKind::Locks,
    ListWindowKind::ReadMe,      ListWindowKind::Report,       ListWindowKind::Recall,
    ListWindowKind::DmRecall,    ListWindowKind::ThreadRecall, ListWindowKind::Snapshot,
    ListWindowKind::Contacts,    ListWindowKind::Threads,      ListWindowKind::DmList,
    ListWindowKind::Favourites,  ListWindowKind::Present,      ListWindowKind::AdminChannels,
    ListWindowKind::Banned,      ListWindowKind::Spend,        ListWindowKind::SpendZoom,
};

QSet<QString> text_table_keys() {
    QSet<QString> keys;
    for (const UiTextEntry& row : kUiTextsEn)
        keys.insert(QString::fromLatin1(row.key));
    return keys;
}

// The window title and every label's and button's text.
QStringList shown_texts(QWidget* window) {
    QStringList out{window->windowTitle()};
    for (QLabel* label : window->findChildren<QLabel*>())
        out.append(label->text());
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        out.append(button->text());
    return out;
}

// The one-line labels whose shown text is wider than the label, so that the
// label's edge cuts through a letter (a hint longer in some languages than
// its line must end in an ellipsis instead).
QStringList labels_cut_through_a_letter(QWidget* window) {
    QStringList cut;
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->wordWrap() || label->text().isEmpty() || !label->pixmap().isNull())
            continue;
        if (label->fontMetrics().horizontalAdvance(label->text()) > label->width())
            cut.append(label->text());
    }
    return cut;
}

// shown_texts, the entries of the window's choosers, and the documents of
// the spending charts (their note is a text of the table).
QStringList texts_and_documents(QWidget* window) {
    QStringList out = shown_texts(window);
    for (QComboBox* box : window->findChildren<QComboBox*>()) {
        for (int i = 0; i < box->count(); ++i)
            out.append(box->itemText(i));
    }
    for (VnHtmlView* view : {&spend_chart_view(), &spend_chart_large_view()})
        out.append(view->html);
    return out;
}

class ToolWindowTextsTest : public test::NodeBackedTest {
  protected:
    void SetUp() override {
        test::NodeBackedTest::SetUp();
        install_list_window_hooks();
        GuiChannelState& s = gui_channel_state();
        s.current_channel = QStringLiteral("garden");
        s.own_handle = QStringLiteral("alice");
    }
    void TearDown() override {
        destroy_list_windows();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        test::NodeBackedTest::TearDown();
    }

    // Opens each of the windows in turn in every language and hands it to
    // `check`, closing it again after.
    template <typename Kinds, typename Check>
    void in_every_language(const Kinds& kinds, Check check) {
        for (int language = 0; language < kUiLanguageCount; ++language) {
            SCOPED_TRACE(ui_language_entry(language).code);
            ui_settings().language = language;
            apply_ui_texts();
            for (ListWindowKind kind : kinds) {
                SCOPED_TRACE(list_window_class(kind).toStdString());
                list_window_hooks().show_window(kind, nullptr);
                QWidget* window = open_list_window(kind);
                ASSERT_NE(window, nullptr);
                check(kind, window);
                destroy_list_windows();
                QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            }
        }
    }
};

TEST_F(ToolWindowTextsTest, NoToolWindowShowsAKeyOfTheTextTableInAnyLanguage) {
    const QSet<QString> keys = text_table_keys();
    in_every_language(kEveryToolWindow, [&](ListWindowKind, QWidget* window) {
        const QStringList texts = shown_texts(window);
        for (const QString& text : texts)
            EXPECT_FALSE(keys.contains(text)) << text.toStdString();
        EXPECT_FALSE(window->windowTitle().isEmpty());
        for (const QString& cut : labels_cut_through_a_letter(window))
            ADD_FAILURE() << "cut: " << cut.toStdString();
        for (const QString& shortened : test::tool_buttons_shortened(window))
            ADD_FAILURE() << "button shortened: " << shortened.toStdString();
    });
}

// Every hint of a tool window shows whole in every language: a hint that
// ends in an ellipsis has lost its instruction (the direct-messages hint in
// German, Spanish, French and Portuguese and the admin-channels hint in
// Portuguese once did).
TEST_F(ToolWindowTextsTest, NoToolWindowHintEndsInAnEllipsisInAnyLanguage) {
    in_every_language(kEveryToolWindow, [](ListWindowKind, QWidget* window) {
        for (QLabel* label : window->findChildren<QLabel*>()) {
            // Not a Q_OBJECT class of its own: findChildren cannot pick it.
            const auto* fitted = dynamic_cast<const EndEllipsisLabel*>(label);
            if (fitted != nullptr) {
                EXPECT_EQ(fitted->text().toStdString(), fitted->full_text().toStdString());
            }
        }
    });
}

// The message rows a list window can show instead of entries (an empty
// list, a lookup running or failed), by window.
struct PlaceholderTexts {
    ListWindowKind kind;
    QList<const char*> keys;
};
const PlaceholderTexts kPlaceholderRows[] = {
    {ListWindowKind::Present, {"present_off", "present_fail", "present_empty"}},
    {ListWindowKind::Banned, {"banned_fail", "banned_incomplete", "looking_up", "none"}},
    {ListWindowKind::AdminChannels, {"looking_up", "none"}},
    {ListWindowKind::Contacts, {"contacts_empty"}},
    {ListWindowKind::Threads, {"threads_empty"}},
    {ListWindowKind::DmList, {"dms_empty"}},
    {ListWindowKind::Favourites, {"channels_empty"}},
};

// A message row shows its whole text in every language: a message longer
// than the row's width goes on on a second line, as the row has room for
// two, and is not cut short with an ellipsis ("Could not look up who is
// present. Try again in a moment." in Spanish and German once was).
TEST_F(ToolWindowTextsTest, AListWindowsMessageRowShowsItsWholeTextInEveryLanguage) {
    QList<ListWindowKind> kinds;
    for (const PlaceholderTexts& entry : kPlaceholderRows)
        kinds.append(entry.kind);
    in_every_language(kinds, [](ListWindowKind kind, QWidget* window) {
        const auto entry = std::find_if(std::begin(kPlaceholderRows), std::end(kPlaceholderRows),
                                        [&](const PlaceholderTexts& e) { return e.kind == kind; });
        const QList<ToolListBox*> boxes = window->findChildren<ToolListBox*>();
        ASSERT_FALSE(boxes.isEmpty());
        for (const ToolListBox* box : boxes) {
            for (const char* key : entry->keys) {
                const QString text = ui_text(key);
                const QStringList lines = placeholder_row_lines(text, box->viewport()->width());
                EXPECT_EQ(lines.join(QLatin1Char(' ')).toStdString(),
                          text.simplified().toStdString())
                    << key;
            }
        }
    });
}

// The same window twice: opened in English and left open while German is
// chosen, then opened in German (and relabelled in German). Without a web engine the spending
// windows' chart views get no host; the window itself stands in, so that a refresh writes their
// documents.
TEST_F(ToolWindowTextsTest, AWindowOpenThroughALanguageChangeShowsWhatOneOpenedInItShows) {
    constexpr int kEnglish = 0;
    constexpr int kGerman = 3;
    const auto open = [](ListWindowKind kind) {
        list_window_hooks().show_window(kind, nullptr);
        QWidget* window = open_list_window(kind);
        if (kind == ListWindowKind::Spend || kind == ListWindowKind::SpendZoom) {
            for (VnHtmlView* view : {&spend_chart_view(), &spend_chart_large_view()})
                view->host = window;
            spend_view_hooks().refresh_spend_views();
        }
        return window;
    };
    const auto close_all = [] {
        destroy_list_windows();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (VnHtmlView* view : {&spend_chart_view(), &spend_chart_large_view()}) {
            view->host = nullptr;
            view->html.clear();
        }
    };
    for (ListWindowKind kind : kEveryToolWindow) {
        SCOPED_TRACE(list_window_class(kind).toStdString());
        ui_settings().language = kEnglish;
        apply_ui_texts();
        QWidget* window = open(kind);
        ASSERT_NE(window, nullptr);
        ui_settings().language = kGerman;
        apply_ui_texts();
        const QStringList relabelled = texts_and_documents(window);
        close_all();
        window = open(kind);
        ASSERT_NE(window, nullptr);
        // Through a relabelling too (in the same language), as the first
        // was: its lists are filled by it, as the users-present count is.
        apply_ui_texts();
        EXPECT_EQ(relabelled.join(QLatin1Char('\n')).toStdString(),
                  texts_and_documents(window).join(QLatin1Char('\n')).toStdString());
        close_all();
    }
}

}  // namespace
}  // namespace vn
