// The main window's behaviour that needs no widget: its application messages
// (lines of the node, the end of the node's output, questions, worker
// results), the start of the node child, the timer's duties and shutdown.
#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>

#include "gui/shell/app_messages.h"

namespace vn {

// Handles one application message on the UI thread.
void main_wnd_proc(AppPost& post);

// The node's output ended: the input is closed, an open question is
// dismissed, held lines dropped, and "vns_exited" shown.
void on_node_output_ended();

// Starts the node child posting to `window`; a failure is shown in the chat.
void start_node_child(QObject* window);

// Sends the saved channel-lookup choice to the node.
void send_lookup_setting();

// The 80 ms timer's duties, with the monotonic time in milliseconds.
void frame_timer_tick(std::uint64_t now_ms);

// How long the exit waits for background threads (a download's time-out and
// then some); one still running after it is left behind.
inline constexpr std::chrono::milliseconds kWorkerExitWait{10000};

// The shutdown of the frame after the windows are gone: later worker results
// are ignored, the background threads are joined, the views are detached and
// the node child is stopped.
void shutdown_frame();

}  // namespace vn
