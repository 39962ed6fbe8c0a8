// The main window procedure's application messages and the frame's duties.
#include "gui/shell/main_procedure.h"

#include "gui/dialogs/tool_windows.h"
#include "gui/shell/frame_state.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/node_child.h"
#include "gui/shell/node_commands.h"
#include "gui/shell/node_output.h"
#include "gui/shell/pending_send.h"
#include "gui/shell/question_queue.h"
#include "gui/shell/secret_clipboard.h"
#include "gui/shell/ui_flows.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/avatars.h"
#include "gui/views/html_view.h"
#include "gui/views/look.h"
#include "gui/views/sound_effects.h"
#include "gui/views/update_check.h"
#include "gui/views/url_preview.h"
#include "gui/views/view_services.h"
#include "gui/views/worker_threads.h"

namespace vn {

// Runs on the UI thread for each posted message. The post is taken by reference because a node
// line is wiped in place once it has been relayed.
void main_wnd_proc(AppPost& post) {
    const bool shutting_down = frame_state().shutting_down.load();
    switch (post.code) {
        case AppMessage::NodeLine:
            if (!post.texts.isEmpty()) {
                relay_node_line(post.texts.first());
                // The wipe has to follow the relay, which still needs the text; afterwards the
                // message no longer holds the line.
                wipe_text(post.texts.first());
            }
            break;
        case AppMessage::NodeOutputEnded:
            on_node_output_ended();
            break;
        case AppMessage::JoinFeeQuestion:
        case AppMessage::ClaimAdminQuestion:
        case AppMessage::ConfirmQuestion:
            handle_question_post(post);
            break;
        case AppMessage::AdminWarning:
            if (gui_hooks().show_warning_box) {
                // With a null owner the main window's handler makes the box its own child. A post
                // without text gives an empty string here, not an out-of-range access.
                gui_hooks().show_warning_box(nullptr, ui_text("admin_channels_title"),
                                             post.texts.value(0));
            }
            break;
        case AppMessage::AvatarResult:
            // A post that carries no usable result still moves the queue on, except during
            // shutdown, when no new downloads should begin.
            if (post.extra.canConvert<AvatarResult>())
                on_avatar_result(post.extra.value<AvatarResult>());
            else if (!shutting_down)
                pump_avatar_queue();
            break;
        case AppMessage::AvatarWorkerDone:
            if (!shutting_down)
                pump_avatar_queue();
            break;
        case AppMessage::UnfurlResult:
            // An answer with any other number of texts is ignored, so both accesses stay in range.
            if (post.texts.size() == 2)
                on_unfurl_result(post.texts.at(0), post.texts.at(1));
            break;
        case AppMessage::UpdateResult:
            if (!shutting_down)
                on_update_result(post.number);
            break;
        case AppMessage::MentionQueue:
            if (!shutting_down)
                on_mention_queue();
            break;
        case AppMessage::PlaySound:
            (void)play_sound_async(static_cast<int>(post.number));
            break;
    }
}

void on_node_output_ended() {
    QuestionState& q = question_state();
    // Read before the dismissal below, which may change it.
    const bool box_was_open = q.box_open;
    close_node_input();
    dismiss_question_box();
    release_held_commands(false);
    clear_save_busy();
    // Cleared before void_questions runs, so that whatever it sets is what remains.
    q.voided = false;
    void_questions();
    // An open box has just been told to close and its caller has yet to receive the answer, so the
    // hold, the fee channel and the open mark are left to that caller.
    if (!box_was_open) {
        set_command_hold(false);
        q.join_fee_channel.clear();
        q.open = false;
    }
    abandon_pending_send(false);
    // Goes through the same path as a line of the node, after the state above has been cleaned up.
    relay_node_line(ui_text("vns_exited"));
}

void start_node_child(QObject* window) {
    QString reason;
    const std::string& folder = frame_state().node_folder;
    // An empty folder means the default start; either call fills in the reason when it fails.
    const bool started =
        folder.empty() ? start_node(window, &reason) : start_node_in(folder, window, &reason);
    if (!started)
        relay_node_line(QStringLiteral("[VN] ") + reason);
}

void send_lookup_setting() {
    // Off is sent as explicitly as on, so the node follows the saved choice whatever it would do
    // by itself.
    send_node_command(ui_settings().lookup ? QStringLiteral("channel lookup on")
                                           : QStringLiteral("channel lookup off"));
}

// The window restarts its timer after each tick, so ticks can be further apart than 80 ms; measure
// time by now_ms, not by counting calls.
void frame_timer_tick(std::uint64_t now_ms) {
    backdrop_tick();
    expire_pending_send(now_ms);
    secret_clipboard_tick(now_ms);
}

void shutdown_frame() {
    // Raised before the wait, so that work begun under the old number can be told apart as
    // outdated.
    frame_state().worker_generation.fetch_add(1);
    // The background threads end before the state they use goes: their
    // results are ignored from now on, and the playing clips stop.
    clear_avatar_state();
    (void)join_worker_threads(kWorkerExitWait);
    stop_sounds();
    vn_web_detach(chat_view());
    vn_web_detach(side_view());
    // Cleared a second time, now that the workers have had their time to end and the views are
    // detached.
    clear_avatar_state();
    destroy_tool_windows();
    stop_node();
}

}  // namespace vn
