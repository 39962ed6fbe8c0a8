// The message input and its mention suggestions.
#include "gui/shell/message_input_box.h"

#include <QKeyEvent>

#include <algorithm>

#include "gui/dialogs/tool_windows.h"
#include "gui/shell/main_layout.h"

namespace vn {

MessageInputBox::MessageInputBox(QWidget* parent)
    : QLineEdit(parent), suggestions_(new SuggestionPopup(this, [this] {
          return mention_channel ? mention_channel() : QString();
      })) {
    setProperty("control_id", kMessageInputId);
}

void MessageInputBox::set_input_text(const QString& text) {
    setText(text);
    center_input_text();
}

void MessageInputBox::keyPressEvent(QKeyEvent* e) {
    // The suggestion list has had the keys it uses.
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
