// The handlers of the node's questions: "[VN-JOIN-FEE]", "[VN-CLAIM-ADMIN]"
// and "[VN-CONFIRM]" become question boxes, and commands are held meanwhile.
#include "gui/shell/gui_hooks.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/node_commands.h"
#include "gui/shell/question_queue.h"
#include "gui/shell/tag_handlers.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/html_view.h"

namespace vn {
namespace {

// Turns three kinds of tagged node line into question boxes. Each handler returns false for a line
// without its tag, and otherwise builds the texts and passes them to ask_node_question, which
// marks the question open, holds commands and posts it under the current question number. If
// posting fails, the box is run directly from there, so whatever the answer needs has to be stored
// before that call.
constexpr qsizetype kJoinFeeTextMax = 511;
// Both limits count QString units, not bytes: a claim text of 400 units loses its last 81.
constexpr qsizetype kClaimAdminTextMax = 319;

// The steps the three questions share, from the progress dots to the post.
void ask_node_question(AppMessage code, QStringList payload) {
    PipelineState& pipeline = pipeline_state();
    if (pipeline.recall_dots_active) {
        // Cleared along with the post, so the end of the recall is reported once.
        pipeline.recall_dots_active = false;
        post_recall_done();
    }
    QuestionState& q = question_state();
    q.open = true;
    // The hold starts before the post, so it already covers the time until the box appears.
    set_command_hold(true);
    // The payload is copied rather than moved, because the fallback below needs it again when the
    // post is refused.
    AppPost post{code, q.number, payload, {}};
    if (post_app_message(main_window(), std::move(post)))
        return;
    // No main window to post to: ask at once, so the node never waits unseen.
    AppPost now{code, q.number, std::move(payload), {}};
    handle_question_post(now);
}

}  // namespace

bool on_tag_join_fee(const QString& line) {
    static const QString tag = QStringLiteral("[VN-JOIN-FEE]");
    if (!line.startsWith(tag))
        return false;
    const QStringList fields = tag_fields(line, tag);
    const QString channel = tag_field(fields, 1);
    const QString fee = tag_field(fields, 2);
    const QString admin = tag_field(fields, 3);
    // The admin decides the wording: with one, the arguments are channel, admin, fee; without one,
    // channel and fee.
    QString text = admin.isEmpty() ? format_ui_text(ui_text("join_fee_q"), {channel, fee})
                                   : format_ui_text(ui_text("join_fee_q_admin"), {channel, admin, fee});
    QuestionState& q = question_state();
    // Must be set before asking: answer_question reads it, and a non-empty channel is how it
    // recognises a join fee.
    q.join_fee_channel = channel;
    q.ban_overtook = false;
    ask_node_question(AppMessage::JoinFeeQuestion, {text.left(kJoinFeeTextMax)});
    return true;
}

bool on_tag_claim_admin(const QString& line) {
    static const QString tag = QStringLiteral("[VN-CLAIM-ADMIN]");
    if (!line.startsWith(tag))
        return false;
    const QStringList fields = tag_fields(line, tag);
    const QString text =
        format_ui_text(ui_text("claim_admin_cost"), {tag_field(fields, 1), tag_field(fields, 2)});
    // Only the question is sent along, since box_title supplies the title for this code.
    ask_node_question(AppMessage::ClaimAdminQuestion, {text.left(kClaimAdminTextMax)});
    return true;
}

bool on_tag_confirm(const QString& line) {
    static const QString tag = QStringLiteral("[VN-CONFIRM]");
    if (!line.startsWith(tag))
        return false;
    const QStringList fields = tag_fields(line, tag);
    QString title = tag_field(fields, 1);
    QString question = tag_field(fields, 2);
    // Missing parts get stand-by texts from the UI table, so an incomplete line still asks
    // something.
    if (title.isEmpty())
        title = ui_text("confirm_fallback_title");
    if (question.isEmpty())
        question = ui_text("confirm_fallback_body");
    // The order matters: box_title reads the first entry and box_text the second.
    ask_node_question(AppMessage::ConfirmQuestion, {title, question});
    return true;
}

}  // namespace vn
