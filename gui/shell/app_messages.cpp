// Posting application messages to the UI thread.
#include "gui/shell/app_messages.h"

#include <QMetaObject>
#include <QPointer>

#include <mutex>

namespace vn {
namespace {

// Worker threads post to the main window while the UI thread sets and
// clears it: both go through this lock.
std::mutex& main_window_lock() {
    static std::mutex lock;
    return lock;
}

QPointer<QObject>& main_window_slot() {
    static QPointer<QObject> window;
    return window;
}

AppMessageHandler& handler_slot() {
    static AppMessageHandler handler;
    return handler;
}

}  // namespace

void set_main_window(QObject* window) {
    std::lock_guard<std::mutex> lock(main_window_lock());
    main_window_slot() = window;
}

QObject* main_window() {
    std::lock_guard<std::mutex> lock(main_window_lock());
    return main_window_slot().data();
}

void set_app_message_handler(AppMessageHandler handler) {
    handler_slot() = std::move(handler);
}

bool post_app_message(QObject* target, AppPost post) {
    if (target == nullptr)
        return false;
    // The functor runs in the target's thread; a target destroyed before then
    // drops the queued call together with its payload.
    return QMetaObject::invokeMethod(
        target,
        [p = std::move(post)]() mutable {
            if (handler_slot())
                handler_slot()(p);
        },
        Qt::QueuedConnection);
}

bool post_to_main_window(AppPost post) {
    std::lock_guard<std::mutex> lock(main_window_lock());
    return post_app_message(main_window_slot().data(), std::move(post));
}

}  // namespace vn
