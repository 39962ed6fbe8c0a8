// The conversation windows' hooks as widgets answer them, the helpers the
// windows share, and the hidden-messages window.
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QStyle>
#include <QTextCursor>

#include "gui/dialogs/button_painters.h"
#include "gui/dialogs/conversation_widgets.h"
#include "gui/dialogs/list_row_delegate.h"
#include "gui/dialogs/list_tool_window.h"
#include "gui/dialogs/owned_message_box.h"
#include "gui/dialogs/owner_button.h"
#include "gui/dialogs/prompt_dialog.h"
#include "gui/dialogs/theme_menu_widget.h"
#include "gui/shell/app_fonts.h"
#include "gui/shell/app_messages.h"
#include "gui/shell/ui_texts.h"
#include "gui/webview/theme_apply.h"

namespace vn {
namespace {

// Fills the conversation hook table with lambdas that open, raise, fill and close Qt windows. A
// hook looks its window up when it is called, through thread_window_widget(), the record it is
// handed or the single hidden-window slot, so a closed window turns most calls into a no-op.
// HiddenWindow registers in that slot and takes its rows from hidden_list_rows(). The helpers
// after the hooks build buttons, catch Enter and colour windows. Palettes and style sheets hold
// copies of the theme's colours, so redress_open_windows() has to run after a theme change.
class EnterFilter : public QObject {
  public:
    EnterFilter(QObject* parent, std::function<void()> on_enter)
        : QObject(parent), on_enter_(std::move(on_enter)) {}

  protected:
    // Returning true stops the press, so the line edit never handles it itself. Key_Return is the
    // main key and Key_Enter the keypad's; modifiers are not looked at, so Shift+Enter runs the
    // callback too.
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            on_enter_();
            return true;
        }
        return false;
    }

  private:
    std::function<void()> on_enter_;
};

// Holds at most one window and hands out a reference so that callers can assign it. The QPointer
// turns null by itself if the window is destroyed.
QPointer<HiddenWindow>& hidden_window_slot() {
    static QPointer<HiddenWindow> window;
    return window;
}

// Null when there is no main window or it is not a widget, so callers test the result.
QWidget* main_widget() {
    return qobject_cast<QWidget*>(main_window());
}

// Gives "#rrggbb" and drops the alpha byte: 0xFF102030 becomes "#102030".
QString css(QRgb colour) {
    return QColor::fromRgb(colour).name();
}

// The input a mention goes to: the thread window's while it is active or its
// input has the focus, else the main input.
QLineEdit* mention_input() {
    if (ThreadWindow* thread = thread_window_widget()) {
        if (thread->isActiveWindow() || thread->input()->hasFocus())
            return thread->input();
    }
    // The cast gives null when the main input is unset or is no QLineEdit; mention_target then
    // answers false and insert_mention does nothing.
    return dynamic_cast<QLineEdit*>(gui_hooks().main_input);
}

void install_mention_hooks(ConversationWindowHooks& hooks) {
    // With a selection the start counts, not the cursor, because insert() replaces the selected
    // text. With "bob" selected in "hi bob" the mention goes in at 3, though the cursor may stand
    // at 6.
    hooks.mention_target = [](QString* text, int* start) {
        QLineEdit* input = mention_input();
        if (input == nullptr)
            return false;
        *text = input->text();
        *start = input->hasSelectedText() ? input->selectionStart() : input->cursorPosition();
        return true;
    };
    hooks.insert_mention = [](const QString& insert) {
        if (QLineEdit* input = mention_input()) {
            input->setFocus();
            input->insert(insert);
        }
    };
}

void install_thread_hooks(ConversationWindowHooks& hooks) {
    hooks.create_thread_window = [](const QString& root, const QString& channel) {
        // The pointer is not kept here; the other thread hooks find the window again through
        // thread_window_widget().
        auto* window = new ThreadWindow(root, channel);
        window->show();
        window->raise();
    };
    hooks.raise_thread_window = [] {
        if (ThreadWindow* w = thread_window_widget()) {
            w->show();
            w->raise();
            w->activateWindow();
        }
    };
    hooks.show_thread_fallback_text = [](const QString& text) {
        if (ThreadWindow* w = thread_window_widget()) {
            // replace() edits in place, so it needs a copy of the const argument.
            QString plain = text;
            w->text_view()->setPlainText(plain.replace(QLatin1String("\r\n"), QLatin1String("\n")));
            // Moving the cursor to the end scrolls the newest lines into view.
            w->text_view()->moveCursor(QTextCursor::End);
        }
    };
    hooks.ask_ok_cancel = [](const QString& title, const QString& text) {
        // Without a thread window the question belongs to the main window.
        QWidget* owner = thread_window_widget();
        // The node can close the owner (a ban) while the question is open: a
        // box that went with it answers Cancel.
        return run_owned_message_box(QMessageBox::Question, title, text,
                                     QMessageBox::Ok | QMessageBox::Cancel,
                                     owner != nullptr ? owner : main_widget()) == QMessageBox::Ok;
    };
}

