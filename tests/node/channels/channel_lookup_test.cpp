// The operator lookups over an in-memory chain: each lookup's plain-text
// answer (current admins, channels, bans, who is present, the rough user
// count, join fees), the trailing "all" of a full scan, the lines that are
// not lookups, the answers when the indexers fail, and the gate that answers
// only an operator handle in the operator channel.
#include <gtest/gtest.h>

#include <string>

#include "governance_wallet.h"
#include "governance_world.h"
#include "node/channels/channel_commands.h"
#include "node/channels/channel_state.h"
#include "node/core/settings.h"

namespace vn {
namespace {

using test::GovernanceWorld;

constexpr std::int64_t kLookupNow = GovernanceWorld::kNow;
constexpr std::int64_t kLookupHour = 3600;

struct LookupCase {
    const char* line;
    bool answered;
    std::string out;
};

class ChannelLookupTest : public ::testing::Test {
  protected:
    ChannelLookupTest() { vn::testing::reset_channel_state_for_tests(); }
    ~ChannelLookupTest() override { vn::testing::reset_channel_state_for_tests(); }

    // An operator in the operator channel.
    void as_operator() {
        wallet.use_handle("velko");
        set_current_channel(settings().operator_channel);
    }

    // The lookup's result and what it printed, on the GUI pipe.
    static std::pair<bool, std::string> ask(const std::string& line) {
        test::CapturedStdout out(false);
        const bool answered = channel_lookup_command(line);
        return {answered, out.text()};
    }

    static void expect_answers(const LookupCase* begin, const LookupCase* end) {
        for (const LookupCase* c = begin; c != end; ++c) {
            const auto [answered, out] = ask(c->line);
            EXPECT_EQ(answered, c->answered) << c->line;
            EXPECT_EQ(out, c->out) << c->line;
        }
    }

    void presence(const char* role, const std::string& who, const std::string& channel,
                  std::int64_t ts) {
        const std::string type = std::string("channel_") + role;
        world.add(
            settings().protocol_addresses.at(role).current,
            {{"type", type}, {"actor", who}, {"handle", who}, {"channel", channel}, {"ts", ts}}, 0,
            kLookupNow);
    }

    // Admins: Lobby and Garden (zoe), Attic (amy, fee 0.5, renamed by her
    // latest record), cellar (claimed and left by bob, the leave naming it
    // last). Bans: Carol in Lobby
    // and dan in garden; a stranger's ban and a lifted ban do not count.
    // Present: alice, jay and ivy in lobby (ivy left before she joined again),
    // alice in garden, hal in Porch; frank left, gus joined 49 hours ago.
    void fill_chain() {
        world.admin("admin_claim", "zoe", "zoe", "Lobby", 900, 0);
        world.admin("admin_claim", "@Zoe", "@Zoe", "Garden", 901, 0);
        world.admin("admin_claim", "amy", "amy", "attic", 902, 0);
        world.admin("admin_claim", "bob", "bob", "Cellar", 903, 0);
        world.admin("admin_leave", "bob", "bob", "cellar", 904, 0);
        world.admin("admin_claim", "amy", "amy", "Attic ", 905, 0, 0.5);
        world.ban("banned", "zoe", "Carol", "Lobby", 906, 0);
        world.ban("banned", "zoe", "dan", "garden", 907, 0);
        world.ban("banned", "mallory", "erin", "lobby", 908, 0);
        world.ban("banned", "zoe", "bob", "lobby", 909, 0);
        world.ban("unbanned", "zoe", "bob", "lobby", 910, 0);
        presence("leave", "ivy", "lobby", kLookupNow - 500);
        presence("join", "ivy", "lobby", kLookupNow - 150);
        presence("join", "alice", "Lobby", kLookupNow - 100);
        presence("join", "jay", "lobby", kLookupNow - 100);
        presence("join", "alice", "garden", kLookupNow - 400);
        presence("join", "frank", "lobby", kLookupNow - 200);
        presence("leave", "frank", "lobby", kLookupNow - 50);
        presence("join", "gus", "lobby", kLookupNow - 49 * kLookupHour);
        presence("join", "hal", "Porch", kLookupNow - 300);
    }

