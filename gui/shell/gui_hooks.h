// What the GUI core asks of the widgets: the chat log (the plain console the
// chat falls back to while no chat page is shown), the channel and balance
// labels, the message input, and modal boxes. The widgets fill these in; the core works without
// them.
#pragma once

#include <QObject>
#include <QRegion>
#include <QRgb>
#include <QString>

#include <functional>

#include "gui/shell/app_messages.h"

namespace vn {

// The fallback chat log: coloured text appended at the end.
class ChatLogSink {
  public:
    virtual ~ChatLogSink() = default;
    // Appends text (which may hold line breaks) in a colour and point size.
    virtual void append_colored(const QString& text, QRgb colour, int points) = 0;
    virtual void clear() = 0;
    // Length of the log's text in characters.
    virtual qint64 text_length() const = 0;
    virtual void scroll_to_end() = 0;
};

// A one-line message input the core reads and fills (the main input, the
// thread window's and a direct-message window's).
class InputBoxSink {
  public:
    virtual ~InputBoxSink() = default;
    virtual QString input_text() const = 0;
    // Replaces the text; the main input also centres its line again.
    virtual void set_input_text(const QString& text) = 0;
};

// What the copy box shows: a title, a label above the line, and the line. A
// secret line (a private key, recovery words) is not copied when the box
// opens: only the box's copy button puts it on the clipboard.
struct CopyLineRequest {
    QString title;
    QString label;
    QString text;
    bool secret = false;
};

// The kind of a question box.
enum class QuestionBoxKind {
    OkCancelWarning,  // join fee: OK and Cancel, warning icon
    YesNoQuestion,    // claim admin and generic questions: Yes and No
};

struct GuiHooks {
    ChatLogSink* chat_log = nullptr;
    // Shows the current channel in the main window's channel label.
    std::function<void(const QString& channel)> show_channel;
    // A modal question box over the main window; true for OK or Yes.
    std::function<bool(QuestionBoxKind kind, const QString& title, const QString& text)>
        show_question_box;
    // A modal warning box with an OK button, owned by the window that asked
    // (a widget; null or not a widget: the main window).
    std::function<void(QObject* owner, const QString& title, const QString& text)> show_warning_box;
    // A modal information box with an OK button; the owner as for warnings.
    std::function<void(QObject* owner, const QString& title, const QString& text)> show_info_box;
    // A modal warning box with OK and Cancel that a window asks before it
    // acts; the owner as for warnings. True for OK.
    std::function<bool(QObject* owner, const QString& title, const QString& text)> confirm_warning;
    // The open report window, the owner of the boxes that show the node's
    // answer to a report; null while it is closed.
    QObject* report_window = nullptr;
    // The modal copy box; returns when it is closed.
    std::function<void(const CopyLineRequest& request)> show_copy_line;
    // Opens an address with the desktop's default handler.
    std::function<void(const QString& url)> open_url;
    // Shows the balance text in the main window's balance label.
    std::function<void(const QString& text)> show_balance;
    // Closes the main window (the exit command).
    std::function<void()> close_main_window;
    // The theme changed: the widgets take its colours.
    std::function<void()> theme_changed;
    // The main message input, while it exists.
    InputBoxSink* main_input = nullptr;
    // Closes an open question box as if Cancel / No had been pressed.
    std::function<void()> dismiss_question_box;
    // The loading bar or another part of the header band changed.
    std::function<void()> header_changed;
    // The animation tick's step of the mention highlight: the channel label
    // repaints in the colour of the tick (channel_label_colour).
    std::function<void()> channel_label_changed;
    // The update check answered: the version label repaints in its colour
    // (version_label_colour), with the hand cursor while an update exists.
    std::function<void()> version_changed;
    // The animation tick moved the backdrop or the loading bar: repaint what
    // moved (band coordinates, possibly wider than the window) within the
    // band right of the side bar edge, down to just above the chat log.
    std::function<void(const QRegion& moved)> backdrop_moved;
    // Every fourth tick while the side page is not ready: the side bar
    // repaints its stars.
    std::function<void()> side_stars_moved;
    // The tick's step for the users-present window: its looking-up header
    // shows the dots of the tick count.
    std::function<void(int tick)> present_dots_tick;
    // The threads or direct-message unread alert changed: repaint buttons 218
    // and 219.
    std::function<void()> nav_alerts_changed;
    // Shows the chat font size in the main window's font-size caption.
    std::function<void(int px)> show_font_size;
};

GuiHooks& gui_hooks();

}  // namespace vn