void install_dm_hooks(ConversationWindowHooks& hooks) {
    // The Dm slot is found by kind alone, so the peer is stored with the rectangle. It is written
    // after the constructor has run and before show(); without a place the slot is left as it is.
    hooks.create_dm_window = [](const QString& peer, const std::optional<QRect>& place) {
        auto* window = new DmWindow(peer);
        if (place)
            layout_slot(SlotKind::Dm) = WindowSlot{
                place->x(), place->y(), place->width(), place->height(), true, true, peer};
        window->show();
        window->raise();
        return true;
    };
    hooks.ask_friend = [](QString& chosen) { return prompt_friend(chosen); };
    hooks.close_dm_window = [](DmWindowRecord* record) {
        // A null record and a null window both end in a null cast, so the call does nothing.
        // close() goes through the window's closeEvent rather than deleting it directly.
        if (auto* w = qobject_cast<QWidget*>(record != nullptr ? record->window : nullptr))
            w->close();
    };
    hooks.raise_dm_window = [](DmWindowRecord* record) {
        if (auto* w = qobject_cast<QWidget*>(record != nullptr ? record->window : nullptr)) {
            w->show();
            w->raise();
            w->activateWindow();
        }
    };
}

void install_hidden_hooks(ConversationWindowHooks& hooks) {
    hooks.open_hidden_window = [](QObject* owner) {
        // A second request only brings the open window forward: its owner argument is ignored and
        // the rows are not refilled.
        if (HiddenWindow* open = hidden_window_slot()) {
            open->raise();
            open->activateWindow();
            return;
        }
        auto* window = new HiddenWindow(qobject_cast<QWidget*>(owner));
        hidden_window_slot() = window;
        window->show();
    };
    hooks.show_hidden_rows = [](const QList<HiddenRow>& rows) {
        if (HiddenWindow* w = hidden_window_slot())
            w->show_rows(rows);
    };
    hooks.close_hidden_window = [] {
        if (HiddenWindow* w = hidden_window_slot())
            w->close();
    };
}

}  // namespace

void run_on_enter(QLineEdit* input, std::function<void()> on_enter) {
    // The input owns the filter and frees it. Call this once per input: Qt asks the newest filter
    // first, and since that one swallows Enter, an earlier callback would no longer run.
    input->installEventFilter(new EnterFilter(input, std::move(on_enter)));
}

QPushButton* add_tool_button(QWidget* parent, int id, const char* key, WidgetLabels& labels) {
    auto* button = new QPushButton(ui_text(key), parent);
    button->setProperty("control_id", id);
    button->setFont(app_fonts().ui);
    // In a dialog push buttons are auto-default, and Enter could click one of them.
    button->setAutoDefault(false);
    make_owner_button(button);
    labels.add_control(id, button);
    return button;
}

void set_tool_palette(QWidget* window) {
    const ToolWindowColours& c = tool_window_colours();
    // Starting from the window's own palette keeps the roles that are not set here, such as the
    // button colours.
    QPalette colours = window->palette();
    colours.setColor(QPalette::Window, QColor::fromRgb(c.window_bg));
    colours.setColor(QPalette::WindowText, QColor::fromRgb(c.text));
    colours.setColor(QPalette::Base, QColor::fromRgb(c.list_bg));
    colours.setColor(QPalette::Text, QColor::fromRgb(c.text));
    window->setPalette(colours);
    window->setAutoFillBackground(true);
}

void redress_open_windows() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // The object name decides: a top-level window under any other name keeps its colours.
        if (!is_tool_window_class(window->objectName()))
            continue;
        set_tool_palette(window);
        // Windows dressed with the style sheet get it again in the new colours,
        // and so do their drawn lists, whose own colours would otherwise stay
        // below the rows.
        if (!window->styleSheet().isEmpty())
            dress_tool_window(window);
        redress_drawn_lists(window);
        window->update();
    }
    // The page viewer's document carries the colours it was built with.
    redraw_legal_page_window();
}

// The object name must be set before this call, because it becomes the "QWidget#name" selector
// that limits the background rule to the window itself.
void dress_tool_window(QWidget* window) {
    const ToolWindowColours& c = tool_window_colours();
    set_tool_palette(window);
    window->setFont(app_fonts().ui);
    // A chooser's drop-down list takes the list colours as the chooser does
    // (left to the style, its light box would carry the theme's light text),
    // and the row under the pointer or the keys the desktop's highlight
    // colours, which stand out from the list in every theme.
    // A style sheet reaches the windows the window owns too: a message box
    // keeps the desktop's window colours (its own background is not the
    // theme's, so the theme's label colour could vanish on it).
    const QPalette desktop = window->style()->standardPalette();
    // The multi-argument arg() fills all eight places in one pass. "QMessageBox QLabel" is more
    // specific than the plain "QLabel" rule, so labels in a message box get the desktop's text
    // colour.
    window->setStyleSheet(
        QStringLiteral(
            "QWidget#%1 { background: %2; } QLabel { color: %3; background: transparent; }"
            " QLineEdit, QPlainTextEdit, QListWidget, QComboBox, QComboBox QAbstractItemView,"
            " QComboBox::item { background: %4; color: %3; }"
            " QComboBox::item:selected { background: %5; color: %6; }"
            " QMessageBox { background: %7; } QMessageBox QLabel { color: %8; }")
            .arg(window->objectName(), css(c.window_bg), css(c.text), css(c.list_bg),
                 desktop.color(QPalette::Highlight).name(),
                 desktop.color(QPalette::HighlightedText).name(),
                 desktop.color(QPalette::Window).name(),
                 desktop.color(QPalette::WindowText).name()));
}

