// Status lines and the small console commands, byte for byte on a pipe and
// on a console, with no wallet selected.
#include "node/core/autopay_notice.h"
#include "node/shell/status_lines.h"
#include "node/walletcmd/profile_status.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "node/channels/channel_state.h"
#include "node/core/program_state.h"
#include "node/messaging/contacts.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_state.h"
#include "support/test_files.h"
#include "tests/node/channels/governance_wallet.h"

namespace vn {
namespace {

// Fixture for a node with no wallet selected, no contact list loaded, Auto Pay off and its
// reminder not yet shown. That state belongs to the whole program, so the constructor sets it
// again for each test and the destructor undoes the parts a test here changes most. The
// environment members are built before the constructor body and destroyed after the destructor
// body, so both run against the temporary folders.
class StatusLinesTest : public ::testing::Test {
  protected:
    StatusLinesTest() {
        // Held until the constructor ends, so a thread taking the same lock can't see the secrets
        // wiped while the wallet id is still set.
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        wipe_wallet_secrets();
        trel_wallet().wallet_id.clear();
        reset_autopay_reminder();
        set_autopay_mode(kModeOff);
        // The profile line is preceded by the contact list only when the
        // list's owner changes: start with none loaded.
        reset_contact_slots();
    }
    ~StatusLinesTest() override {
        command_line().clear();
        set_autopay_mode(kModeOff);
        reset_autopay_reminder();
    }

    // What `run` writes on a pipe and on a console.
    static std::pair<std::string, std::string> outputs(const std::function<void()>& run) {
        // Runs `run` twice in one state, the pipe first. Whatever the first run changes is seen by
        // the second, so a case must put back what it sets.
        std::string pipe, console;
        {
            test::CapturedStdout out(false);
            run();
            pipe = out.text();
        }
        {
            test::CapturedStdout out(true);
            run();
            console = out.text();
        }
        return {pipe, console};
    }

    // Must stay declared before the two environment members: members are initialised in
    // declaration order, and both take their path from this one.
    test::TempDir dir_;
    test::ScopedEnv data_{"LOCALAPPDATA", dir_.path().c_str()};
    test::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_.path() + "/config").c_str()};
};

// Alternates the marks before the names: many_handles(3) is "avatars $h0 @@h1 $h2". The expected
// answers carry the bare names, so the marks must be stripped whether single or doubled.
std::string many_handles(int count) {
    std::string line = "avatars";
    for (int i = 0; i < count; ++i)
        line += (i % 2 ? " @@h" : " $h") + std::to_string(i);
    return line;
}

// The field after the handle is empty in each expected line, and numbering runs from h0 without
// gaps, so the answers must keep the order asked.
std::string avatar_lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "\n[VN-AVATAR]\x1fh" + std::to_string(i) + "\x1f\n";
    return text;
}

