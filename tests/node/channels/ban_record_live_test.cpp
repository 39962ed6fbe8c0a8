// The live ban handler over an in-memory chain, one case per step: when it
// asks for the txid again (false), when it is finished with it (true), and
// what it does to the channel state and prints on the GUI pipe.
#include "node/channels/ban_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <memory>
#include <streambuf>
#include <string>

#include "governance_world.h"
#include "node/channels/channel_post.h"
#include "node/channels/channel_state.h"
#include "node/core/tagged_output.h"

namespace vn {
namespace {

using test::GovernanceWorld;

constexpr std::int64_t kT = GovernanceWorld::kNow;

struct LiveBanCase {
    const char* name;
    std::string handle;  // the user's; empty: not known yet
    // Builds the chain; gives the txid handed to the handler.
    std::function<std::string(GovernanceWorld&)> chain;
    bool consumed;
    std::string printed;  // exactly what the handler printed
    bool pending_ban;     // lobby is pending a ban afterwards
    bool restore_queued;  // lobby is on the restore list afterwards
};

std::string live_claim(GovernanceWorld& w, const std::string& who = "zoe") {
    return w.admin("admin_claim", who, who, "lobby", 900, 0);
}

class LiveBanRecordTest : public ::testing::Test {
  protected:
    LiveBanRecordTest() {
        vn::testing::reset_channel_state_for_tests();
        vn::testing::force_console_for_tests(0);
    }
    ~LiveBanRecordTest() override {
        vn::testing::reset_channel_state_for_tests();
        vn::testing::force_console_for_tests(-1);
    }

    bool apply(const std::string& txid, std::string& out) {
        ::testing::internal::CaptureStdout();
        const bool consumed = apply_ban_record(txid);
        out = ::testing::internal::GetCapturedStdout();
        return consumed;
    }

    // carol in lobby, banned there by its admin while the ban is unconfirmed.
    // Its txid.
    std::string apply_unconfirmed_ban() {
        world_ = std::make_unique<GovernanceWorld>();
        set_current_channel("lobby");
        set_my_handle("carol");
        live_claim(*world_);
        const std::string ban = world_->ban("banned", "zoe", "carol", "lobby", 0, kT - 60);
        std::string out;
        EXPECT_TRUE(apply(ban, out));
        EXPECT_EQ(out, "\n[VN-BANNED]\x1flobby\n");
        return ban;
    }

    // The same, then the ban is mined at height 1001.
    std::string apply_ban_then_mine_it() {
        const std::string ban = apply_unconfirmed_ban();
        world_->confirm_all(1001);
        return ban;
    }

