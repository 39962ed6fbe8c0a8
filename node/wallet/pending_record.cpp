// The pending channel record and the reset of the chat send state.
#include "node/wallet/pending_record.h"

#include <utility>

#include "node/core/program_state.h"
#include "node/messaging/pending_chat.h"
#include "node/wallet/payment_gate.h"

namespace vn {

PendingChannelRecord& pending_channel_record() {
    static PendingChannelRecord record;
    return record;
}

// Each exchange takes the staged values and leaves a default record in one step. The approval is
// read before it is switched off, so the destructor can restore it.
PendingSlotsAside::PendingSlotsAside()
    : channel_(std::exchange(pending_channel_record(), PendingChannelRecord{})),
      chat_(std::exchange(pending_chat(), PendingChat{})),
      approval_(one_use_approval()) {
    set_one_use_approval(kModeOff);
}

// Overwrites whatever the payment made meanwhile left in the slots. Nested objects must end in
// reverse order, as scopes do.
PendingSlotsAside::~PendingSlotsAside() {
    pending_channel_record() = std::move(channel_);
    pending_chat() = std::move(chat_);
    set_one_use_approval(approval_);
}

void reset_send_state() {
    PendingChat& chat = pending_chat();
    chat.chat_pending = 1;
    chat.whisper = 1;
    chat.thread = 1;
    chat.thread_root.clear();
    // Only the lock slots are reset; presence, admin, ban and profile slots keep their values.
    PendingChannelRecord& slots = pending_channel_record();
    slots.lock_mode = 1;
    slots.lock_channel.clear();
    slots.lock_token.clear();
}

}  // namespace vn
