// The pending channel record and the reset of the chat send state.
#include "node/wallet/pending_record.h"

#include "node/messaging/pending_chat.h"

namespace vn {

PendingChannelRecord& pending_channel_record() {
    static PendingChannelRecord record;
    return record;
}

void reset_send_state() {
    PendingChat& chat = pending_chat();
    chat.chat_pending = 1;
    chat.whisper = 1;
    chat.thread = 1;
    chat.thread_root.clear();
    PendingChannelRecord& slots = pending_channel_record();
    slots.lock_mode = 1;
    slots.lock_channel.clear();
    slots.lock_token.clear();
}

}  // namespace vn