    std::unique_ptr<GovernanceWorld> world_;
};

TEST_F(LiveBanRecordTest, StepByStep) {
    const LiveBanCase cases[] = {
        {"1: own handle not known yet: asked again", "",
         [](GovernanceWorld& w) {
             live_claim(w);
             return w.ban("banned", "zoe", "carol", "lobby", 0, kT);
         },
         false, "", false, false},
        {"2: record that cannot be read now: asked again", "carol",
         [](GovernanceWorld& w) {
             live_claim(w);
             const std::string txid = w.ban("banned", "zoe", "carol", "lobby", 0, kT);
             w.make_unreadable(txid);
             return txid;
         },
         false, "", false, false},
        {"2: record that can never count (a self-ban): finished", "carol",
         [](GovernanceWorld& w) {
             live_claim(w);
             return w.ban("banned", "carol", "carol", "lobby", 0, kT);
         },
         true, "", false, false},
        {"2: a ban that pays another address: finished, nothing changes", "carol",
         [](GovernanceWorld& w) {
             live_claim(w);
             nlohmann::json p{{"type", "banned"},
                              {"actor", "zoe"},
                              {"handle", "carol"},
                              {"channel", "lobby"},
                              {"ts", kT}};
             return w.add(GovernanceWorld::ban_address(), p, 0, kT,
                          settings().protocol_addresses.at("join").current);
         },
         true, "", false, false},
        {"3: admin scan fails: asked again", "carol",
         [](GovernanceWorld& w) { return w.ban("banned", "zoe", "carol", "lobby", 0, kT); }, false,
         "", false, false},
        {"4: actor not admin, complete admin scan: finished", "carol",
         [](GovernanceWorld& w) {
             live_claim(w);
             return w.ban("banned", "mallory", "carol", "lobby", 0, kT);
         },
         true, "", false, false},
        {"4: actor not admin, incomplete admin scan: asked again", "carol",
         [](GovernanceWorld& w) {
             live_claim(w);
             w.make_unreadable(w.admin("admin_claim", "mallory", "mallory", "other", 950, 0));
             return w.ban("banned", "mallory", "carol", "lobby", 0, kT);
         },
         false, "", false, false},
        {"6: a record for someone else: finished, nothing changes", "carol",
         [](GovernanceWorld& w) {
             live_claim(w);
             return w.ban("banned", "zoe", "bob", "lobby", 0, kT);
         },
         true, "", false, false},
        {"9: banned: the tag, a pending ban", "@Carol",
         [](GovernanceWorld& w) {
             live_claim(w);
             return w.ban("banned", "zoe", "carol", " Lobby ", 0, kT);
         },
         true, "\n[VN-BANNED]\x1fLobby\n", true, false},
        {"10: unbanned: the tag, a queued restore", "carol",
         [](GovernanceWorld& w) {
             live_claim(w);
             return w.ban("unbanned", "zoe", "carol", "lobby", 0, kT);
         },
         true, "\n[VN-UNBANNED]\x1flobby\n", false, true},
    };
    for (const LiveBanCase& c : cases) {
        SCOPED_TRACE(c.name);
        world_.reset();
        world_ = std::make_unique<GovernanceWorld>();
        vn::testing::reset_channel_state_for_tests();
        set_current_channel("lobby");
        set_my_handle(c.handle);
        const std::string txid = c.chain(*world_);
        std::string out;
        EXPECT_EQ(apply(txid, out), c.consumed);
        EXPECT_EQ(out, c.printed);
        EXPECT_EQ(is_pending_ban("lobby"), c.pending_ban);
        bool queued = false;
        for (const auto& [key, name] : vn::testing::restore_list_for_tests())
            queued = queued || key == "lobby";
        EXPECT_EQ(queued, c.restore_queued);
    }
}

// Step 8: a record acts once, and never after a newer decision.
TEST_F(LiveBanRecordTest, AppliedOnceAndNeverUndoesANewerDecision) {
    world_ = std::make_unique<GovernanceWorld>();
    set_current_channel("lobby");
    set_my_handle("carol");
    live_claim(*world_);
    const std::string ban = world_->ban("banned", "zoe", "carol", "lobby", 0, kT - 60);
    const std::string unban = world_->ban("unbanned", "zoe", "carol", "lobby", 0, kT - 30);
    std::string out;
    ASSERT_TRUE(apply(ban, out));
    EXPECT_EQ(out, "\n[VN-BANNED]\x1flobby\n");
    // The watcher and the live stream both see it: the second time it is old.
    ASSERT_TRUE(apply(ban, out));
    EXPECT_EQ(out, "");
    ASSERT_TRUE(apply(unban, out));
    EXPECT_EQ(out, "\n[VN-UNBANNED]\x1flobby\n");
    // A late copy of the older ban does not undo the unban.
    ASSERT_TRUE(apply(ban, out));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(is_pending_ban("lobby"));
}

// Anyone can pay a mined ban's exact payload again after the admin's unban:
// the copy lies later in the chain and carries the admin's signature, but
// only the record's first place counts.
TEST_F(LiveBanRecordTest, ACopyOfAnOlderBanPaidAfterTheUnbanChangesNothing) {
    world_ = std::make_unique<GovernanceWorld>();
    set_current_channel("lobby");
    set_my_handle("carol");
    live_claim(*world_);
    const std::int64_t ban_time = GovernanceWorld::time_of(1000) - 10;
    const std::string ban = world_->ban("banned", "zoe", "carol", "lobby", 1000, ban_time);
    const std::string unban =
        world_->ban("unbanned", "zoe", "carol", "lobby", 1001, GovernanceWorld::time_of(1001) - 10);
    std::string out;
    ASSERT_TRUE(apply(ban, out));
    ASSERT_TRUE(apply(unban, out));
    EXPECT_EQ(out, "\n[VN-UNBANNED]\x1flobby\n");

    const std::string copy = world_->ban("banned", "zoe", "carol", "lobby", 0, ban_time);
    ASSERT_NE(copy, ban);
    ASSERT_TRUE(apply(copy, out));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(is_pending_ban("lobby"));
}

// Notes, whenever a "[VN-BANNED]" line is written, whether the channel's ban
// is pending at that moment.
class PendingAtTagBuf : public std::streambuf {
  public:
    std::string text;
    bool tag_seen = false;
    bool pending_when_seen = false;

  protected:
    int overflow(int c) override {
        if (c != traits_type::eof())
            note(std::string(1, static_cast<char>(c)));
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        note(std::string(s, static_cast<std::size_t>(n)));
        return n;
    }

