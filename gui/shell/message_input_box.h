// The main window's message input: one line of text, Enter sends it, and a
// suggestion list completes a mention ("@" and the first letters of a
// handle) while typing. The list never takes the keyboard focus: the user
// keeps typing in the input while it shows.
#pragma once

#include <QLineEdit>
#include <QPointer>

#include <functional>

#include "gui/shell/gui_hooks.h"

class QListWidget;

namespace vn {

class MessageInputBox : public QLineEdit, public InputBoxSink {
  public:
    explicit MessageInputBox(QWidget* parent);
    ~MessageInputBox() override;

    QString input_text() const override { return text(); }
    void set_input_text(const QString& text) override;

    // Runs on Enter (the popup closed first).
    std::function<void()> on_submit;
    // The channel whose speakers are offered besides those present.
    std::function<QString()> mention_channel;

    // The suggestion list while it shows, else null.
    QListWidget* suggestion_list() const;

    // Shows, refreshes or closes the suggestions for the text at the caret.
    void show_suggestions();
    void close_suggestions();
    // Takes the selected suggestion into the text.
    void accept_suggestion();

  protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    bool suggestions_key(int key);
    void center_input_text();

    QPointer<QListWidget> list_;
    int mention_at_ = -1;
};

}  // namespace vn
