// The user's own message while the node pays for it: shown at once as a
// pending echo, then confirmed by the node's record, abandoned on a failure
// text, or dropped after 30 seconds.
#pragma once

#include <QString>

#include <cstdint>

namespace vn {

struct ChatLine;

struct PendingSend {
    int kind = 0;            // 0 none, 1 channel message, 2 thread reply, 3 direct message
    QString text;            // the trimmed text as sent
    QString peer;            // recipient handle (kind 3)
    std::uint64_t tick = 0;  // monotonic milliseconds at sending; 0 = none
    QString echo_id;         // id of the echo record in the store
};

PendingSend& pending_send();

inline constexpr std::uint64_t kPendingExpiryMs = 30000;

bool match_pending_echo(const ChatLine& record);
void confirm_pending_send(int kind, const QString& text);
void drop_pending_echo();
void abandon_pending_send(bool to_main_input);
void reshow_pending_echo();
void check_send_failure(const QString& line);

// Removes the echo and clears the pending send without giving the text back.
void withdraw_pending_send();

// The timer's expiry check (every 80 ms).
void expire_pending_send(std::uint64_t now_ms);

}  // namespace vn
