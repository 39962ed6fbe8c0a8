// Chat sending: the refusals in their order, the payment's destination and
// fee, the own echo of each kind, and the send state every path leaves.
#include "node/messaging/pending_chat.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "node/core/settings.h"
#include "node/wallet/pending_record.h"
#include "support/test_files.h"
#include "tests/node/messaging/chat_send_fixture.h"

namespace vn {
namespace {

// Returns the fields of the first [VN-MSG] line in `out`, or an empty vector when there is none,
// so a missing echo fails the caller's size check.
std::vector<std::string> msg_fields(const std::string& out) {
    std::size_t at = out.find("[VN-MSG]");
    if (at == std::string::npos)
        return {};
    // When no newline follows the tag, find gives npos and the count stays larger than the rest,
    // so substr simply runs to the end of the output.
    return test::split_tag_fields(out.substr(at, out.find('\n', at) - at));
}

class PendingChatTest : public test::ChatSendWorld {
  protected:
    // Stages a full chat and sends it, returning what was printed. In `whisper` and `thread`, 2
    // means on and 1 off. The recipient is filled in for channel messages too, so an echo without
    // it shows that the whisper flag decides. The staged lock gives expect_cleared something to
    // find cleared.
    std::string send(int whisper, int thread, const std::string& root, bool console = false) {
        set_current_channel("lobby");
        PendingChat& p = pending_chat();
        p.text = "hello";
        p.channel = "lobby";
        p.recipient = "bob";
        p.whisper = whisper;
        p.thread = thread;
        p.thread_root = root;
        // A lock staged by a channel command that never paid.
        pending_channel_record().lock_mode = 2;
        pending_channel_record().lock_channel = "lobby";
        pending_channel_record().lock_token = "token";
        return run_line(
            "",
            [] {
                send_pending_chat();
                return 0;
            },
            nullptr, console);
    }

    // Holds after a refusal and after a payment alike: the flags are back at 1 and the thread root
    // and lock are empty, so nothing of this send can leak into the next one.
    void expect_cleared() {
        const PendingChat& p = pending_chat();
        EXPECT_EQ(p.chat_pending, 1);
        EXPECT_EQ(p.whisper, 1);
        EXPECT_EQ(p.thread, 1);
        EXPECT_TRUE(p.thread_root.empty());
        const PendingChannelRecord& slots = pending_channel_record();
        EXPECT_EQ(slots.lock_mode, 1);
        EXPECT_TRUE(slots.lock_channel.empty());
        EXPECT_TRUE(slots.lock_token.empty());
        // The next command overwrites these; they are left as they were.
        EXPECT_EQ(p.text, "hello");
        EXPECT_EQ(p.channel, "lobby");
        EXPECT_EQ(p.recipient, "bob");
    }
};

TEST_F(PendingChatTest, RefusalsPayNothing) {
    struct Case {
        const char* name;
        bool ban_moves, wallet, autopay;
        std::string pay_answer;
        // Whether a payment is attempted, not whether it succeeds: the gate rows record one
        // payment and still send no message.
        bool pays;
        std::string exact_output;  // "-": not compared
    };
    // Each row breaks one condition and leaves the others good. The first three keep "success" as
    // the answer, so a missing payment there comes from the earlier check and not from the gate.
    const Case cases[] = {
        {"moved by a ban", true, true, true, "success", false,
         "You have been banned from your previous channel.\n"},
        {"no wallet", false, false, true, "success", false, "error: wallet not linked.\n"},
        {"auto pay off", false, true, false, "success", false, "-"},
        {"gate refuses", false, true, true, "error: insufficient funds.", true,
         "error: insufficient funds.\n\nNo message was sent.\n"},
        {"gate answers nothing", false, true, true, "", true, "\nNo message was sent.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        payments.clear();
        ban_moves = c.ban_moves;
        wallet = c.wallet;
        pay_answer = c.pay_answer;
        set_autopay_mode(c.autopay ? kModeOn : kModeOff);
        // A thread reply with a root, so that clearing the thread state is really tested.
        std::string out = send(1, 2, std::string(64, 'a'));
        EXPECT_EQ(payments.size(), c.pays ? 1u : 0u);
        // A gate answer is printed on its own line before the blank line and the notice; an empty
        // answer leaves only "\nNo message was sent.\n".
        if (c.exact_output != "-") {
            EXPECT_EQ(out, c.exact_output);
        }
        EXPECT_EQ(out.find("[VN-MSG]"), std::string::npos);
        expect_cleared();
    }
}

TEST_F(PendingChatTest, EchoesEachKindAfterPaying) {
    const std::string root(64, 'a');
    const std::string channel_address = settings().protocol_addresses.at("parlo").current;
    const std::string dm_address = settings().protocol_addresses.at("dm").current;
    // With equal addresses the destination check below could not tell a whisper from a channel
    // message.
    ASSERT_NE(channel_address, dm_address);
    struct Case {
        const char* name;
        int whisper, thread;
        bool ban_moves;
        std::string destination, verb, root, to_handle;
    };
    const Case cases[] = {
        {"message", 1, 1, false, channel_address, "say", "", ""},
        {"thread reply", 1, 2, false, channel_address, "reply", root, ""},
        // A whisper wins over a thread flag, and still goes out right after
        // a ban moved the user.
        {"whisper", 2, 2, true, dm_address, "whisper", "", "bob"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        payments.clear();
        ban_moves = c.ban_moves;
        // Taken before the send, in whole seconds, as the lower bound for the echoed time.
        std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
        // The root is staged for every kind, yet only the thread reply may echo it.
        std::string out = send(c.whisper, c.thread, root);
        ASSERT_EQ(payments.size(), 1u);
        EXPECT_EQ(payments[0].destination, c.destination);
        EXPECT_EQ(payments[0].sats, 1000);
        EXPECT_EQ(payments[0].memo, "Parlo Message");
        EXPECT_EQ(payments[0].record.chat_pending, 2);  // the builder attaches the chat record
        std::vector<std::string> f = msg_fields(out);
        // Must stop the test here, since the checks below index up to f[9].
        ASSERT_EQ(f.size(), 10u) << out;
        EXPECT_EQ(f[1], test::kEchoTxid);
        EXPECT_GE(std::stoll(f[2]), before);
        EXPECT_EQ(f[3], "You");
        EXPECT_EQ(f[4], c.root);
        EXPECT_EQ(f[5], c.verb);
        EXPECT_EQ(f[6], "me");
        EXPECT_EQ(f[7], c.to_handle);
        EXPECT_EQ(f[8], "lobby");  // where it was staged, though a ban moved the user since
        EXPECT_EQ(f[9], "hello");
        expect_cleared();
    }
}

// On a console the echo is the human line, and the prompt follows it.
TEST_F(PendingChatTest, OnAConsoleTheEchoIsFollowedByThePrompt) {
    const std::string out = send(1, 1, "", true);
    ASSERT_EQ(payments.size(), 1u);
    const std::string tail = "You says: \x1b[0mhello !-!> lobby\n\x1b[38;5;129m>\x1b[0m";
    // Guards the unsigned subtraction below: a shorter output would wrap it to a huge offset and
    // make substr throw.
    ASSERT_GE(out.size(), tail.size()) << out;
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    EXPECT_EQ(out.find("[VN-MSG]"), std::string::npos);
}

}  // namespace
}  // namespace vn