TEST_F(StatusLinesTest, LinesOnAPipeAndOnAConsole) {
    const std::string channel = current_channel();
    const std::string name = "\x1b[38;5;208m", reset = "\x1b[0m";
    // Expected with its colour sequences on the pipe as well as on the console.
    const std::string reminder = "\nTurn " + name + "Auto Pay" + reset + " on via the " + name +
                                 "Settings" + reset + " to use Velko Node!\n" +
                                 "Please make sure to read the " + name + "Fee List" + reset +
                                 " and " + name + "Terms of use" + reset + " in the " + name +
                                 "Read Me tab" + reset + ".\n";
    // An empty `pipe` or `console` means nothing may be printed there; the bracketed [VN-...]
    // lines are expected on the pipe only.
    struct Case {
        std::string name;
        std::function<void()> run;
        std::string pipe;
        std::string console;
    };
    // The cases share one fixture and run in this order, so state carries over between them. In
    // the profile line the literal is split before "0" because a hex escape takes every hex digit
    // after it: unsplit, it would read as 0x1f0.
    const std::vector<Case> cases = {
        {"autopay off", emit_autopay_state, "\n[VN-AUTOPAY]\x1f" "off\n", ""},
        {"autopay on",
         [] {
             // Switched back off below, since this runs twice and later cases expect "0" and "Auto
             // payments disabled."
             set_autopay_mode(kModeOn);
             emit_autopay_state();
             set_autopay_mode(kModeOff);
         },
         "\n[VN-AUTOPAY]\x1f" "on\n", ""},
        {"profile without wallet", emit_profile_status,
         // The contact list follows the (empty) user first.
         "\n[VN-CONTACTS-BEGIN]\n[VN-CONTACTS-END]\n\n[VN-PROFILE]\x1f\x1f" + channel +
             "\x1f\x1f\x1f" "0\n",
         ""},
        {"reminder forced", [] { show_autopay_reminder(true); }, reminder, reminder},
        {"profile query",
         [] {
             command_line() = "?profile";
             profile_query_command();
         },
         "Current channel: " + channel + "\nAuto payments disabled.\n",
         "Current channel: " + channel + "\nAuto payments disabled.\n"},
        {"avatars keeps twenty",
         [] {
             // Of h0 to h24 only the first twenty, h0 to h19, are answered.
             command_line() = many_handles(25);
             avatars_command();
         },
         avatar_lines(20), ""},
        {"avatars without blank",
         [] {
             command_line() = "avatars";
             avatars_command();
         },
         "", ""},
        {"avatars of prefixes only",
         [] {
             // "@" and "$$" leave no name once the marks are gone, so only h0 gets a line.
             command_line() = "avatars @ $$ @h0";
             avatars_command();
         },
         avatar_lines(1), ""},
        {"wallet balance without wallet",
         [] {
             command_line() = "wallet balance";
             EXPECT_EQ(wallet_word_commands(), 2);
         },
         "Connect Trel first.\n", "Connect Trel first.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [pipe, console] = outputs(c.run);
        EXPECT_EQ(pipe, c.pipe);
        EXPECT_EQ(console, c.console);
    }
}

TEST_F(StatusLinesTest, ReminderOnceUnlessForcedOrReset) {
    test::CapturedStdout out(false);
    show_autopay_reminder(false);
    const std::string once = out.text();
    ASSERT_FALSE(once.empty());
    show_autopay_reminder(false);
    // The capture keeps everything since it began, so unchanged text means the second call printed
    // nothing.
    EXPECT_EQ(out.text(), once);
    reset_autopay_reminder();
    show_autopay_reminder(false);
    show_autopay_reminder(true);
    // Three copies: the first call, the one after the reset, and the forced one, which prints
    // although the reminder has just been shown.
    EXPECT_EQ(out.text(), once + once + once);
}

// "unlink wallet" forgets the handle the chain readers judge messages by, and
// tells VelkoNode so with a fresh profile line.
TEST_F(StatusLinesTest, UnlinkWalletForgetsTheHandle) {
    test::GovernanceWallet wallet;
    wallet.use_handle("velko");
    set_my_handle("velko");
    ASSERT_TRUE(my_handle_known());
    command_line() = "unlink wallet";
    std::string text;
    {
        // The capture ends with this block, before the checks below; `text` carries the output
        // out.
        test::CapturedStdout out(false);
        EXPECT_EQ(wallet_word_commands(), 2);
        text = out.text();
    }
    EXPECT_FALSE(my_handle_known());
    std::string channel, handle;
    effective_channel_and_handle(channel, handle);
    EXPECT_EQ(handle, "");
    // The profile line names no handle any more.
    EXPECT_NE(text.find("\n[VN-PROFILE]\x1f\x1f"), std::string::npos) << text;
    // The reply comes last, after the profile line.
    EXPECT_TRUE(text.ends_with("Trel unbound.\n")) << text;
    set_my_handle("");
}

// Each contact word reaches its own command with the handle after the words.
TEST_F(StatusLinesTest, ContactWordsReachTheirCommands) {
    {
        test::CapturedStdout quiet(true);
        contacts_load_for_user("me");
    }
    // The steps build on each other: each row gives the state after its line and all those before
    // it. Carol, blocked in the second row, is still blocked after "unfriend bob".
    const struct {
        const char* line;
        bool bob_friend, carol_blocked;
    } steps[] = {
        {"friend bob", true, false},     {"block carol", true, true},
        {"list contacts", true, true},   {"unfriend bob", false, true},
        {"unblock carol", false, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.line);
        command_line() = step.line;
        {
            test::CapturedStdout quiet(false);
            // 2 means the handler took the line, 1 that it left it for others.
            EXPECT_EQ(contacts_commands(), 2);
        }
        EXPECT_EQ(contact_is_friend("bob"), step.bob_friend);
        EXPECT_EQ(contact_is_blocked("carol"), step.carol_blocked);
    }
    reset_contact_slots();
}

// Near misses: a word without its handle, extra words after a whole command, and a doubled blank.
// Both handlers must pass on each line.
TEST_F(StatusLinesTest, WordsNotClaimed) {
    for (const char* line : {"block", "wallet", "list contacts now", "unfriend", "link  wallet"}) {
        command_line() = line;
        EXPECT_EQ(contacts_commands(), 1) << line;
        EXPECT_EQ(wallet_word_commands(), 1) << line;
    }
}

}  // namespace
}  // namespace vn
