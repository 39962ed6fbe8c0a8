// The chat log control.
#include "gui/shell/chat_log_widget.h"

#include <QScrollBar>
#include <QTextCursor>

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
