// Question boxes, their queue and the answers.
#include "gui/shell/question_queue.h"

#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/node_child.h"
#include "gui/shell/node_commands.h"
#include "gui/shell/pending_send.h"
#include "gui/shell/ui_texts.h"

namespace vn {
namespace {

// Shows the node's questions one at a time and writes each answer back. A post carrying the
// current question number opens a box and holds commands; posts that arrive while that box is up
// wait in the queue, and answering posts the next one. Advancing the number makes every earlier
// post stale, wherever it still waits. The flags in the static QuestionState are shared by all
// these steps, and answer_question resets them before it acts.
QuestionBoxKind box_kind(AppMessage code) {
    return code == AppMessage::JoinFeeQuestion ? QuestionBoxKind::OkCancelWarning
                                               : QuestionBoxKind::YesNoQuestion;
}

QString box_title(const AppPost& post) {
    switch (post.code) {
        case AppMessage::JoinFeeQuestion:
            return ui_text("join_channel_title");
        case AppMessage::ClaimAdminQuestion:
            return ui_text("claim_admin_title");
        default:
            // A generic question brings its own title first and its text second; value() gives an
            // empty string if an entry is absent.
            return post.texts.value(0);
    }
}

QString box_text(const AppPost& post) {
    return post.code == AppMessage::ConfirmQuestion ? post.texts.value(1) : post.texts.value(0);
}

// Without a way to show a box the answer is no, so the node never waits.
bool ask(QuestionBoxKind kind, const QString& title, const QString& text) {
    if (!gui_hooks().show_question_box)
        return false;
    return gui_hooks().show_question_box(kind, title, text);
}

}  // namespace

QuestionState& question_state() {
    static QuestionState state;
    return state;
}

bool questions_waiting() {
    return !question_state().queue.empty();
}

void handle_question_post(AppPost& post) {
    QuestionState& q = question_state();
    // A number from before void_questions belongs to a question that no longer stands, so no box
    // is shown and no answer is sent.
    if (post.number != q.number)
        return;
    if (q.box_open) {
        q.queue.push_back({post.code, post.number, std::move(post.texts)});
        return;
    }
    // A question coming from the queue is posted directly, so the hold is set here too.
    set_command_hold(true);
    // Set before the box is shown, because further posts can arrive while ask is still running and
    // must be queued.
    q.box_open = true;
    const bool yes = ask(box_kind(post.code), box_title(post), box_text(post));
    post.texts.clear();
    answer_question(yes);
}

void post_next_confirm() {
    QuestionState& q = question_state();
    // Stale entries are thrown away until a current one is found; only that one is posted and the
    // rest wait for its answer.
    while (!q.box_open && !q.queue.empty()) {
        ConfirmRequest next = std::move(q.queue.front());
        q.queue.pop_front();
        if (next.number == q.number) {
            post_app_message(main_window(),
                             AppPost{next.code, next.number, std::move(next.payload), {}});
            return;
        }
    }
}

void void_questions() {
    QuestionState& q = question_state();
    // With the number at 7, this makes it 8, and a post still under way with 7 is dropped on
    // arrival.
    q.number = (q.number == 0xFFFFFFFFu) ? 1u : q.number + 1u;
    q.queue.clear();
}

void answer_question(bool yes) {
    QuestionState& q = question_state();
    // The state is copied first and reset next, so the calls below already find the question
    // closed.
    const bool voided = q.voided;
    const QString fee_channel = q.join_fee_channel;
    const bool parked =
        iequals(trim(gui_channel_state().current_channel), QString::fromLatin1(kParkingChannel));
    const bool running = node_running();
    q.voided = false;
    q.join_fee_channel.clear();
    q.box_open = false;
    q.open = false;

    // Lines typed while a join fee was asked would run in the new channel.
    if (yes && !fee_channel.isEmpty() && !voided)
        release_held_commands(true);
    if (voided) {
        release_held_commands(false);
        withdraw_pending_send();
    }
    // Without a running node nobody waits for an answer: the hold is lifted and nothing is
    // written.
    if (!running) {
        set_command_hold(false);
        return;
    }
    // A voided question is answered "no" even when the user pressed yes.
    send_node_command((yes && !voided) ? QStringLiteral("yes") : QStringLiteral("no"));
    if (!voided) {
        if (yes && !fee_channel.isEmpty()) {
            relay_node_line(QStringLiteral("Paying join fee for \"") + fee_channel +
                            QStringLiteral("\"..."));
        }
        // Comes after the answer is written, so the next question cannot be answered ahead of this
        // one.
        post_next_confirm();
    } else if (parked) {
        send_empty_line();
    }
}

void send_empty_line() {
    if (!write_node_line(QString()))
        relay_node_line(ui_text("vns_send_fail"));
}

void dismiss_question_box() {
    if (gui_hooks().dismiss_question_box)
        gui_hooks().dismiss_question_box();
}

}  // namespace vn
