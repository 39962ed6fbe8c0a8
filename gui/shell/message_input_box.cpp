// The message input and its mention suggestions.
#include "gui/shell/message_input_box.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QScreen>

#include <algorithm>

#include "gui/dialogs/tool_windows.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/main_layout.h"
#include "gui/shell/message_input.h"

namespace vn {
namespace {

constexpr int kRowHeight = 22;
constexpr int kMinListWidth = 160;

}  // namespace

MessageInputBox::MessageInputBox(QWidget* parent) : QLineEdit(parent) {
    setProperty("control_id", kMessageInputId);
    connect(this, &QLineEdit::textEdited, this, [this] { show_suggestions(); });
}

MessageInputBox::~MessageInputBox() {
    close_suggestions();
}

void MessageInputBox::set_input_text(const QString& text) {
    setText(text);
    center_input_text();
}

QListWidget* MessageInputBox::suggestion_list() const {
    return list_ && list_->isVisible() ? list_.data() : nullptr;
}

void MessageInputBox::show_suggestions() {
    int at = -1;
    QString prefix;
    if (!find_mention_prefix(text(), cursorPosition(), &at, &prefix)) {
        close_suggestions();
        return;
    }
    const QString channel = mention_channel ? mention_channel() : QString();
    const QStringList handles = collect_mention_candidates(channel, prefix);
    if (handles.isEmpty()) {
        close_suggestions();
        return;
    }
    mention_at_ = at;
    if (!list_) {
        // A top-level list that never takes the focus or activates.
        list_ = new QListWidget(window());
        list_->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                              Qt::WindowDoesNotAcceptFocus);
        list_->setAttribute(Qt::WA_ShowWithoutActivating);
        list_->setFocusPolicy(Qt::NoFocus);
        list_->setProperty("control_id", kSuggestionListId);
        list_->setFont(font());
        connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
            list_->setCurrentItem(item);
            accept_suggestion();
        });
    }
    list_->clear();
    for (const QString& handle : handles) {
        auto* item = new QListWidgetItem(QLatin1Char('@') + handle, list_);
        item->setSizeHint(QSize(0, kRowHeight));
    }
    list_->setCurrentRow(0);
    const int height = kRowHeight * static_cast<int>(handles.size()) + 4;
    const QPoint below = mapToGlobal(QPoint(0, this->height() + 2));
    QRect place(below, QSize(std::max(width(), kMinListWidth), height));
    const QScreen* screen = this->screen();
    if (screen != nullptr && place.bottom() > screen->availableGeometry().bottom())
        place.moveTop(mapToGlobal(QPoint(0, 0)).y() - 2 - height);
    list_->setGeometry(place);
    list_->show();
}

void MessageInputBox::close_suggestions() {
    if (list_)
        list_->hide();
    mention_at_ = -1;
}

void MessageInputBox::accept_suggestion() {
    QListWidgetItem* item = list_ ? list_->currentItem() : nullptr;
    if (item == nullptr || mention_at_ < 0) {
        close_suggestions();
        return;
    }
    const QString handle = normalize_handle(item->text());
    const int at = mention_at_;
    const int end = std::max(cursorPosition(), at);
    close_suggestions();
    // One undoable edit: the mention typed so far is selected and typed over.
    setSelection(at, end - at);
    insert(QLatin1Char('@') + handle + QLatin1Char(' '));
    setFocus();
}

bool MessageInputBox::suggestions_key(int key) {
    QListWidget* list = suggestion_list();
    if (list == nullptr)
        return false;
    switch (key) {
        case Qt::Key_Escape:
            close_suggestions();
            return true;
        case Qt::Key_Tab:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            accept_suggestion();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down: {
            const int n = list->count();
            int row = list->currentRow();
            if (row < 0) {
                row = 0;
            } else {
                row = (row + (key == Qt::Key_Down ? 1 : n - 1)) % n;
            }
            list->setCurrentRow(row);
            return true;
        }
        default:
            return false;
    }
}

bool MessageInputBox::event(QEvent* e) {
    // Tab would move the focus on before keyPressEvent sees it.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Tab &&
        suggestions_key(Qt::Key_Tab)) {
        return true;
    }
    return QLineEdit::event(e);
}

void MessageInputBox::keyPressEvent(QKeyEvent* e) {
    if (suggestions_key(e->key()))
        return;
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            close_suggestions();
            if (on_submit)
                on_submit();
            return;
        case Qt::Key_Escape:
            open_settings_window();
            return;
        default:
            break;
    }
    QLineEdit::keyPressEvent(e);
}

void MessageInputBox::focusOutEvent(QFocusEvent* e) {
    // The list takes no focus, so losing it means the user went elsewhere.
    if (e->reason() != Qt::PopupFocusReason)
        close_suggestions();
    QLineEdit::focusOutEvent(e);
}

void MessageInputBox::resizeEvent(QResizeEvent* e) {
    QLineEdit::resizeEvent(e);
    center_input_text();
}

void MessageInputBox::center_input_text() {
    // The line sits in the middle of the box, 8 pixels in from the left and
    // 6 from the right.
    const QFontMetrics metrics(font());
    const int line = metrics.height() + metrics.leading();
    const int free = height() - line;
    const int top = free < 4 ? 2 : free / 2;
    const int bottom = std::max(0, height() - std::min(height() - 1, top + line + 2));
    setTextMargins(8, std::max(0, top - 2), 6, std::max(0, bottom - 2));
}

}  // namespace vn
