// Who is banned where: the ban decision over admin and ban records in chain
// order, the checks of single ban records, and the ban scans over an
// in-memory chain.
#include "node/channels/ban_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "governance_world.h"
#include "node/channels/admin_records.h"

namespace vn {
namespace {

using test::GovernanceWorld;

class BanTest : public ::testing::Test {
  public:
    // Admin and ban records from the world's chain, as the scans read them.
    int banned(const std::string& handle, const std::string& channel, bool strict = true) {
        bool complete = false;
        int recent_failures = 0;
        return is_banned_in(handle, channel, strict, complete, recent_failures);
    }
    std::string claim(const std::string& who, std::int64_t height) {
        return world_->admin("admin_claim", who, who, "lobby", height, 0);
    }
    std::string leave(const std::string& who, std::int64_t height) {
        return world_->admin("admin_leave", who, who, "lobby", height, 0);
    }
    std::string ban(const std::string& actor, const std::string& handle, std::int64_t height,
                    std::int64_t ts = 0, const std::string& channel = "lobby") {
        return world_->ban("banned", actor, handle, channel, height, ts);
    }
    std::string unban(const std::string& actor, const std::string& handle, std::int64_t height,
                      std::int64_t ts = 0, const std::string& channel = "lobby") {
        return world_->ban("unbanned", actor, handle, channel, height, ts);
    }

    // A record listed at `listed` whose transaction pays the join address.
    void paid_elsewhere(const std::string& listed, const std::string& type,
                        const std::string& actor, const std::string& handle, std::int64_t height) {
        nlohmann::json p{
            {"type", type}, {"actor", actor}, {"handle", handle}, {"channel", "lobby"}};
        world_->add(listed, p, height, GovernanceWorld::time_of(height),
                    settings().protocol_addresses.at("join").current);
    }

    // A new empty chain (the old one's hooks go first).
    void fresh_world() {
        world_.reset();
        world_ = std::make_unique<GovernanceWorld>();
    }

    // A new chain: alice's claim of "lobby" and her ban of bob (mined at
    // ban_height), and thirty claims and bans of other rooms by zed mined
    // after the claim and from height 941 on.
    void crowded_world(std::int64_t ban_height) {
        fresh_world();
        claim("alice", 900);
        for (int i = 0; i < 30; ++i) {
            world_->admin("admin_claim", "zed", "zed", "room" + std::to_string(i), 901 + i, 0);
            ban("zed", "troll", 941 + i, 0, "room" + std::to_string(i));
        }
        ban("alice", "bob", ban_height);
    }