  private:
    void note(const std::string& part) {
        text += part;
        if (!tag_seen && text.find("[VN-BANNED]") != std::string::npos) {
            tag_seen = true;
            pending_when_seen = is_pending_ban("lobby");
        }
    }
};

// The GUI may send its next line as soon as it reads the tag: that line must
// find the ban pending, so that it parks the user before anything is paid.
TEST_F(LiveBanRecordTest, TheBanIsPendingBeforeItsTagIsWritten) {
    world_ = std::make_unique<GovernanceWorld>();
    set_current_channel("lobby");
    set_my_handle("carol");
    live_claim(*world_);
    const std::string ban = world_->ban("banned", "zoe", "carol", "lobby", 0, kT);
    PendingAtTagBuf buf;
    std::streambuf* const old = std::cout.rdbuf(&buf);
    const bool consumed = apply_ban_record(ban);
    std::cout.rdbuf(old);
    EXPECT_TRUE(consumed);
    ASSERT_TRUE(buf.tag_seen) << buf.text;
    EXPECT_TRUE(buf.pending_when_seen);
}

// A ban mined in a block is older than an unban still unconfirmed, whatever
// times their authors wrote: a future-dated ban cannot outlast a later unban.
TEST_F(LiveBanRecordTest, ChainPositionDecidesOverRecordTime) {
    world_ = std::make_unique<GovernanceWorld>();
    set_current_channel("lobby");
    set_my_handle("carol");
    live_claim(*world_);
    const std::int64_t mined = GovernanceWorld::time_of(1000);
    const std::string ban = world_->ban("banned", "zoe", "carol", "lobby", 1000, mined + 500);
    const std::string unban = world_->ban("unbanned", "zoe", "carol", "lobby", 0, mined + 100);
    std::string out;
    ASSERT_TRUE(apply(ban, out));
    EXPECT_EQ(out, "\n[VN-BANNED]\x1flobby\n");
    ASSERT_TRUE(apply(unban, out));
    EXPECT_EQ(out, "\n[VN-UNBANNED]\x1flobby\n");
}

// A ban applied while unconfirmed, then mined; the unban that follows is
// first read after it was mined too. The unban lies after the ban in the
// chain and must restore the user, as a fresh scan says; while the ban
// cannot be read again to learn its place, the unban is asked for again.
TEST_F(LiveBanRecordTest, AnUnbanMinedAfterAnUnconfirmedBanStillCounts) {
    const std::string ban = apply_ban_then_mine_it();
    std::string out;
    const std::string unban =
        world_->ban("unbanned", "zoe", "carol", "lobby", 1002, GovernanceWorld::time_of(1002) - 10);

    world_->make_unreadable(ban);
    EXPECT_FALSE(apply(unban, out));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(is_pending_ban("lobby"));

    world_->make_readable();
    ASSERT_TRUE(apply(unban, out));
    EXPECT_EQ(out, "\n[VN-UNBANNED]\x1flobby\n");
    EXPECT_FALSE(is_pending_ban("lobby"));
    bool complete = false;
    int recent_failures = 0;
    EXPECT_EQ(is_banned_in("carol", "lobby", false, complete, recent_failures), 0);
    // The mark now is the unban: the mined ban read late changes nothing.
    ASSERT_TRUE(apply(ban, out));
    EXPECT_EQ(out, "");
    EXPECT_FALSE(is_pending_ban("lobby"));
}

// A ban applied while unconfirmed that is never mined (dropped, or its coins
// spent elsewhere): once a later block is in and the service finds no
// transaction of its txid, the unban mined later lifts the ban. While the
// lookup fails, the unban is asked for again; a ban address listed whole
// without the ban tells nothing (a mempool listing may lag).
TEST_F(LiveBanRecordTest, AnUnbanAfterABanThatWasNeverMinedStillCounts) {
    const std::string ban = apply_unconfirmed_ban();
    ASSERT_TRUE(is_pending_ban("lobby"));
    world_->drop(ban);
    std::string out;
    const std::string unban =
        world_->ban("unbanned", "zoe", "carol", "lobby", 1001, GovernanceWorld::time_of(1001) - 10);

    world_->lookups_fail = true;
    EXPECT_FALSE(apply(unban, out));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(is_pending_ban("lobby"));

    world_->lookups_fail = false;
    ASSERT_TRUE(apply(unban, out));
    EXPECT_EQ(out, "\n[VN-UNBANNED]\x1flobby\n");
    EXPECT_FALSE(is_pending_ban("lobby"));
    bool queued = false;
    for (const auto& [key, name] : vn::testing::restore_list_for_tests())
        queued = queued || key == "lobby";
    EXPECT_TRUE(queued);
}

// A ban applied while unconfirmed, still waiting to be mined, that cannot be
// read again now; an unban mined before it is read late. While the listing
// of unconfirmed transactions fails, nothing tells that the ban is gone: the
// unban is asked for again and the ban stays. Once the listing shows it
// waiting, and then once it is read again, the unban lies before it and
// changes nothing.
TEST_F(LiveBanRecordTest, AFailingMempoolListingKeepsTheMarkOfABanStillWaiting) {
    const std::string ban = apply_unconfirmed_ban();
    const std::string unban =
        world_->ban("unbanned", "zoe", "carol", "lobby", 1000, GovernanceWorld::time_of(1000) - 10);
    world_->make_unreadable(ban);
    std::string out;

    world_->mempool_fails = true;
    EXPECT_FALSE(apply(unban, out));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(is_pending_ban("lobby"));

    world_->mempool_fails = false;
    EXPECT_FALSE(apply(unban, out));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(is_pending_ban("lobby"));

    world_->make_readable();
    EXPECT_TRUE(apply(unban, out));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(is_pending_ban("lobby"));
    bool complete = false;
    int recent_failures = 0;
    EXPECT_EQ(is_banned_in("carol", "lobby", false, complete, recent_failures), 1);
}

// A ban transaction the handler could not read may ban the user from the
// channel he posts in: posts are refused until it reads (and then decides),
// or until the chain is known to hold no transaction of that txid.
TEST_F(LiveBanRecordTest, AnUnreadBanHoldsPostsUntilItReadsOrIsKnownDropped) {
    const std::string unknown(64, 'e');
    struct Case {
        const char* name;
        bool on_chain;  // carol's ban, else a txid the chain does not hold
        bool lookups_fail;
        bool held_after_retry;  // still unsettled before the fault is lifted
        bool banned;            // parked once it settles
    } cases[] = {
        {"a ban that cannot be read yet", true, false, true, true},
        {"a txid the chain does not hold", false, false, false, false},
        {"a txid not found while lookups fail", false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world_.reset();  // its teardown first, so that it undoes nothing of the next
        world_ = std::make_unique<GovernanceWorld>();
        vn::testing::reset_channel_state_for_tests();
        set_current_channel("lobby");
        set_my_handle("carol");
        live_claim(*world_);
        const std::string txid =
            c.on_chain ? world_->ban("banned", "zoe", "carol", "lobby", 0, kT - 60) : unknown;
        world_->make_unreadable(txid);
        world_->lookups_fail = c.lookups_fail;
        std::string out;
        EXPECT_FALSE(apply(txid, out));
        EXPECT_TRUE(has_unsettled_ban_records());

        ::testing::internal::CaptureStdout();
        EXPECT_EQ(channel_post_blocked(), c.held_after_retry);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  c.held_after_retry ? "Could not check ban status. Try again in a moment.\n" : "");
        EXPECT_EQ(has_unsettled_ban_records(), c.held_after_retry);

        world_->make_readable();
        world_->lookups_fail = false;
        ::testing::internal::CaptureStdout();
        const bool blocked = channel_post_blocked();
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(blocked, c.banned);
        EXPECT_FALSE(has_unsettled_ban_records());
        EXPECT_EQ(current_channel() != "lobby", c.banned);
    }
}

// A scan that reads the marked ban mined moves the mark with it, so the
// unban mined after it is newer than the mark and raises it.
TEST_F(LiveBanRecordTest, AScanMovesAMarkToItsRecordsPlace) {
    apply_ban_then_mine_it();
    const std::int64_t unban_time = GovernanceWorld::time_of(1002) - 10;
    world_->ban("unbanned", "zoe", "carol", "lobby", 1002, unban_time);
    bool complete = false;
    int recent_failures = 0;
    EXPECT_EQ(is_banned_in("carol", "lobby", false, complete, recent_failures), 0);
    EXPECT_EQ(ban_score_of(ban_key("carol", "lobby")), unban_time);
}

// On a console the texts are for a person, with the prompt again after them.
TEST_F(LiveBanRecordTest, ConsoleTexts) {
    world_ = std::make_unique<GovernanceWorld>();
    vn::testing::force_console_for_tests(1);
    set_current_channel("lobby");
    set_my_handle("carol");
    live_claim(*world_);
    std::string out;
    ASSERT_TRUE(apply(world_->ban("banned", "zoe", "carol", "lobby", 0, kT - 60), out));
    EXPECT_EQ(out, "You have been banned from lobby.\n\x1b[38;5;129m>\x1b[0m");
    ASSERT_TRUE(apply(world_->ban("unbanned", "zoe", "carol", "lobby", 0, kT - 30), out));
    EXPECT_EQ(out, "You are unbanned from lobby\n\x1b[38;5;129m>\x1b[0m");
}

}  // namespace
}  // namespace vn
