// Say and whisper: the 250-byte limit in bytes, the channel test, friends-only
// whispers with their usage text, and lines the handler does not claim.
#include "node/shell/say_command.h"

#include <gtest/gtest.h>

#include <string>

#include "node/channels/channel_state.h"
#include "node/core/settings.h"
#include "node/messaging/contacts.h"
#include "tests/node/channels/governance_wallet.h"
#include "tests/node/channels/governance_world.h"
#include "tests/node/messaging/chat_send_fixture.h"

namespace vn {
namespace {

const std::string kUsage = "Usage: direct message <handle> <message>\n";

std::string utf8_bytes(std::size_t pairs, const std::string& tail = "") {
    std::string text;
    for (std::size_t i = 0; i < pairs; ++i)
        text += "\xc3\xa9";  // one two-byte letter
    return text + tail;
}

class SayCommand : public test::ChatSendWorld {
  protected:
    void SetUp() override {
        ChatSendWorld::SetUp();
        test::CapturedStdout quiet(true);
        cmd_friend("bob");
    }
};

TEST_F(SayCommand, Lines) {
    const std::string dm = settings().protocol_addresses.at("dm").current;
    const std::string parlo = settings().protocol_addresses.at("parlo").current;
    struct Case {
        std::string channel, line;
        int result;
        std::string output;  // "-": not compared
        bool pays;
        std::string destination, text, recipient;
    };
    const Case cases[] = {
        {"lobby", "say hello", 2, "-", true, parlo, "hello", ""},
        {"lobby", "say " + utf8_bytes(125), 2, "-", true, parlo, utf8_bytes(125), ""},
        {"lobby", "say " + utf8_bytes(125, "a"), 2, "Message too long\n", false},
        // An empty text is handed on; the record builder refuses it.
        {"lobby", "say ", 2, "-", true, parlo, "", ""},
        {"(no channel)", "say hello", 2, "Join a channel first.\n", false},
        {"channel ban", "say hello", 2, "You have been banned from your previous channel.\n",
         false},
        {"lobby", "whisper ", 2, kUsage, false},
        {"lobby", "whisper bob", 2, kUsage, false},
        {"lobby", "whisper bob ", 2, kUsage, false},
        {"lobby", "whisper @ hi", 2, kUsage, false},
        {"lobby", "whisper @bob hi", 2, "-", true, dm, "hi", "bob"},
        {"lobby", "whisper  @bob    hi there  ", 2, "-", true, dm, "hi there  ", "bob"},
        // No channel test for a direct message.
        {"channel ban", "whisper bob hi", 2, "-", true, dm, "hi", "bob"},
        {"lobby", "whisper bob " + std::string(251, 'x'), 2, "Message too long\n", false},
        {"lobby", "whisper $carol$ hi", 2,
         "You can only send a direct message to friends. Add @carol in Contacts first.\n", false},
        {"lobby", "whisper", 1, "", false},
        {"lobby", "hello there", 1, "", false},
        {"lobby", "Say hello", 1, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        payments.clear();
        set_current_channel(c.channel);
        int result = 0;
        std::string out = run_line(c.line, say_command, &result);
        EXPECT_EQ(result, c.result);
        if (c.output != "-") {
            EXPECT_EQ(out, c.output);
        }
        ASSERT_EQ(payments.size(), c.pays ? 1u : 0u);
        if (!c.pays)
            continue;
        EXPECT_EQ(payments[0].destination, c.destination);
        EXPECT_EQ(payments[0].record.text, c.text);
        EXPECT_EQ(payments[0].record.channel, c.channel);
        if (!c.recipient.empty()) {
            EXPECT_EQ(payments[0].record.recipient, c.recipient);
        }
        EXPECT_EQ(payments[0].record.whisper, c.recipient.empty() ? 1 : 2);
    }
}

// VelkoNode sends the chat box as "say " + text, so an operator's lookup typed
// there is answered, not posted (and paid for) as a message; anyone else's
// line of the same words is an ordinary message.
TEST_F(SayCommand, OperatorLookupsInTheChatBoxAreAnsweredNotPosted) {
    // The lookups fill the channel caches: they start and end empty.
    vn::testing::reset_channel_state_for_tests();
    test::GovernanceWorld world;
    test::GovernanceWallet wallet;
    set_current_channel(settings().operator_channel);
    const std::string lines[] = {"say list all admins", "say who admin lobby all"};
    for (const char* handle : {"velko", "bob"}) {
        const bool operator_asks = std::string(handle) == "velko";
        wallet.use_handle(handle);
        for (const std::string& line : lines) {
            SCOPED_TRACE(std::string(handle) + ": " + line);
            payments.clear();
            int result = 0;
            run_line(line, say_command, &result);
            EXPECT_EQ(result, 2);
            ASSERT_EQ(payments.size(), operator_asks ? 0u : 1u);
            if (!operator_asks) {
                EXPECT_EQ(payments[0].record.text, line.substr(4));
            }
        }
    }
    vn::testing::reset_channel_state_for_tests();
}

TEST_F(SayCommand, StageKeepsPreviousTextWhenTooLong) {
    stage_say_text("first");
    set_current_channel("other");
    {
        test::CapturedStdout out(false);
        stage_say_text(std::string(251, 'x'));
        EXPECT_EQ(out.text(), "message too long\n");
    }
    EXPECT_EQ(pending_chat().text, "first");
    EXPECT_EQ(pending_chat().channel, "lobby");
    stage_say_text(std::string(250, 'y'));
    EXPECT_EQ(pending_chat().text, std::string(250, 'y'));
    EXPECT_EQ(pending_chat().channel, "other");
}

}  // namespace
}  // namespace vn
