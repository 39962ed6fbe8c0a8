// The mention suggestions of a one-line input: while the text at the caret is
// "@" and the first letters of a handle, a list under the input offers the
// handles that complete it. The list never takes the keyboard focus: the user
// keeps typing in the input while it shows. The main window's message input
// and the thread window's reply input share it.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

class QLineEdit;
class QListWidget;

namespace vn {

class SuggestionPopup : public QObject {
  public:
    // Attaches to the input (and is its child): typing shows and filters the
    // list; Up and Down move the choice, Tab and Enter take it, Escape and
    // leaving the input close it. `channel` names the channel whose speakers
    // are offered besides those present.
    SuggestionPopup(QLineEdit* input, std::function<QString()> channel);
    ~SuggestionPopup() override;

    // The list while it shows, else null.
    QListWidget* list() const;

    // Shows, refreshes or closes the list for the text at the caret.
    void show_suggestions();
    void close_suggestions();
    // Takes the selected suggestion into the text.
    void accept_suggestion();
    // The list's keys while it shows; true when the key was used.
    bool suggestions_key(int key);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLineEdit* input_;
    std::function<QString()> channel_;
    QPointer<QListWidget> list_;
    int mention_at_ = -1;
};

}  // namespace vn
