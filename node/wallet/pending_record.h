// The pending channel record: the process-wide slots the channel commands and
// the profile save fill before they pay, which the record builder turns into
// the one record the payment carries. Touched only by the command thread.
#pragma once

#include <string>

#include "node/messaging/pending_chat.h"

namespace vn {

// Mode values: 2 (or 3 for the second kind) selects a record; 0 and 1 do not.
struct PendingChannelRecord {
    int presence_mode = 1;  // 2 join, 3 leave
    std::string presence_channel;
    std::string presence_handle;
    int admin_mode = 1;  // 2 claim, 3 leave
    std::string admin_channel;
    std::string admin_handle;
    double join_fee = 0.0;  // BSV, announced with an admin claim
    int ban_flag = 1;       // 2: a ban or unban record
    std::string ban_channel;
    std::string ban_handle;
    std::string ban_status;  // "banned" or "unbanned"
    int lock_mode = 1;       // 2 lock, 3 unlock
    std::string lock_channel;
    std::string lock_token;
    int profile_save = 1;  // 2: the game record carrying the payment's data
};

PendingChannelRecord& pending_channel_record();

// Sets aside everything a payment in progress has staged (the pending chat
// and channel slots and the one-use approval) for the life of this object,
// leaving the slots empty, and puts it all back when it ends. A payment made
// meanwhile (the leave post of a ban enforced inside another payment) then
// builds and consumes only its own record, never the caller's.
class PendingSlotsAside {
  public:
    PendingSlotsAside();
    ~PendingSlotsAside();
    PendingSlotsAside(const PendingSlotsAside&) = delete;
    PendingSlotsAside& operator=(const PendingSlotsAside&) = delete;

  private:
    PendingChannelRecord channel_;
    PendingChat chat_;
    int approval_;
};

// Clears the chat send state: the chat, whisper and thread flags and the lock
// mode back to 1; thread root, lock channel and lock token emptied. The
// chat text, channel and recipient stay.
void reset_send_state();

}  // namespace vn
