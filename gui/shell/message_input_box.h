// The main window's message input: one line of text, Enter sends it, and the
// mention suggestions (suggestion_popup.h) complete a handle while typing.
#pragma once

#include <QLineEdit>

#include <functional>

#include "gui/shell/gui_hooks.h"
#include "gui/shell/suggestion_popup.h"

class QListWidget;

namespace vn {

class MessageInputBox : public QLineEdit, public InputBoxSink {
  public:
    explicit MessageInputBox(QWidget* parent);

    QString input_text() const override { return text(); }
    void set_input_text(const QString& text) override;

    // Runs on Enter (the popup closed first).
    std::function<void()> on_submit;
    // The channel whose speakers are offered besides those present.
    std::function<QString()> mention_channel;

    // The suggestion list while it shows, else null.
    QListWidget* suggestion_list() const { return suggestions_->list(); }

    // Shows, refreshes or closes the suggestions for the text at the caret.
    void show_suggestions() { suggestions_->show_suggestions(); }
    void close_suggestions() { suggestions_->close_suggestions(); }
    // Takes the selected suggestion into the text.
    void accept_suggestion() { suggestions_->accept_suggestion(); }

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void center_input_text();

    SuggestionPopup* suggestions_;
};

}  // namespace vn
