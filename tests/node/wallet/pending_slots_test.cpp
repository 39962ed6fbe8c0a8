// The pending slots around a payment: the send-state reset (after a chat
// record could not be built) clears every flag that would make the next line
// a whisper, a thread reply or a locked post, and keeps what the user typed;
// slots set aside for a payment made inside another come back whole, with the
// one-use approval.
#include <gtest/gtest.h>

#include "node/core/program_state.h"
#include "node/messaging/pending_chat.h"
#include "node/wallet/payment_gate.h"
#include "node/wallet/pending_record.h"

namespace vn {
namespace {

class PendingSlotsTest : public ::testing::Test {
  protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        pending_chat() = PendingChat{};
        pending_channel_record() = PendingChannelRecord{};
        set_one_use_approval(kModeOff);
    }
    // A whisper reply in a locked channel, staged and about to be paid.
    static void stage_locked_whisper_reply() {
        PendingChat& chat = pending_chat();
        chat.chat_pending = kModeOn;
        chat.whisper = kModeOn;
        chat.thread = kModeOn;
        chat.thread_root = std::string(64, 'a');
        chat.text = "hello";
        chat.channel = "lobby";
        chat.recipient = "bob";
        PendingChannelRecord& slots = pending_channel_record();
        slots.lock_mode = kModeOn;
        slots.lock_channel = "lobby";
        slots.lock_token = "token";
        slots.ban_flag = kModeOn;
    }
};

TEST_F(PendingSlotsTest, TheSendStateResetLeavesNoFlagForTheNextLine) {
    stage_locked_whisper_reply();
    reset_send_state();
    const PendingChat& chat = pending_chat();
    EXPECT_EQ(chat.chat_pending, 1);
    EXPECT_EQ(chat.whisper, 1);
    EXPECT_EQ(chat.thread, 1);
    EXPECT_EQ(chat.thread_root, "");
    const PendingChannelRecord& slots = pending_channel_record();
    EXPECT_EQ(slots.lock_mode, 1);
    EXPECT_EQ(slots.lock_channel, "");
    EXPECT_EQ(slots.lock_token, "");
    // What the user typed and the other records' slots are not the send state.
    EXPECT_EQ(chat.text, "hello");
    EXPECT_EQ(chat.channel, "lobby");
    EXPECT_EQ(chat.recipient, "bob");
    EXPECT_EQ(slots.ban_flag, kModeOn);
}

TEST_F(PendingSlotsTest, SlotsSetAsideComeBackWithTheApproval) {
    stage_locked_whisper_reply();
    set_one_use_approval(kModeOn);
    {
        PendingSlotsAside aside;
        EXPECT_EQ(pending_chat().whisper, 1);
        EXPECT_EQ(pending_chat().text, "");
        EXPECT_EQ(pending_channel_record().lock_mode, 1);
        EXPECT_EQ(pending_channel_record().ban_flag, 1);
        EXPECT_EQ(one_use_approval(), kModeOff);
        // The inner payment stages its own record; its gate finds no approval.
        pending_channel_record().presence_mode = 3;
    }
    EXPECT_EQ(pending_chat().whisper, kModeOn);
    EXPECT_EQ(pending_chat().thread_root, std::string(64, 'a'));
    EXPECT_EQ(pending_chat().recipient, "bob");
    EXPECT_EQ(pending_channel_record().lock_token, "token");
    EXPECT_EQ(pending_channel_record().ban_flag, kModeOn);
    EXPECT_EQ(pending_channel_record().presence_mode, 1);
    EXPECT_EQ(one_use_approval(), kModeOn);
}

}  // namespace
}  // namespace vn
