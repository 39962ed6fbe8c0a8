// The node's yes/no questions on the GUI side: the question state, the queue
// of questions that arrive while a box is open, showing a question box, the
// answer, and voiding questions when a ban or the node's end overtakes them.
#pragma once

#include <QString>
#include <QStringList>

#include <deque>

#include "gui/shell/app_messages.h"

namespace vn {

// A question waiting to be shown: the message it came with, its question
// number, and its payload ({question} or {title, question}).
struct ConfirmRequest {
    AppMessage code = AppMessage::ConfirmQuestion;
    quint32 number = 0;
    QStringList payload;
};

struct QuestionState {
    bool open = false;          // a question line arrived and is not answered yet
    bool box_open = false;      // a question box is on screen
    bool voided = false;        // the open box's question was voided meanwhile
    QString join_fee_channel;   // the channel of an open join-fee question
    bool ban_overtook = false;  // a ban arrived while the question was open
    quint32 number = 1;         // the current question number; never 0
    std::deque<ConfirmRequest> queue;
};

QuestionState& question_state();

// True while questions wait in the queue.
bool questions_waiting();

// The main window's handling of a posted question (join fee, claim admin,
// generic): dropped when its number is old, queued while a box is open, shown
// otherwise; the answer goes to answer_question.
void handle_question_post(AppPost& post);

// Shows the next queued question that is still current (posts it again).
void post_next_confirm();

// Advances the question number (skipping 0) and drops every queued question.
void void_questions();

// The user's answer to the question box on screen.
void answer_question(bool yes);

// Writes an empty line to the node outside the hold.
void send_empty_line();

// Closes an open question box as Cancel / No.
void dismiss_question_box();

}  // namespace vn