HiddenWindow* hidden_window_widget() {
    return hidden_window_slot();
}

HiddenWindow::HiddenWindow(QWidget* owner)
    : PlacedToolWindow(QStringLiteral("VNHidden"), std::nullopt, QString(),
                       owner != nullptr ? owner : main_widget()) {
    // Closing destroys the window, so opening it again builds a new one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(ui_text("hidden_title"));
    setFixedSize(450, 400);
    // The offset is taken from the owner's top-level frame, title bar included: a frame at (100,
    // 50) puts this window at (140, 90).
    if (parentWidget() != nullptr)
        move(parentWidget()->window()->frameGeometry().topLeft() + QPoint(40, 40));
    list_ = new QListWidget(this);
    list_->setGeometry(16, 16, 400, 280);
    list_->setFont(app_fonts().ui);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    QPushButton* unhide = add_tool_button(this, 319, "unhide_message", labels());
    unhide->setGeometry(16, 308, 196, 32);
    QPushButton* close_button = add_tool_button(this, 320, "close", labels());
    // The two buttons span the list's width: 16 + 196 leaves a gap of 8 before 220, and 220 + 196
    // = 416 is the list's right edge.
    close_button->setGeometry(220, 308, 196, 32);
    connect(unhide, &QPushButton::clicked, this, [this] { unhide_line(selected_id()); });
    connect(close_button, &QPushButton::clicked, this, [this] { close(); });
    connect(list_, &QListWidget::itemDoubleClicked, this, [this] { unhide_line(selected_id()); });
    connect(list_, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QListWidgetItem* item = list_->itemAt(at);
        if (item == nullptr)
            return;
        // Selects the row under the pointer first, since selected_id() would otherwise still name
        // the row chosen before.
        list_->setCurrentItem(item);
        // A scroll area reports the menu position in viewport coordinates, so the viewport does
        // the mapping.
        show_hidden_menu(this, list_->viewport()->mapToGlobal(at), selected_id());
    });
    dress_tool_window(this);
    // Filled directly rather than through the show_hidden_rows hook, because the slot is set only
    // after this constructor returns.
    show_rows(hidden_list_rows());
}

HiddenWindow::~HiddenWindow() {
    // A newer window may already hold the slot while this one waits for its deletion, so only its
    // own entry is cleared.
    if (hidden_window_slot() == this)
        hidden_window_slot() = nullptr;
}

void HiddenWindow::closeEvent(QCloseEvent* event) {
    PlacedToolWindow::closeEvent(event);
    // The base class may refuse the close, so its verdict is read first. Delete-on-close takes
    // effect later, from the event loop; emptying the slot now lets a new window open in between
    // instead of raising the dying one.
    if (event->isAccepted() && hidden_window_slot() == this)
        hidden_window_slot() = nullptr;
}

void HiddenWindow::show_rows(const QList<HiddenRow>& rows) {
    // Clearing also drops the selection, so selected_id() is empty after a refill until a row is
    // chosen.
    list_->clear();
    for (const HiddenRow& row : rows) {
        // Passing the list to the constructor appends the item and makes the list its owner.
        auto* item = new QListWidgetItem(row.text, list_);
        item->setData(Qt::UserRole, row.id);
    }
}

QString HiddenWindow::selected_id() const {
    const QListWidgetItem* item = list_->currentItem();
    // The current item can be unselected, so both are tested. The "hidden_empty" row gives an
    // empty id as well, the same answer as no selection.
    return item != nullptr && item->isSelected() ? item->data(Qt::UserRole).toString() : QString();
}

void install_conversation_window_widgets() {
    install_theme_menu_popup();
    ConversationWindowHooks& hooks = conversation_hooks();
    install_mention_hooks(hooks);
    install_thread_hooks(hooks);
    install_dm_hooks(hooks);
    install_hidden_hooks(hooks);
    install_settings_window_hooks(hooks);
    install_profile_window_hooks(hooks);
    hooks.repaint_main_window = [] {
        // Looked up at each call, so the hook can be installed before the main window exists.
        if (QWidget* w = main_widget())
            w->update();
    };
}

}  // namespace vn
