// Worker threads never touch windows: they post an application message with
// an owned payload to the main window, which handles it on the UI thread.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace vn {

// The main window's application messages (the numbers are the offsets the
// main window procedure has always used).
enum class AppMessage : int {
    NodeLine = 1,             // one output line of the node: texts[0]
    NodeOutputEnded = 2,      // the node's output ended
    UnfurlResult = 21,        // a URL preview: texts {slot, html}
    AvatarResult = 22,        // an avatar download result (extra)
    UpdateResult = 23,        // the update check: number = latest build + 1, 0 on failure
    MentionQueue = 24,        // show the next queued mention question
    AvatarWorkerDone = 25,    // an avatar worker ended: start queued downloads
    JoinFeeQuestion = 26,     // number = question number, texts {question}
    AdminWarning = 27,        // a warning box: texts {text}
    ClaimAdminQuestion = 28,  // number = question number, texts {question}
    ConfirmQuestion = 29,     // number = question number, texts {title, question}
    PlaySound = 31,           // number = the sound id
};

// One posted message. The receiver owns it from the moment it is posted.
struct AppPost {
    AppMessage code = AppMessage::NodeLine;
    quint32 number = 0;
    QStringList texts;
    QVariant extra;
};

// The main window's receiver: set once it exists, cleared when it goes away.
// Posts go to this object's thread (the UI thread).
void set_main_window(QObject* window);
QObject* main_window();

// The main window procedure for application messages; called on the UI
// thread for each post, in posting order.
using AppMessageHandler = std::function<void(AppPost&)>;
void set_app_message_handler(AppMessageHandler handler);

// Queues the message for `target`'s thread; any thread. False when there is
// no target or the post could not be queued (the payload is then dropped).
bool post_app_message(QObject* target, AppPost post);

// Queues the message for the main window from any thread: the window is read
// and posted to under the lock that set_main_window takes, so a post never
// meets a window that is going away. False when there is no main window.
bool post_to_main_window(AppPost post);

}  // namespace vn
