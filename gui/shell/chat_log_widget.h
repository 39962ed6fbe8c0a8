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
};

}  // namespace vn