    GovernanceWorld world;
    test::GovernanceWallet wallet;
};

TEST_F(ChannelLookupTest, EachLookupAnswersInPlainText) {
    fill_chain();
    as_operator();
    const LookupCase cases[] = {
        {"list all admins", true,
         "Scanning admin oracle...\nChannel admins (3):\n  Attic  @amy\n  Garden  @Zoe\n"
         "  Lobby  @zoe\n"},
        {"  LIST ALL ADMINS All ", true,
         "Scanning admin oracle (full)...\nChannel admins (3):\n  Attic  @amy\n  Garden  @Zoe\n"
         "  Lobby  @zoe\n"},
        {"list all channels", true,
         "Scanning channels...\nChannels (5):\n  Attic\n  cellar\n  Garden\n  Lobby\n  Porch\n"
         "Total channels: 5\n"},
        {"who admin lobby", true, "Looking up admin of \"lobby\"...\nAdmin of \"lobby\": @zoe\n"},
        {"Who Admin Cellar ALL", true,
         "Looking up admin of \"Cellar\" (full)...\n\"Cellar\" has no admin.\n"},
        {"who admin all", true, "Usage: who admin <channel> [all]\n"},
        {"who admin channel ban", true, "That is not a named channel.\n"},
        {"admins for @ZOE", true,
         "Scanning admin oracle...\nChannels currently admined by @zoe (2):\n  Garden\n"
         "  Lobby\n"},
        {"admins for bob all", true,
         "Scanning admin oracle (full)...\n@bob does not currently admin any channels.\n"},
        {"admins for @", true, "Usage: admins for <handle> [all]\n"},
        {"bans in LOBBY", true, "Scanning bans...\nBanned from \"LOBBY\":\n  @Carol\n"},
        {"bans in Attic all", true, "Scanning bans (full)...\nNo banned handles in \"Attic\".\n"},
        {"bans in", true, "Usage: bans in <channel> [all]\n"},
        {"list all bans", true,
         "Scanning ban oracle...\nBanned handles:\n  garden\n    @dan\n  Lobby\n    @Carol\n"},
        {"who is in LOBBY", true,
         "Looking up who is in \"LOBBY\"...\nPresent in \"LOBBY\":\n  @alice\n  @jay\n  @ivy\n"},
        {"who is in attic", true,
         "Looking up who is in \"attic\"...\nNo one is listed as present in \"attic\".\n"},
        {"who is in (no channel)", true, "That is not a named channel.\n"},
        {"total users current", true, "Scanning presence...\nCurrent users (rough): 4\n"},
        {"join fee attic", true,
         "Looking up join fee for \"attic\"...\nJoin fee for \"attic\": 0.50000000 BSV "
         "(admin @amy)\n"},
        {"join fee Cellar all", true,
         "Looking up join fee for \"Cellar\" (full)...\n\"Cellar\" has no admin, so no join fee "
         "is set.\n"},
        {"join fee all", true, "Usage: join fee <channel> [all]\n"},
        // Not lookups: the set-join-fee command and other commands' lines.
        {"join fee 0.5", false, ""},
        {"join fee", false, ""},
        {"list admin channels", false, ""},
        {"who admins lobby", false, ""},
        {"all", false, ""},
        {"   ", false, ""},
    };
    expect_answers(std::begin(cases), std::end(cases));
}

TEST_F(ChannelLookupTest, AScanThatMissedRecordsSaysSo) {
    fill_chain();
    world.make_unreadable(world.admin("admin_claim", "kim", "kim", "den", 0, 0));
    as_operator();
    const LookupCase cases[] = {
        {"list all admins", true,
         "Scanning admin oracle...\nChannel admins (3):\n  Attic  @amy\n  Garden  @Zoe\n"
         "  Lobby  @zoe\nScan may be incomplete.\n"},
        {"admins for amy", true,
         "Scanning admin oracle...\nChannels currently admined by @amy (1):\n  Attic\n"
         "Scan may be incomplete.\n"},
    };
    expect_answers(std::begin(cases), std::end(cases));
}

TEST_F(ChannelLookupTest, IndexerTroubleAsksToTryAgain) {
    fill_chain();
    world.listings_fail = true;
    as_operator();
    const LookupCase cases[] = {
        {"list all admins", true,
         "Scanning admin oracle...\nCould not look up admin claims. Try again in a moment.\n"},
        {"list all channels", true,
         "Scanning channels...\nCould not look up channels. Try again in a moment.\n"},
        {"who admin lobby", true,
         "Looking up admin of \"lobby\"...\nCould not look up the admin for \"lobby\". Try again "
         "in a moment.\n"},
        {"admins for zoe", true,
         "Scanning admin oracle...\nCould not look up admin claims. Try again in a moment.\n"},
        {"list all bans", true,
         "Scanning ban oracle...\nCould not look up bans. Try again in a moment.\n"},
        {"who is in lobby", true,
         "Looking up who is in \"lobby\"...\nCould not look up who is present. Try again in a "
         "moment.\n"},
        {"total users current", true,
         "Scanning presence...\nCould not look up current users. Try again in a moment.\n"},
        {"join fee lobby", true,
         "Looking up join fee for \"lobby\"...\nCould not look up the join fee for \"lobby\". Try "
         "again in a moment.\n"},
    };
    expect_answers(std::begin(cases), std::end(cases));
}

// Channel names and handles come from records anyone can sign: a line break
// in one must not start a line of its own on the pipe, where VelkoNode would
// read it as a tagged line.
TEST_F(ChannelLookupTest, RecordTextsWithLineBreaksStayOnTheirLine) {
    const std::string forged = "den\r\n[VN-BANNED]\x1fvelko";
    world.admin("admin_claim", "kim", "kim", forged, 900, 0);
    world.ban("banned", "kim",
              "eve\n[VN-AUTOPAY]\x1f"
              "2",
              forged, 901, 0);
    presence("join", "kim", forged, kLookupNow - 100);
    as_operator();
    const std::string shown = "den  [VN-BANNED] velko";
    const LookupCase cases[] = {
        {"list all admins", true,
         "Scanning admin oracle...\nChannel admins (1):\n  " + shown + "  @kim\n"},
        {"list all channels", true,
         "Scanning channels...\nChannels (1):\n  " + shown + "\nTotal channels: 1\n"},
        {"admins for kim", true,
         "Scanning admin oracle...\nChannels currently admined by @kim (1):\n  " + shown + "\n"},
        {"list all bans", true,
         "Scanning ban oracle...\nBanned handles:\n  " + shown + "\n    @eve [VN-AUTOPAY] 2\n"},
    };
    expect_answers(std::begin(cases), std::end(cases));
}

// Nor may such a text drive the terminal: escape and control sequences (CSI,
// OSC, C1 as UTF-8) in channel names and handles are shown as U+FFFD.
TEST_F(ChannelLookupTest, RecordTextsReachTheConsoleWithoutControlCharacters) {
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    const std::string channel =
        "den\x1b[2J\x1b]0;pwn\x07\xC2\x9B"
        "31m";
    const std::string channel_shown = "den" + r + "[2J" + r + "]0;pwn" + r + r + "31m";
    const std::string admin = "kim\x1b[8m\x7f";
    const std::string admin_shown = "kim" + r + "[8m" + r;
    const std::string banned =
        "eve\xC2\x9D"
        "0;x\x1b\\";
    const std::string banned_shown = "eve" + r + "0;x" + r + "\\";
    const std::string present = "ivy\x1b[31m\x1b]0;x\x07";  // handles are read lower-cased
    const std::string present_shown = "ivy" + r + "[31m" + r + "]0;x" + r;
    world.admin("admin_claim", admin, admin, channel, 900, 0);
    world.admin("admin_claim", admin, admin, "attic", 901, 0, 0.5);
    world.ban("banned", admin, banned, channel, 902, 0);
    presence("join", present, "porch", kLookupNow - 100);
    presence("leave", "zed", "porch", kLookupNow - 10);  // the leave listing lists something
    as_operator();
    const LookupCase cases[] = {
        {"list all admins", true,
         "Scanning admin oracle...\nChannel admins (2):\n  attic  @" + admin_shown + "\n  " +
             channel_shown + "  @" + admin_shown + "\n"},
        {"list all channels", true,
         "Scanning channels...\nChannels (3):\n  attic\n  " + channel_shown +
             "\n  porch\nTotal channels: 3\n"},
        {"who admin attic", true,
         "Looking up admin of \"attic\"...\nAdmin of \"attic\": @" + admin_shown + "\n"},
        {"join fee attic", true,
         "Looking up join fee for \"attic\"...\nJoin fee for \"attic\": 0.50000000 BSV (admin @" +
             admin_shown + ")\n"},
        {"list all bans", true,
         "Scanning ban oracle...\nBanned handles:\n  " + channel_shown + "\n    @" + banned_shown +
             "\n"},
        {"who is in porch", true,
         "Looking up who is in \"porch\"...\nPresent in \"porch\":\n  @" + present_shown + "\n"},
    };
    expect_answers(std::begin(cases), std::end(cases));
}

// Only an operator handle in the operator channel is answered; anyone else's
// line is left to the rest of the command chain, and nothing is scanned.
TEST_F(ChannelLookupTest, OnlyOperatorsInTheOperatorChannelAreAnswered) {
    fill_chain();
    struct GateCase {
        const char* handle;
        const char* channel;
        bool answered;
    } cases[] = {
        {"velko", " Velko ", true}, {"VelkoNode", "velko", true}, {"velko", "lobby", false},
        {"velko", "", false},       {"zoe", "velko", false},      {"", "velko", false},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(std::string(c.handle) + " in " + c.channel);
        wallet.use_handle(c.handle);
        set_current_channel(c.channel);
        world.confirmed_requests = 0;
        for (const char* line : {"list all admins", "who is in lobby all", "join fee attic"}) {
            const auto [answered, out] = ask(line);
            EXPECT_EQ(answered, c.answered) << line;
            EXPECT_EQ(out.empty(), !c.answered) << line << ": " << out;
        }
        EXPECT_EQ(world.confirmed_requests > 0, c.answered);
    }
}

}  // namespace
}  // namespace vn
