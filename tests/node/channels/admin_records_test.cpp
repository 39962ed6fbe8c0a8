// Who administers a channel: the replay of admin records in chain order, the
// checks of single records, and the admin scan over an in-memory chain.
#include "node/channels/admin_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "governance_world.h"

namespace vn {
namespace {

using test::GovernanceWorld;

// Builds a record straight from its fields, with no transaction behind it, so the replay can be
// tested apart from fetching and verifying. The single time given fills both the score and
// pos.time; the height goes into pos only, which lets a case set block order and record time
// against each other.
AdminRecord rec(const std::string& type, const std::string& actor, const std::string& handle,
                const std::string& channel, std::int64_t height, std::int64_t ts,
                double fee = 0.00001, const std::string& txid = "") {
    AdminRecord r;
    r.type = type;
    r.actor = actor;
    r.handle = handle;
    r.channel = channel;
    r.score = ts;
    r.join_fee = fee;
    r.pos = {height, ts};
    // Without a txid of its own a record gets one joined from its fields: a claim by bob for bob
    // at height 10 and time 900 becomes "admin_claimbobbob10900". Channel and fee are not part of
    // it. Cases where height and time both tie pass explicit txids, because the txid then decides
    // the order.
    r.txid =
        txid.empty() ? type + actor + handle + std::to_string(height) + std::to_string(ts) : txid;
    return r;
}

// Puts records in chain order, which the replay depends on. Height is compared first, then record
// time within a block, then txid: a leave at height 11 dated 999999 still comes before a claim at
// height 12 dated 600. It works on its own copy, so cases may list their records in any order.
std::vector<AdminRecord> sorted(std::vector<AdminRecord> records) {
    std::sort(records.begin(), records.end(), record_before<AdminRecord>);
    return records;
}

// What a record does depends on the state the earlier ones left. A free channel is taken only by a
// claim whose actor and handle are the same; an owned one answers only to records whose actor is
// its present admin. In the leave case alice holds lobby from height 10, her leave at 11 frees it,
// and bob's claim at 12 takes it with his fee of 0.5.
TEST(AdminReplay, Table) {
    const std::string C = "admin_claim", L = "admin_leave";
    struct Case {
        const char* name;
        std::vector<AdminRecord> records;
        std::string channel;
        std::string admin;  // empty: none
        // Compared only in cases that expect an admin; the 0 in the others is a filler.
        double fee;
    } cases[] = {
        {"first self-claim of a free channel wins",
         {rec(C, "alice", "alice", "lobby", 10, 500), rec(C, "bob", "bob", "lobby", 11, 600)},
         "lobby",
         "alice",
         0.00001},
        {"a claim naming someone else does not take a free channel",
         {rec(C, "alice", "bob", "lobby", 10, 500)},
         "lobby",
         "",
         0},
        {"leave, then another handle's self-claim wins with its fee",
         {rec(C, "alice", "alice", "lobby", 10, 500), rec(L, "alice", "alice", "lobby", 11, 600),
          rec(C, "bob", "bob", "lobby", 12, 700, 0.5)},
         "lobby",
         "bob",
         0.5},
        {"the admin changes the fee",
         {rec(C, "alice", "alice", "lobby", 10, 500, 0.1),
          rec(C, "alice", "alice", "lobby", 11, 600, 0.3)},
         "lobby",
         "alice",
         0.3},
        {"the admin hands the channel over",
         {rec(C, "alice", "alice", "lobby", 10, 500, 0.1),
          rec(C, "alice", "bob", "lobby", 11, 600, 0.2)},
         "lobby",
         "bob",
         0.2},
        {"after a hand-over the old admin has no say",
         {rec(C, "alice", "alice", "lobby", 10, 500), rec(C, "alice", "bob", "lobby", 11, 600),
          rec(C, "alice", "alice", "lobby", 12, 700, 0.9),
          rec(L, "alice", "alice", "lobby", 13, 800)},
         "lobby",
         "bob",
         0.00001},
        {"a third party's claim for an owned channel changes nothing",
         {rec(C, "alice", "alice", "lobby", 10, 500),
          rec(C, "carol", "carol", "lobby", 11, 600, 0.7)},
         "lobby",
         "alice",
         0.00001},
        {"a leave by someone not the admin changes nothing",
         {rec(C, "alice", "alice", "lobby", 10, 500), rec(L, "bob", "bob", "lobby", 11, 600)},
         "lobby",
         "alice",
         0.00001},
        {"channels ignore case and blanks; the handle stays as written",
         {rec(C, "@Alice", "Alice", " Lobby ", 10, 500),
          rec(C, "alice", "alice", "LOBBY", 11, 600, 0.4)},
         "lobby",
         "alice",
         0.4},
        {"a back-dated claim cannot take an owned channel",
         {rec(C, "alice", "alice", "lobby", 10, 5000),
          rec(C, "mallory", "mallory", "lobby", 20, 100)},
         "lobby",
         "alice",
         0.00001},
        {"a future-dated leave does not come after a later re-claim",
         {rec(C, "alice", "alice", "lobby", 10, 500), rec(L, "alice", "alice", "lobby", 11, 999999),
          rec(C, "bob", "bob", "lobby", 12, 600)},
         "lobby",
         "bob",
         0.00001},
        {"within one block the earlier record time wins",
         {rec(C, "bob", "bob", "lobby", 10, 900, 0.1),
          rec(C, "alice", "alice", "lobby", 10, 100, 0.1)},
         "lobby",
         "alice",
         0.1},
        {"at the same time in one block the smaller txid wins",
         {rec(C, "bob", "bob", "lobby", 10, 100, 0.1, "bb"),
          rec(C, "alice", "alice", "lobby", 10, 100, 0.1, "aa")},
         "lobby",
         "alice",
         0.1},
        {"unconfirmed records come after every mined one",
         {rec(C, "bob", "bob", "lobby", kUnconfirmedHeight, 1, 0.1),
          rec(C, "alice", "alice", "lobby", 50, 900)},
         "lobby",
         "alice",
         0.00001},
        {"the parking channel has no admin",
         {rec(C, "alice", "alice", "channel ban", 10, 500)},
         "channel ban",
         "",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string admin;
        double fee = 0;
        // The records are passed as a whole history, not a capped one, so a channel without an
        // admin must give a definite 0 and not the undecided -1.
        const int found = current_admin_of(sorted(c.records), false, c.channel, admin, fee);
        EXPECT_EQ(found, c.admin.empty() ? 0 : 1);
        // Checked in the cases without an admin too: the name must then be empty, so a refused
        // claim may not leave its handle behind.
        EXPECT_EQ(admin, c.admin);
        if (!c.admin.empty()) {
            EXPECT_DOUBLE_EQ(fee, c.fee);
        }
    }
}

// Asks who was admin at a given point of the chain: only records up to that point may count. Alice
// holds lobby from block 10 to her leave in block 20, nobody holds it until block 30, and bob
// holds it from there on.
TEST(AdminReplay, AsOfAndCapped) {
    const auto records = sorted({rec("admin_claim", "alice", "alice", "lobby", 10, 500),
                                 rec("admin_leave", "alice", "alice", "lobby", 20, 600),
                                 rec("admin_claim", "bob", "bob", "lobby", 30, 700)});
    // Block 9 ends before the first claim, so alice is not yet admin.
    EXPECT_FALSE(is_admin_at("lobby", "alice", end_of_block(9), "", &records, false));
    // A position inside a block counts as well: the claim has time 500 in block 10, so 499 in the
    // same block is too early and 501 is late enough.
    EXPECT_FALSE(is_admin_at("lobby", "alice", {10, 499}, "", &records, false));
    EXPECT_TRUE(is_admin_at("lobby", "alice", {10, 501}, "", &records, false));
    // Channel and handle are both matched without regard to case, blanks or the leading mark.
    // Block 19 is the last one before the leave.
    EXPECT_TRUE(is_admin_at(" LOBBY", "@Alice", end_of_block(19), "", &records, false));
    // Block 25 lies in the gap between the leave and bob's claim, when the channel is free.
    EXPECT_FALSE(is_admin_at("lobby", "alice", end_of_block(25), "", &records, false));
    EXPECT_TRUE(is_admin_at("lobby", "bob", chain_end(), "", &records, false));
    // A claim of the parking channel makes nobody its admin, so no ban or
    // lock can be recorded there.
    const auto parking = sorted({rec("admin_claim", "alice", "alice", "Channel Ban ", 10, 500)});
    EXPECT_FALSE(is_admin_at("channel ban", "alice", chain_end(), "", &parking, false));

    std::string admin;
    double fee = 0;
    // A capped history may have lost the older records of a channel, so finding none there is
    // undecided (-1); with a whole history the same question gives 0. Once a channel's admin is
    // found among the records, the cap no longer matters and the answer is 1.
    EXPECT_EQ(current_admin_of(records, true, "elsewhere", admin, fee), -1);
    EXPECT_EQ(current_admin_of(records, false, "elsewhere", admin, fee), 0);
    EXPECT_EQ(current_admin_of(records, true, "lobby", admin, fee), 1);
    // This name gives a definite 0 even with a capped history, unlike an ordinary channel without
    // records.
    EXPECT_EQ(current_admin_of(records, true, "(no channel)", admin, fee), 0);
}

// Over a scan, the admin found is an answer only when every page of the
// listing and every listed record was read: what was not may be an earlier
// claim, a hand-over or a leave. A scan cut at its record limit names the
// admin it found among the newest records and leaves a channel it found no
// record of undecided.
TEST(AdminReplay, AScanNotReadWholeNamesNoAdmin) {
    struct Case {
        const char* name;
        bool capped;
        bool partial;
        int failures;
        int expected;
    } cases[] = {
        {"read whole", false, false, 0, 1},
        {"cut at its limit", true, false, 0, 1},
        {"listed in part", false, true, 0, -1},
        {"a record unread", false, false, 1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The scan is put together by hand with ok set throughout, so that capped, partial and
        // failures alone decide the result.
        AdminScan scan;
        scan.records = sorted({rec("admin_claim", "bob", "bob", "lobby", 10, 500, 0.002)});
        scan.ok = true;
        scan.capped = c.capped;
        scan.partial = c.partial;
        scan.failures = c.failures;
        // Starts with a wrong name so that an undecided answer has to clear it; a caller must not
        // be left with the name from an earlier lookup.
        std::string admin = "someone";
        double fee = 0;
        EXPECT_EQ(scanned_channel_admin(scan, "lobby", admin, fee), c.expected);
        EXPECT_EQ(admin, c.expected == 1 ? "bob" : "");
        // An undecided lookup resets the fee to the minimum instead of handing out the 0.002 of
        // the claim it did find.
        EXPECT_DOUBLE_EQ(fee, c.expected == 1 ? 0.002 : kMinJoinFeeBsv);
        // No record names hall, so here a capped scan is undecided too, although it did name bob
        // for lobby. Only the scan read whole may say that hall has no admin.
        EXPECT_EQ(scanned_channel_admin(scan, "hall", admin, fee),
                  c.capped || c.partial || c.failures > 0 ? -1 : 0);
    }
}

class AdminScanTest : public ::testing::Test {
  protected:
    // The test framework builds the fixture anew for each test, so no test sees the chain or the
    // cached scans of another.
    GovernanceWorld world_;
};

// Puts each payload on the chain and has it verified by its txid. Invalid and skip are separate
// answers: skip is set for payloads that cannot be an admin record, such as another type, a
// missing channel, a leave for someone else or an unconfirmed claim without a time. A bad
// signature, a time outside the window or a failed fetch is refused with skip false.
TEST_F(AdminScanTest, RecordChecks) {
    const std::int64_t t = GovernanceWorld::time_of(900);
    // Record time is held to a window only while a record is unconfirmed. The cases meet its lower
    // edge to the second: 10800 seconds before kNow passes and 10801 does not, while 601 seconds
    // ahead is refused. Mined records a full day off in either direction pass, since their block
    // places them.
    struct Case {
        const char* name;
        nlohmann::json payload;
        std::int64_t height;
        bool valid;
        bool skip;
    } cases[] = {
        {"claim",
         {{"type", "admin_claim"}, {"actor", "a"}, {"handle", "a"}, {"channel", "c"}, {"ts", t}},
         900,
         true,
         false},
        {"claim without actor takes the handle",
         {{"type", "admin_claim"}, {"handle", "a"}, {"channel", "c"}},
         900,
         true,
         false},
        {"other type",
         {{"type", "banned"}, {"actor", "a"}, {"handle", "b"}, {"channel", "c"}},
         900,
         false,
         true},
        {"bad signature",
         {{"type", "admin_claim"}, {"handle", "a"}, {"channel", "c"}, {"sig", "bad"}},
         900,
         false,
         false},
        {"no channel", {{"type", "admin_claim"}, {"handle", "a"}}, 900, false, true},
        {"channel like a txid",
         {{"type", "admin_claim"}, {"handle", "a"}, {"channel", std::string(64, 'f')}},
         900,
         false,
         true},
        {"leave for someone else",
         {{"type", "admin_leave"}, {"actor", "a"}, {"handle", "b"}, {"channel", "c"}},
         900,
         false,
         true},
        {"leave of one's own, any case",
         {{"type", "admin_leave"}, {"actor", "@A"}, {"handle", "a"}, {"channel", "c"}},
         900,
         true,
         false},
        {"mined, a day before its block: placed by the block",
         {{"type", "admin_claim"}, {"handle", "a"}, {"channel", "c"}, {"ts", t - 86400}},
         900,
         true,
         false},
        {"mined, a day after its block: placed by the block",
         {{"type", "admin_claim"}, {"handle", "a"}, {"channel", "c"}, {"ts", t + 86400}},
         900,
         true,
         false},
        {"unconfirmed, past 3 hours back",
         {{"type", "admin_claim"},
          {"handle", "a"},
          {"channel", "c"},
          {"ts", GovernanceWorld::kNow - 3 * 3600 - 1}},
         0,
         false,
         false},
        {"unconfirmed, within 3 hours back",
         {{"type", "admin_claim"},
          {"handle", "a"},
          {"channel", "c"},
          {"ts", GovernanceWorld::kNow - 3 * 3600}},
         0,
         true,
         false},
        {"unconfirmed, ahead of now",
         {{"type", "admin_claim"},
          {"handle", "a"},
          {"channel", "c"},
          {"ts", GovernanceWorld::kNow + 601}},
         0,
         false,
         false},
        {"unconfirmed without ts",
         {{"type", "admin_claim"}, {"handle", "a"}, {"channel", "c"}},
         0,
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Height 0 adds the transaction as unconfirmed; the position checked below must then carry
        // kUnconfirmedHeight, which sorts after every mined block.
        const std::string txid = world_.add(GovernanceWorld::admin_address(), c.payload, c.height,
                                            GovernanceWorld::time_of(c.height));
        AdminRecord r;
        // Starts as the opposite of the expected value, so the check passes only if the call sets
        // it itself.
        bool skip = !c.skip;
        EXPECT_EQ(verify_admin_record(txid, nullptr, r, skip), c.valid);
        EXPECT_EQ(skip, c.skip);
        if (c.valid) {
            EXPECT_EQ(r.txid, txid);
            EXPECT_EQ(r.pos.height, c.height > 0 ? c.height : kUnconfirmedHeight);
            // Holds for the claims without an actor as well, where the handle has to fill it in;
            // the replay compares actors and could not use an empty one.
            EXPECT_FALSE(r.actor.empty());
        }
    }
    AdminRecord r;
    bool skip = true;
    // An empty txid and a well-formed one that the chain does not hold both fail without being
    // skipped: nothing was read, so nothing is known about the record.
    EXPECT_FALSE(verify_admin_record("", nullptr, r, skip));
    EXPECT_FALSE(skip);
    EXPECT_FALSE(verify_admin_record(std::string(64, '9'), nullptr, r, skip));  // cannot be fetched
    EXPECT_FALSE(skip);
}

// An index answer may give any transaction time, up to the top of the 64-bit
// range: a mined claim is placed by its block and its own time all the same.
TEST_F(AdminScanTest, AnAnswersTransactionTimeNeitherRefusesNorPlacesAMinedRecord) {
    constexpr std::int64_t kTop = std::numeric_limits<std::int64_t>::max();
    const std::int64_t ts = GovernanceWorld::time_of(900);
    // The largest 64-bit value would overflow if anything were added to it, and 1 lies far before
    // any block. The other two are a day to either side of the record's own time.
    for (const std::int64_t answer_time : {kTop, std::int64_t{1}, ts - 86400, ts + 86400}) {
        SCOPED_TRACE(answer_time);
        const std::string txid =
            world_.add(GovernanceWorld::admin_address(),
                       {{"type", "admin_claim"}, {"handle", "a"}, {"channel", "c"}, {"ts", ts}},
                       900, answer_time);
        AdminRecord r;
        bool skip = true;
        ASSERT_TRUE(verify_admin_record(txid, nullptr, r, skip));
        EXPECT_FALSE(skip);
        EXPECT_EQ(r.pos.height, 900);
        // The time within the block is the one the record gives, so the four answers all lead to
        // the same position.
        EXPECT_EQ(r.pos.time, ts);
    }
}

// Fees are brought into the range 0.00001 to 1.0 and never make a claim invalid: 7 becomes 1.0 and
// 0.0000001 becomes 0.00001. A number written as a string is read as a number; text that is no
// number, or no fee at all, gives the minimum.
TEST_F(AdminScanTest, JoinFeeIsClamped) {
    struct Case {
        nlohmann::json fee;
        double expected;
    } cases[] = {{0.5, 0.5},           {"0.25", 0.25}, {7, 1.0},
                 {0.0000001, 0.00001}, {"x", 0.00001}, {nullptr, 0.00001}};
    for (const Case& c : cases) {
        nlohmann::json p{{"type", "admin_claim"}, {"handle", "a"}, {"channel", "c"}};
        // The null case leaves the field out of the payload altogether; it does not write a JSON
        // null.
        if (!c.fee.is_null())
            p["join_fee"] = c.fee;
        const std::string txid =
            world_.add(GovernanceWorld::admin_address(), p, 900, GovernanceWorld::time_of(900));
        AdminRecord r;
        bool skip = false;
        ASSERT_TRUE(verify_admin_record(txid, nullptr, r, skip)) << c.fee;
        EXPECT_DOUBLE_EQ(r.join_fee, c.expected) << c.fee;
    }
}

// A claim by mallory back-dated a day, mined after alice's: alice keeps the
// channel.
TEST_F(AdminScanTest, ScanOrdersByChainNotByRecordTime) {
    world_.admin("admin_claim", "alice", "alice", "lobby", 900, GovernanceWorld::time_of(900));
    world_.admin("admin_claim", "mallory", "mallory", "lobby", 901,
                 GovernanceWorld::time_of(901) - 86400);
    AdminScan scan;
    // Passing false asks for a new scan even if a recent one is cached; passing true accepts the
    // cached one.
    ASSERT_TRUE(admin_scan_cached(false, kAdminScanLimit, scan));
    ASSERT_EQ(scan.records.size(), 2u);
    EXPECT_EQ(scan.records[0].handle, "alice");
    // Confirms that the setup is a real test: by record time mallory would come first and win the
    // free channel, and only the block heights 900 and 901 put alice ahead.
    EXPECT_GT(scan.records[0].score, scan.records[1].score);  // the record times disagree
    std::string admin;
    double fee = 0;
    EXPECT_EQ(current_admin_of(scan.records, scan.capped, "lobby", admin, fee), 1);
    EXPECT_EQ(admin, "alice");
    EXPECT_TRUE(scan.listed);
    EXPECT_FALSE(scan.incomplete);
}

// Each step adds one claim and then looks at the record count: a count that stays behind the chain
// means the cache answered, and one that has caught up means a new scan was made.
TEST_F(AdminScanTest, CacheOfTheLastScan) {
    world_.admin("admin_claim", "alice", "alice", "lobby", 900, 0);
    AdminScan scan;
    ASSERT_TRUE(admin_scan_cached(true, kAdminScanLimit, scan));
    world_.admin("admin_claim", "bob", "bob", "dock", 901, 0);
    // Counted after the first scan filled the cache, so a second listing request would show as a
    // higher number.
    const int reads = world_.confirmed_requests;
    ASSERT_TRUE(admin_scan_cached(true, kAdminScanLimit, scan));
    EXPECT_EQ(world_.confirmed_requests, reads);  // served from the cache
    EXPECT_EQ(scan.records.size(), 1u);
    ASSERT_TRUE(admin_scan_cached(true, 2000, scan));  // another limit always scans
    EXPECT_EQ(scan.records.size(), 2u);
    world_.admin("admin_claim", "carol", "carol", "pier", 902, 0);
    // The limit is the usual one again, but false passes the cache by, so carol's claim is found.
    ASSERT_TRUE(admin_scan_cached(false, kAdminScanLimit, scan));
    EXPECT_EQ(scan.records.size(), 3u);
    reset_admin_scan_cache();
    world_.admin("admin_claim", "dave", "dave", "quay", 903, 0);
    // Caching is allowed here, yet the reset left nothing to serve, so all four claims are read
    // from the chain.
    ASSERT_TRUE(admin_scan_cached(true, kAdminScanLimit, scan));
    EXPECT_EQ(scan.records.size(), 4u);
}

// Scans on several threads finish in any order. A listing asked for before a
// later scan's, or before the cache was reset for a posted admin record,
// shows an older chain: finishing last must not make it the cached answer.
TEST_F(AdminScanTest, AnOlderListingNeverReplacesANewerAnswer) {
    // A scan has two halves: admin_scan_worker asks for the listing, and scan_admin_claims reads
    // the listed records and may store the result. Calling them apart lets each case run something
    // in the gap, which on real threads would be a matter of timing.
    struct Case {
        const char* name;
        std::string channel;
        std::function<void()> between;  // after the old listing, before it is read
    };
    const Case cases[] = {
        {"a newer scan finished first", "lobby",
         [] {
             // This scan lists the chain after the hand-over and is stored first; the older one,
             // finishing later, must leave it in place.
             AdminScan newer;
             ASSERT_TRUE(admin_scan_cached(false, kAdminScanLimit, newer));
         }},
        {"an admin record was posted", "dock", [] { reset_admin_scan_cache(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before left in the cache. The world is shared by both cases, so
        // each also uses a channel of its own.
        reset_admin_scan_cache();
        world_.admin("admin_claim", "alice", "alice", c.channel, 900, 0);
        AdminListing old_listing;
        ASSERT_TRUE(admin_scan_worker(kAdminScanLimit, old_listing));
        // Alice hands the channel to bob in an unconfirmed record. The old listing was made before
        // it and so still leads to alice.
        world_.admin("admin_claim", "alice", "bob", c.channel, 0, GovernanceWorld::kNow);
        c.between();
        AdminScan old_scan;
        // The older scan still succeeds and gives its caller every record it listed; it is only
        // kept from becoming the cached answer.
        ASSERT_TRUE(scan_admin_claims(old_listing, true, old_scan));
        EXPECT_EQ(old_scan.records.size(), old_listing.txids.size());

        AdminScan served;
        // Caching is allowed on purpose: had the older scan been stored, it would be served here
        // and name alice. After the reset there is nothing to serve, so a new scan finds the
        // hand-over.
        ASSERT_TRUE(admin_scan_cached(true, kAdminScanLimit, served));
        std::string admin;
        double fee = 0;
        EXPECT_EQ(current_admin_of(served.records, served.capped, c.channel, admin, fee), 1);
        EXPECT_EQ(admin, "bob");
    }
}

TEST_F(AdminScanTest, ReadFailuresMakeTheScanIncompleteOrFailed) {
    const std::string mined = world_.admin("admin_claim", "alice", "alice", "lobby", 900, 0);
    const std::string fresh = world_.admin("admin_claim", "bob", "bob", "dock", 0, 0);
    world_.make_unreadable(fresh);
    AdminScan scan;
    // One readable record is enough for the scan to succeed. The unread one is reported through
    // incomplete and recent_failures, so callers must look at these and not at the return value
    // alone.
    ASSERT_TRUE(admin_scan_cached(true, kAdminScanLimit, scan));
    EXPECT_TRUE(scan.incomplete);
    EXPECT_EQ(scan.recent_failures, 1);
    // A failed recent read leaves the cache unusable: the next request scans.
    const int reads = world_.confirmed_requests;
    admin_scan_cached(true, kAdminScanLimit, scan);
    EXPECT_GT(world_.confirmed_requests, reads);
}

TEST_F(AdminScanTest, NothingReadableFailsTheScan) {
    world_.make_unreadable(world_.admin("admin_claim", "alice", "alice", "lobby", 900, 0));
    AdminScan scan;
    // The listing names one record and it cannot be read, so the scan has nothing to answer with
    // and fails, where one readable record would have made it merely incomplete.
    EXPECT_FALSE(admin_scan_cached(false, kAdminScanLimit, scan));
    EXPECT_TRUE(scan.incomplete);
    // The listing was fine, so an empty address is not a failure.
    world_.make_readable();
    EXPECT_TRUE(admin_scan_cached(false, kAdminScanLimit, scan));
}

TEST_F(AdminScanTest, RecordsReadOnceAreTakenFromTheCache) {
    for (int i = 0; i < 5; ++i)
        world_.admin("admin_claim", std::string("h").append(std::to_string(i)),
                     std::string("h").append(std::to_string(i)),
                     std::string("c").append(std::to_string(i)), 900 + i, 0);
    // Sits at the same address but is no admin record. It is read once and left out of the result,
    // which is why six records are expected from seven transactions.
    world_.add(GovernanceWorld::admin_address(), {{"type", "note"}}, 905,
               GovernanceWorld::time_of(905));
    world_.admin("admin_claim", "u", "u", "cu", 0,
                 GovernanceWorld::kNow);  // unconfirmed: read every time
    AdminScan scan;
    ASSERT_TRUE(admin_scan_cached(false, kAdminScanLimit, scan));
    EXPECT_EQ(scan.records.size(), 6u);
    // Set back after the first scan, so that only the reads of the second one are counted.
    world_.tx_reads = 0;
    ASSERT_TRUE(admin_scan_cached(false, kAdminScanLimit, scan));
    EXPECT_EQ(scan.records.size(), 6u);
    // The one read is the unconfirmed claim, whose place in the chain is still open. The five
    // mined claims come from the cache, and so does the finding that the mined note is to be
    // skipped; otherwise it would be fetched again on every scan.
    EXPECT_EQ(world_.tx_reads, 1);
}

}  // namespace
}  // namespace vn
