// The chat log control.
#include "gui/shell/chat_log_widget.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextCursor>

#include "gui/dialogs/conversation_hooks.h"
#include "gui/shell/line_pipeline.h"
#include "gui/views/look.h"

namespace vn {

ChatLogWidget::ChatLogWidget(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    // Bounded like the scrollback it is drawn from.
    document()->setMaximumBlockCount(static_cast<int>(kScrollbackLimit));
    viewport()->setMouseTracking(true);
}

int ChatLogWidget::position_at(const QPoint& viewport_point) const {
    return cursorForPosition(viewport_point).position();
}

void ChatLogWidget::mouseMoveEvent(QMouseEvent* event) {
    QTextEdit::mouseMoveEvent(event);
    const bool over_line =
        line_at_log_position(position_at(event->position().toPoint())) != nullptr;
    viewport()->setCursor(over_line ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void ChatLogWidget::mouseDoubleClickEvent(QMouseEvent* event) {
    // Handled here, so the control does not select a word.
    open_thread_at_log_position(position_at(event->position().toPoint()));
}

void ChatLogWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton &&
        show_menu_at_log_position(position_at(event->position().toPoint()),
                                  event->globalPosition().toPoint())) {
        return;
    }
    QTextEdit::mouseReleaseEvent(event);
}

void ChatLogWidget::contextMenuEvent(QContextMenuEvent* event) {
    // A right click over a line has shown the message menu on release.
    if (line_at_log_position(position_at(event->pos())) != nullptr)
        return;
    QTextEdit::contextMenuEvent(event);
}

void ChatLogWidget::append_colored(const QString& text, QRgb colour, int points) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(QColor::fromRgb(colour));
    format.setFontPointSize(points);
    // The log's line ends are CR LF; a paragraph break is one "\n" here.
    QString plain = text;
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    cursor.insertText(plain, format);
}

void ChatLogWidget::clear() {
    QTextEdit::clear();
}

qint64 ChatLogWidget::text_length() const {
    return document()->characterCount() - 1;
}

void ChatLogWidget::scroll_to_end() {
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

}  // namespace vn