    std::unique_ptr<GovernanceWorld> world_ = std::make_unique<GovernanceWorld>();
};

TEST_F(BanTest, Decisions) {
    struct Case {
        const char* name;
        std::function<void(BanTest&)> history;
        std::string handle;
        std::string channel;
        int expected;
    } cases[] = {
        {"ban by the admin",
         [](BanTest& t) {
             t.claim("alice", 900);
             t.ban("alice", "bob", 901);
         },
         "bob", "lobby", 1},
        {"ban, then unban by the admin",
         [](BanTest& t) {
             t.claim("alice", 900);
             t.ban("alice", "bob", 901);
             t.unban("alice", "bob", 902);
         },
         "bob", "lobby", 0},
        {"unban, then ban",
         [](BanTest& t) {
             t.claim("alice", 900);
             t.unban("alice", "bob", 901);
             t.ban("alice", "bob", 902);
         },
         "bob", "lobby", 1},
        {"ban by someone who is not the admin",
         [](BanTest& t) {
             t.claim("alice", 900);
             t.ban("carol", "bob", 901);
         },
         "bob", "lobby", 0},
        {"ban by an admin who has left since: still counts",
         [](BanTest& t) {
             t.claim("alice", 900);
             t.ban("alice", "bob", 901);
             t.leave("alice", 902);
         },
         "bob", "lobby", 1},
        {"ban by a former admin: does not count",
         [](BanTest& t) {
             t.claim("alice", 900);
             t.leave("alice", 901);
             t.ban("alice", "bob", 902);
         },
         "bob", "lobby", 0},
        {"ban back-dated into the old admin's time: does not count",
         [](BanTest& t) {
             t.claim("alice", 900);
             t.leave("alice", 905);
             t.ban("alice", "bob", 906, GovernanceWorld::time_of(903));
         },
         "bob", "lobby", 0},
        {"ban by a handle that became admin only later",
         [](BanTest& t) {
             t.ban("alice", "bob", 900);
             t.claim("alice", 901);
         },
         "bob", "lobby", 0},
        {"future-dated ban is overridden by a later unban",
         [](BanTest& t) {
             t.claim("alice", 900);
             // The unban was signed before the ban's claimed time but mined after it.
             t.ban("alice", "bob", 901, GovernanceWorld::time_of(901) + 600);
             t.unban("alice", "bob", 902, GovernanceWorld::time_of(901) + 500);
         },
         "bob", "lobby", 0},
        {"handles and channels compare by key",
         [](BanTest& t) {
             t.claim("alice", 900);
             t.ban("Alice", "@BOB ", 901, 0, " LOBBY ");
         },
         " bob", "Lobby", 1},
        {"a ban in another channel",
         [](BanTest& t) {
             t.claim("alice", 900);
             t.ban("alice", "bob", 901, 0, "dock");
         },
         "bob", "lobby", 0},
        {"self-ban is refused",
         [](BanTest& t) {
             t.claim("alice", 900);
             t.ban("alice", "alice", 901);
         },
         "alice", "lobby", 0},
        {"the admin may unban himself",
         [](BanTest& t) {
             t.claim("alice", 900);
             t.unban("alice", "alice", 901);
         },
         "alice", "lobby", 0},
        {"an unconfirmed ban comes after every mined unban",
         [](BanTest& t) {
             t.claim("alice", 900);
             t.ban("alice", "bob", 0, GovernanceWorld::kNow);
             t.unban("alice", "bob", 901);
         },
         "bob", "lobby", 1},
        // A listing may put any txid under the ban address: a record whose
        // transaction pays another address is no ban, nor an unban.
        {"a ban paid elsewhere",
         [](BanTest& t) {
             t.claim("alice", 900);
             t.ban("alice", "carol", 901);
             t.paid_elsewhere(GovernanceWorld::ban_address(), "banned", "alice", "bob", 902);
         },
         "bob", "lobby", 0},
        {"an unban paid elsewhere",
         [](BanTest& t) {
             t.claim("alice", 900);
             t.ban("alice", "bob", 901);
             t.paid_elsewhere(GovernanceWorld::ban_address(), "unbanned", "alice", "bob", 902);
         },
         "bob", "lobby", 1},
        {"a claim paid elsewhere makes no admin",
         [](BanTest& t) {
             t.claim("alice", 900);
             t.paid_elsewhere(GovernanceWorld::admin_address(), "admin_claim", "mallory", "mallory",
                              899);
             t.ban("mallory", "bob", 901);
         },
         "bob", "lobby", 0},
        // An address with no history at all lists nothing, which reads as a failed
        // listing.
        {"no ban records at all", [](BanTest& t) { t.claim("alice", 900); }, "bob", "lobby", -1},
        {"no handle", [](BanTest&) {}, "@", "lobby", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_world();
        c.history(*this);
        EXPECT_EQ(banned(c.handle, c.channel), c.expected);
    }
}

TEST_F(BanTest, RecordChecks) {
    const std::int64_t t = GovernanceWorld::time_of(900);
    struct Case {
        const char* name;
        nlohmann::json payload;
        bool valid;
        bool skip;
    } cases[] = {
        {"ban",
         {{"type", "banned"}, {"actor", "a"}, {"handle", "b"}, {"channel", "c"}},
         true,
         false},
        {"unban of oneself",
         {{"type", "unbanned"}, {"actor", "a"}, {"handle", "@A"}, {"channel", "c"}},
         true,
         false},
        {"self-ban",
         {{"type", "banned"}, {"actor", "a"}, {"handle", "@A"}, {"channel", "c"}},
         false,
         true},
        {"admin record",
         {{"type", "admin_claim"}, {"actor", "a"}, {"handle", "a"}, {"channel", "c"}},
         false,
         true},
        {"actor missing", {{"type", "banned"}, {"handle", "b"}, {"channel", "c"}}, false, true},
        {"channel not a text",
         {{"type", "banned"}, {"actor", "a"}, {"handle", "b"}, {"channel", 5}},
         false,
         true},
        {"empty handle",
         {{"type", "banned"}, {"actor", "a"}, {"handle", ""}, {"channel", "c"}},
         false,
         true},
        {"bad signature",
         {{"type", "banned"}, {"actor", "a"}, {"handle", "b"}, {"channel", "c"}, {"sig", "bad"}},
         false,
         false},
        {"mined, dated a day after its block",
         {{"type", "banned"}, {"actor", "a"}, {"handle", "b"}, {"channel", "c"}, {"ts", t + 86400}},
         true,
         false},
        {"mined, dated a day before its block",
         {{"type", "banned"}, {"actor", "a"}, {"handle", "b"}, {"channel", "c"}, {"ts", t - 86400}},
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string txid = world_->add(GovernanceWorld::ban_address(), c.payload, 900, t);
        BanRecord r;
        bool skip = !c.skip;
        EXPECT_EQ(verify_ban_record(txid, nullptr, r, skip), c.valid);
        EXPECT_EQ(skip, c.skip);
        if (c.valid) {
            EXPECT_EQ(r.status, c.payload["type"].get<std::string>());
            EXPECT_EQ(r.score, c.payload.value("ts", t));
            EXPECT_EQ(r.pos.height, 900);
        }
    }
    // A transaction with a readable OP_RETURN but no record is never one.
    nlohmann::json script{
        {"type", "nulldata"},
        {"opReturn", nlohmann::json{{"parts", nlohmann::json::array({"hello"})}}}};
    nlohmann::json doc{{"vout", nlohmann::json::array({nlohmann::json{{"scriptPubKey", script}}})}};
    testing::set_record_source_for_tests(RecordSourceHooks{
        .tx_json = [&](const std::string&, nlohmann::json& out, const TxPrefetchMap*) {
            out = doc;
            return true;
        }});
    BanRecord r;
    bool skip = false;
    EXPECT_FALSE(verify_ban_record("t", nullptr, r, skip));
    EXPECT_TRUE(skip);
}

// A mined transaction's "time" is not covered by its txid: an answer that
// moves it a day either way neither refuses the ban nor holds it back, and a
// ban whose own time lies a day before its block still comes after the unban
// mined in the block below it.
TEST_F(BanTest, AMinedRecordIsPlacedByItsBlockWhateverTheTimes) {
    bool complete = false;
    int recent_failures = 0;
    for (const std::int64_t shift : {-86400, 86400}) {
        SCOPED_TRACE(shift);
        fresh_world();
        claim("alice", 900);
        unban("alice", "bob", 901);
        const std::string banned = ban("alice", "bob", 902, GovernanceWorld::time_of(902) + shift);
        world_->set_answer_time(banned, GovernanceWorld::time_of(902) - shift);
        for (const bool strict : {true, false})
            EXPECT_EQ(is_banned_in("bob", "lobby", strict, complete, recent_failures), 1);
    }
}

// A block height is placed by the listing's word: where the listing gives the txid's height, an
// answer that gives another one (here the ban after the unban) leaves the
// ban untold and keeps nothing, so the right answer decides at once.
TEST_F(BanTest, ABlockHeightTheListingDisagreesWithDecidesNothingAndIsNotKept) {
    bool complete = false;
    int recent_failures = 0;
    claim("alice", 900);
    const std::string banned = ban("alice", "bob", 901);
    unban("alice", "bob", 902);
    world_->set_answer_height(banned, 905);
    for (const bool strict : {true, false})
        EXPECT_EQ(is_banned_in("bob", "lobby", strict, complete, recent_failures), -1);
    world_->set_answer_height(banned, 901);
    EXPECT_EQ(is_banned_in("bob", "lobby", true, complete, recent_failures), 0);
}

TEST_F(BanTest, AnUnreadableRecentTxIsCannotTell) {
    claim("alice", 900);
    ban("alice", "bob", 901);
    unban("alice", "bob", 902);
    world_->make_unreadable(
        ban("alice", "bob", 0, GovernanceWorld::kNow));  // a fresh ban nobody can read yet
    bool complete = false;
    int recent_failures = 0;
    EXPECT_EQ(is_banned_in("bob", "lobby", true, complete, recent_failures), -1);
    EXPECT_EQ(recent_failures, 1);
    EXPECT_TRUE(complete);
    // Not strict either: the unreadable ban may be the newest record.
    EXPECT_EQ(is_banned_in("bob", "lobby", false, complete, recent_failures), -1);
    world_->make_readable();
    EXPECT_EQ(is_banned_in("bob", "lobby", true, complete, recent_failures), 1);
}

// Alice's claim and her ban of bob lie beyond the 24 newest confirmed txids of
// their addresses. When an address's full history cannot be fetched, only
// those newest are listed: neither mode can tell "banned" or "not banned"
// then, and the answer is never complete; even a ban that is listed may be
// undone by an unban in the part not listed.
TEST_F(BanTest, AHistoryListedOnlyInPartIsNeverAVerdict) {
    struct Case {
        const char* name;
        bool admin_history_fails;
        bool ban_history_fails;
        bool ban_among_newest;
        int strict;
        int lenient;
    } cases[] = {
        {"both read in full", false, false, false, 1, 1},
        {"the admin history fails", true, false, false, -1, -1},
        {"the ban history fails", false, true, false, -1, -1},
        {"the ban is among the newest", false, true, true, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        crowded_world(c.ban_among_newest ? 980 : 940);
        if (c.admin_history_fails)
            world_->history_fails.insert(GovernanceWorld::admin_address());
        if (c.ban_history_fails)
            world_->history_fails.insert(GovernanceWorld::ban_address());
        const bool read_in_full = !c.admin_history_fails && !c.ban_history_fails;
        bool complete = !read_in_full;
        int recent_failures = 0;
        EXPECT_EQ(is_banned_in("bob", "lobby", true, complete, recent_failures), c.strict);
        EXPECT_EQ(complete, read_in_full);
        complete = !read_in_full;
        EXPECT_EQ(is_banned_in("bob", "lobby", false, complete, recent_failures), c.lenient);
        EXPECT_EQ(complete, read_in_full);
    }
}

// Over the same chain, who administers "lobby": alice's claim lies beyond the
// newest records, so from an admin history listed only in part the answer is
// "cannot tell", never "no admin" (which would sell a second claim of the
// channel that every node's replay rejects).
TEST_F(BanTest, AChannelsAdminCannotBeToldFromAHistoryListedInPart) {
    for (const bool admin_history_fails : {false, true}) {
        SCOPED_TRACE(admin_history_fails ? "the admin history fails" : "read in full");
        crowded_world(940);
        if (admin_history_fails)
            world_->history_fails.insert(GovernanceWorld::admin_address());
        AdminScan scan;
        admin_scan_cached(false, kAdminScanLimit, scan);
        std::string admin;
        double fee = 0;
        EXPECT_EQ(scanned_channel_admin(scan, "lobby", admin, fee), admin_history_fails ? -1 : 1);
        EXPECT_EQ(admin, admin_history_fails ? "" : "alice");
    }
}

// The ban list over the same chain: a history listed only in part, or an
// address not listed at all while its legacy twin is, makes the list one
// that may be incomplete.
TEST_F(BanTest, HistoryListedOnlyInPartIsIncomplete) {
    struct Case {
        const char* name;
        std::string history_fails;
        std::string unlisted;
        bool capped;
    } cases[] = {
        {"both read in full", "", "", false},
        {"the admin history fails", GovernanceWorld::admin_address(), "", true},
        {"the ban history fails", GovernanceWorld::ban_address(), "", true},
        {"the ban address cannot be listed", "", GovernanceWorld::ban_address(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        crowded_world(940);
        world_->add(GovernanceWorld::legacy_ban_address(),
                    {{"type", "banned"}, {"actor", "zed"}, {"handle", "ann"}, {"channel", "room0"}},
                    980, GovernanceWorld::time_of(980));
        if (!c.history_fails.empty())
            world_->history_fails.insert(c.history_fails);
        if (!c.unlisted.empty())
            world_->unlisted.insert(c.unlisted);
        std::map<std::string, std::vector<std::string>> result;
        bool capped = !c.capped;
        ASSERT_EQ(ban_history("", kBanScanLimit, capped, result), 0);
        EXPECT_EQ(capped, c.capped);
        EXPECT_EQ(result.count("lobby"), c.capped ? 0u : 1u);
    }
}

TEST_F(BanTest, ScanBansWithoutTxidsFollowsTheListing) {
    BanScanCounts counts;
    EXPECT_EQ(scan_bans({}, {}, true, "bob", "lobby", {}, counts), 0);
    EXPECT_EQ(scan_bans({}, {}, false, "bob", "lobby", {}, counts), -1);
    EXPECT_EQ(scan_bans({}, {"t"}, true, "bob", "", {}, counts), -1);
}

TEST_F(BanTest, AllBanReadsFailingIsCannotTell) {
    claim("alice", 900);
    world_->make_unreadable(ban("alice", "bob", 901));
    EXPECT_EQ(banned("bob", "lobby", false), -1);
}

TEST_F(BanTest, ScoreMapKeepsTheHighestDecidingTime) {
    claim("alice", 900);
    ban("alice", "bob", 901);
    const std::string key = ban_key("@Bob", " Lobby");
    EXPECT_EQ(key, "bob\nlobby");
    EXPECT_EQ(banned("bob", "lobby"), 1);
    EXPECT_EQ(ban_score_of(key), GovernanceWorld::time_of(901));
    raise_ban_score(key, 5);
    EXPECT_EQ(ban_score_of(key), GovernanceWorld::time_of(901));
    EXPECT_EQ(ban_key("", "lobby"), "");
}

TEST_F(BanTest, HistoryListsBannedHandlesByChannel) {
    claim("alice", 900);
    world_->admin("admin_claim", "zed", "zed", "Dock", 900, 0);
    ban("alice", "Carol", 901);
    ban("alice", "bob", 902);
    ban("alice", "dave", 903);
    unban("alice", "dave", 904);
    ban("carol", "erin", 905);  // not an admin
    world_->ban("banned", "zed", "@Ann", "Dock ", 906, 0);
    world_->ban("banned", "zed", "bo", "dock", 907, 0);

    std::map<std::string, std::vector<std::string>> result;
    bool capped = true;
    ASSERT_EQ(ban_history("", 0, capped, result), 0);
    EXPECT_FALSE(capped);
    const std::map<std::string, std::vector<std::string>> all{{"lobby", {"bob", "Carol"}},
                                                              {"Dock", {"Ann", "bo"}}};
    EXPECT_EQ(result, all);
    ASSERT_EQ(ban_history(" LOBBY", 1000, capped, result), 0);
    EXPECT_EQ(result,
              (std::map<std::string, std::vector<std::string>>{{"lobby", {"bob", "Carol"}}}));
    ASSERT_EQ(ban_history("", 3, capped, result), 0);
    EXPECT_TRUE(capped);
}

// The admin history cut at the limit may lack the claim that makes a ban
// count, though the ban history itself fits: the lists may be incomplete.
TEST_F(BanTest, HistoryWithTheAdminHistoryAtItsLimitIsIncomplete) {
    claim("alice", 900);
    world_->admin("admin_claim", "zed", "zed", "Dock", 901, 0);
    world_->admin("admin_claim", "yan", "yan", "Pier", 902, 0);
    ban("alice", "bob", 903);

    std::map<std::string, std::vector<std::string>> result;
    bool capped = false;
    ASSERT_EQ(ban_history("", 2, capped, result), 0);
    EXPECT_TRUE(capped);
    ASSERT_EQ(ban_history("", 5, capped, result), 0);
    EXPECT_FALSE(capped);
    EXPECT_EQ(result, (std::map<std::string, std::vector<std::string>>{{"lobby", {"bob"}}}));
}

}  // namespace
}  // namespace vn
