// The widgets of the conversation windows (thread, direct messages, settings,
// hidden messages, profile) and the installation of their hooks; the main
// window installs them once at start.
#pragma once

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <optional>

#include "gui/dialogs/conversation_hooks.h"
#include "gui/dialogs/placed_tool_window.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/suggestion_popup.h"

namespace vn {

// A one-line input the core reads and fills.
class ConversationInput : public QLineEdit, public InputBoxSink {
  public:
    explicit ConversationInput(QWidget* parent) : QLineEdit(parent) {}
    QString input_text() const override { return text(); }
    void set_input_text(const QString& t) override { setText(t); }
};

// The thread window (class VNThread).
class ThreadWindow : public PlacedToolWindow {
  public:
    ThreadWindow(const QString& root_id, const QString& channel);
    ~ThreadWindow() override;
    ConversationInput* input() const { return input_; }
    QPlainTextEdit* text_view() const { return view_; }
    // The reply input's mention suggestions.
    SuggestionPopup* suggestions() const { return suggestions_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void window_closing();

    bool closing_ = false;
    ThreadWindowInfo info_;
    QPlainTextEdit* view_ = nullptr;
    ConversationInput* input_ = nullptr;
    SuggestionPopup* suggestions_ = nullptr;
    QPushButton* reply_ = nullptr;
    QPushButton* recall_ = nullptr;
    QPushButton* leave_ = nullptr;
};

// A direct-message window (class VNDirectMessage).
class DmWindow : public PlacedToolWindow {
  public:
    explicit DmWindow(const QString& peer);
    ~DmWindow() override;
    DmWindowRecord* record() { return &record_; }
    ConversationInput* input() const { return input_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void window_closing();

    bool closing_ = false;
    DmWindowRecord record_;
    QPlainTextEdit* view_ = nullptr;
    ConversationInput* input_ = nullptr;
    QPushButton* send_ = nullptr;
    QPushButton* recall_ = nullptr;
    QPushButton* close_ = nullptr;
};

// The hidden-messages window (class VNHidden).
class HiddenWindow : public PlacedToolWindow {
  public:
    explicit HiddenWindow(QWidget* owner);
    ~HiddenWindow() override;
    QListWidget* list() const { return list_; }
    void show_rows(const QList<HiddenRow>& rows);
    QString selected_id() const;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QListWidget* list_ = nullptr;
};

// The settings and profile windows' hooks (in their own files).
void install_settings_window_hooks(ConversationWindowHooks& hooks);
void install_profile_window_hooks(ConversationWindowHooks& hooks);

// Installs the hooks of conversation_hooks() and the theme menu popup.
void install_conversation_window_widgets();

// The open windows (null while closed).
ThreadWindow* thread_window_widget();
HiddenWindow* hidden_window_widget();
QWidget* settings_window_widget();
QWidget* profile_window_widget();

// Enter (or Return) in the input runs on_enter instead of reaching it.
void run_on_enter(QLineEdit* input, std::function<void()> on_enter);

// A drawn push button of a tool window with its caption key.
QPushButton* add_tool_button(QWidget* parent, int id, const char* key, WidgetLabels& labels);

// Colours of a tool window's frame, labels and inputs in the current theme.
void dress_tool_window(QWidget* window);

// The tool-window colours of the current theme in a window's palette
// (background, text, list background), with the background filled.
void set_tool_palette(QWidget* window);

// After a theme change: every open tool, prompt, settings, thread and
// direct-message window takes the new colours and repaints.
void redress_open_windows();

}  // namespace vn
