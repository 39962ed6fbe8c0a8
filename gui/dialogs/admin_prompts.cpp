// The channel admin's one-line prompts: the join fee, the ordinal lock token
// and the handle to ban. Each needs a usable channel and Auto Pay, checks
// its answer and sends one command line; VNS decides the rest.
#include "gui/dialogs/dialog_rules.h"
#include "gui/dialogs/list_window_hooks.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/node_commands.h"
#include "gui/shell/ui_flows.h"
#include "gui/shell/ui_texts.h"

namespace vn {
namespace {

constexpr double kDefaultJoinFee = 0.00001;

bool admin_checks_pass(QObject* owner) {
    return require_channel(owner) && require_autopay(owner);
}

bool ask_admin(const PromptParams& request, QString* out) {
    ListWindowHooks& hooks = list_window_hooks();
    return hooks.prompt && hooks.prompt(request, out);
}

void admin_warning(QObject* owner, const QString& title, const char* text_key) {
    if (gui_hooks().show_warning_box)
        gui_hooks().show_warning_box(owner, title, ui_text(text_key));
}

}  // namespace

void prompt_join_fee(QObject* owner) {
    if (!admin_checks_pass(owner))
        return;
    double fee = remembered_join_fee(gui_channel_state().current_channel);
    if (fee < 0)
        fee = kDefaultJoinFee;
    const QString fee_text = QString::asprintf("%.8f", fee);
    const PromptParams request{owner,
                               ui_text("set_join_fee"),
                               ui_text("join_fee_prompt"),
                               0,
                               fee_text,
                               format_ui_text(ui_text("current_fee"), {fee_text})};
    QString answer;
    if (!ask_admin(request, &answer))
        return;
    if (!parse_join_fee(answer, nullptr)) {
        admin_warning(owner, ui_text("join_fee"), "join_fee_range");
        return;
    }
    // The answer goes as it was typed (the number is not written again), so
    // the node reads the same text that was checked here.
    send_node_command(QStringLiteral("set join fee ") + answer);
}

void prompt_lock_token(QObject* owner, bool change) {
    if (!admin_checks_pass(owner))
        return;
    const QString title = ui_text(change ? "change_lock" : "lock_channel");
    QString answer;
    if (!ask_admin(PromptParams{owner, title, ui_text("lock_token_prompt"), 0, {}, {}}, &answer))
        return;
    const QString token = trim_blanks_tabs(answer);
    if (!lock_token_ok(token)) {
        admin_warning(owner, title, "lock_token_bad");
        return;
    }
    send_node_command(QString::fromLatin1(change ? "change lock " : "lock channel ") + token);
}

void prompt_ban(QObject* owner) {
    if (!admin_checks_pass(owner))
        return;
    QString answer;
    if (!ask_admin(PromptParams{owner, ui_text("ban"), ui_text("handle_to_ban"), 0, {}, {}},
                   &answer))
        return;
    const QString handle = normalize_handle(answer);
    if (handle.isEmpty()) {
        admin_warning(owner, ui_text("ban"), "enter_handle");
        return;
    }
    send_node_command(QStringLiteral("ban ") + handle);
}

}  // namespace vn
