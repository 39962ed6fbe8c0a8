// The chat log control: a read-only rich text view that the chat is drawn
// into while no chat page is shown.
#pragma once

#include <QTextEdit>

#include "gui/shell/gui_hooks.h"

namespace vn {

class ChatLogWidget : public QTextEdit, public ChatLogSink {
  public:
    explicit ChatLogWidget(QWidget* parent);

    void append_colored(const QString& text, QRgb colour, int points) override;
    void clear() override;
    qint64 text_length() const override;
    void scroll_to_end() override;

  protected:
    // Over a chat line: the hand cursor; a double click opens its thread and
    // a right click its message menu.
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

  private:
    int position_at(const QPoint& viewport_point) const;
};

}  // namespace vn
