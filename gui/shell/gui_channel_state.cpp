// The GUI's channel state and the channel switch.
#include "gui/shell/gui_channel_state.h"

#include "gui/dialogs/list_window_hooks.h"
#include "gui/dialogs/tool_windows.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/list_files.h"
#include "gui/shell/ui_flows.h"
#include "gui/views/view_services.h"

namespace vn {

// Keeps the channel the GUI shows and moves it from one channel to the next. switch_gui_channel
// first lets stays_parked reject reports that would end a ban's parking, then stores the name, and
// only then refreshes the views, because they read it from the shared state. All of it works on
// one static state without locking, so it belongs on the UI thread.
GuiChannelState& gui_channel_state() {
    static GuiChannelState state;
    return state;
}

bool stays_parked(const QString& channel) {
    const GuiChannelState& s = gui_channel_state();
    const QString parking = QString::fromLatin1(kParkingChannel);
    if (!iequals(s.current_channel, parking))
        return false;
    // Parked after a ban from "foo", reports of "foo", of the parking channel or of no name keep
    // the user parked, while "bar" lets the switch go ahead.
    const QString c = trim(channel);
    if (c.isEmpty() || iequals(c, parking))
        return true;
    if (s.parked_from.isEmpty())
        return false;
    return iequals(trim(s.parked_from), c);
}

void switch_gui_channel(const QString& channel) {
    if (pipeline_state().chat_rerendering)
        return;
    const QString c = trim(channel);
    if (c.isEmpty() || stays_parked(c))
        return;
    GuiChannelState& s = gui_channel_state();
    // Past stays_parked the new channel is a real move out of parking, so the remembered channel
    // must go or it would affect the next parking.
    if (iequals(s.current_channel, QString::fromLatin1(kParkingChannel)))
        s.parked_from.clear();
    s.current_channel = c;
    refresh_channel_views();
    open_pending_thread();
    close_thread_window_if_other_channel();
}

void refresh_channel_views() {
    if (gui_hooks().show_channel)
        gui_hooks().show_channel(gui_channel_state().current_channel);
    push_side_state();
    // The admin-channel and favourite lists mark the current channel.
    if (list_window_hooks().repaint_lists)
        list_window_hooks().repaint_lists();
    // Only the current channel's threads count towards the unread alert.
    update_threads_alert();
    fill_threads_list();
}

void close_thread_window_if_other_channel() {
    const ThreadWindowInfo* thread = open_thread_window();
    if (thread == nullptr || thread->thread_channel.isEmpty())
        return;
    // While parked this is the channel banned from, so a thread of that channel keeps its window.
    const QString c = effective_channel();
    if (c.isEmpty() || c == QString::fromLatin1(kNoChannel))
        return;
    if (!iequals(trim(thread->thread_channel), trim(c)))
        destroy_thread_window();
}

QString effective_channel() {
    const GuiChannelState& s = gui_channel_state();
    if (iequals(trim(s.current_channel), QString::fromLatin1(kParkingChannel)) &&
        !s.parked_from.isEmpty()) {
        return s.parked_from;
    }
    return s.current_channel;
}

}  // namespace vn
