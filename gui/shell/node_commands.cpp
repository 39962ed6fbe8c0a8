// The sending function and the hold.
#include "gui/shell/node_commands.h"

#include "gui/shell/gui_text.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/node_child.h"
#include "gui/shell/node_output.h"
#include "gui/shell/pending_send.h"
#include "gui/shell/question_queue.h"
#include "gui/shell/ui_flows.h"
#include "gui/shell/ui_texts.h"

namespace vn {
namespace {

// The state shared by the functions below. A line is put in held only while on is set, and answers
// are never put there.
struct CommandHold {
    bool on = false;
    QStringList held;
};

CommandHold& hold_state() {
    static CommandHold hold;
    return hold;
}

bool is_yes(const QString& answer) {
    return iequals(answer, QStringLiteral("yes")) || iequals(answer, QStringLiteral("y"));
}

}  // namespace

bool command_hold() {
    return hold_state().on;
}

void set_command_hold(bool on) {
    // Switching the hold off neither sends nor drops the held lines; they stay until a held
    // question is answered or release_held_commands runs.
    hold_state().on = on;
}

const QStringList& held_commands() {
    return hold_state().held;
}

bool is_answer_line(const QString& line) {
    const QString t = trim(line);
    return is_yes(t) || iequals(t, QStringLiteral("no")) || iequals(t, QStringLiteral("n"));
}

void send_node_command(const QString& line) {
    CommandHold& hold = hold_state();
    const bool answer = is_answer_line(line);
    if (hold.on && !answer) {
        // With 64 lines held, a further one is discarded without a message.
        if (hold.held.size() < kMaxHeldCommands)
            hold.held.append(line);
        return;
    }
    const bool was_holding = hold.on;
    if (!write_node_line(line)) {
        relay_node_line(ui_text("vns_send_fail"));
        // The answer did not get through, so the hold ends and the held lines are dropped rather
        // than sent.
        if (was_holding && answer) {
            hold.on = false;
            release_held_commands(true);
        }
        return;
    }
    if (!was_holding || !answer)
        return;
    // With another question queued, the hold stays on after this answer.
    hold.on = questions_waiting();
    if (is_yes(trim(line))) {
        if (hold.on)
            return;  // the lines wait for the last queued question
        // Swapped out first, because send_node_command may append to hold.held if a hold begins
        // again during the loop.
        QStringList lines;
        lines.swap(hold.held);
        for (QString& held : lines) {
            send_node_command(held);
            wipe_text(held);
        }
    } else {
        // A "no" drops the held lines even when another question is waiting.
        release_held_commands(true);
    }
}

void release_held_commands(bool abandon) {
    CommandHold& hold = hold_state();
    bool save_dropped = false;
    for (QString& line : hold.held) {
        if (iequals(trim(line), QStringLiteral("save")))
            save_dropped = true;
        wipe_text(line);
    }
    hold.held.clear();
    // Done once after the loop, however many "save" lines were dropped.
    if (save_dropped)
        clear_save_busy();
    if (abandon && pending_send().kind != 0)
        abandon_pending_send(false);
}

namespace testing {
void reset_command_hold_for_tests() {
    hold_state() = CommandHold{};
}
}  // namespace testing

}  // namespace vn
