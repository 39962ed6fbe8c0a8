// Every kind of tool window, opened offscreen in each of the six languages,
// shows texts and never a key of the text table (a lookup that missed shows
// its key, as "channels_title" once did), no one-line label is cut off
// through a letter at its edge, and every drawn button shows its whole text.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QSet>

#include "gui/dialogs/list_tool_window.h"
#include "gui/dialogs/list_window_hooks.h"
#include "gui/dialogs/list_window_internals.h"
#include "gui/dialogs/tool_windows.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/ui_relabel.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_text_table.h"
#include "gui/shell/ui_texts.h"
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
};

TEST_F(ToolWindowTextsTest, NoToolWindowShowsAKeyOfTheTextTableInAnyLanguage) {
    const QSet<QString> keys = text_table_keys();
    for (int language = 0; language < kUiLanguageCount; ++language) {
        SCOPED_TRACE(ui_language_entry(language).code);
        ui_settings().language = language;
        apply_ui_texts();
        for (ListWindowKind kind : kEveryToolWindow) {
            SCOPED_TRACE(list_window_class(kind).toStdString());
            list_window_hooks().show_window(kind, nullptr);
            QWidget* window = open_list_window(kind);
            ASSERT_NE(window, nullptr);
            const QStringList texts = shown_texts(window);
            for (const QString& text : texts)
                EXPECT_FALSE(keys.contains(text)) << text.toStdString();
            EXPECT_FALSE(window->windowTitle().isEmpty());
            for (const QString& cut : labels_cut_through_a_letter(window))
                ADD_FAILURE() << "cut: " << cut.toStdString();
            for (const QString& shortened : test::tool_buttons_shortened(window))
                ADD_FAILURE() << "button shortened: " << shortened.toStdString();
            destroy_list_windows();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

}  // namespace
}  // namespace vn
