// The pending send. No window starts a send yet, so nothing is ever pending:
// every operation finds kind 0 and has nothing to settle.
#include "gui/shell/pending_send.h"

#include "gui/shell/chat_lines.h"

namespace vn {

PendingSend& pending_send() {
    static PendingSend pending;
    return pending;
}

bool match_pending_echo(const ChatLine& record) {
    (void)record;
    return false;
}

void confirm_pending_send(int kind, const QString& text) {
    (void)kind;
    (void)text;
}

void drop_pending_echo() {}

void abandon_pending_send(bool to_main_input) {
    (void)to_main_input;
}

void reshow_pending_echo() {}

void check_send_failure(const QString& line) {
    (void)line;
}

void withdraw_pending_send() {
    drop_pending_echo();
    pending_send() = PendingSend{};
}

void expire_pending_send(std::uint64_t now_ms) {
    PendingSend& p = pending_send();
    if (p.kind == 0 || p.tick == 0 || now_ms - p.tick <= kPendingExpiryMs)
        return;
    withdraw_pending_send();
}

}  // namespace vn
