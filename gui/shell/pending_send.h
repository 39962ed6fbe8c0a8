// The user's own message while the node pays for it: shown at once as a
// pending echo, then confirmed by the node's record, abandoned on a failure
// text, or dropped after 30 seconds.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "gui/shell/list_files.h"

namespace vn {

struct ChatLine;

struct PendingSend {
    int kind = 0;            // 0 none, 1 channel message, 2 thread reply, 3 direct message
    QString text;            // the trimmed text as sent
    QString peer;            // recipient handle (kind 3)
    std::uint64_t tick = 0;  // monotonic milliseconds at sending; 0 = none
    QString echo_id;         // id of the echo record in the store
    // Kind 3: the peer's conversation as it stood before the echo was noted
    // in it (none when there was none) and as the echo left it.
    std::optional<DmEntry> dm_before;
    std::optional<DmEntry> dm_after;
};

PendingSend& pending_send();

inline constexpr std::uint64_t kPendingExpiryMs = 30000;
inline constexpr std::int64_t kEchoMatchWindowSeconds = 30;

// Shows the pending message at once and stores it as the echo record.
void echo_pending_message(int kind, const QString& text);

// Reconciles the pending echo with an own "[VN-MSG]" record; true when the
// record confirms the pending message.
bool match_pending_echo(const ChatLine& record);

// Moves the views and the hidden mark from old_id to the record's id.
void retarget_line(const ChatLine& record, const QString& old_id);

// Ends a confirmed pending send: the box it came from is emptied when it
// still holds the text.
void confirm_pending_send(int kind, const QString& text);

// Removes the echo record everywhere.
void drop_pending_echo();

// Ends a failed pending send and gives its text back to its box (or to the
// main input when to_main_input is set or its box is gone). A direct
// message's conversation goes back to how it stood before the send, unless
// something was noted in it since.
void abandon_pending_send(bool to_main_input);

// Draws the pending channel-message echo again after a full re-render.
void reshow_pending_echo();

// Abandons the pending send when a node line says it failed.
void check_send_failure(const QString& line);

// Removes the echo and clears the pending send without giving the text back.
void withdraw_pending_send();

// The timer's expiry check (every 80 ms).
void expire_pending_send(std::uint64_t now_ms);

}  // namespace vn
