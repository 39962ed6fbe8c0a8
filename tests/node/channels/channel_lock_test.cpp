// The current lock of a channel over an in-memory chain: the newest counting
// record by place in the chain, the admin rule (and the "architect" unlock),
// the wrap of the token id, -1 when the chain cannot tell, and the unlock
// check before an admin change.
#include "node/channels/channel_lock.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "governance_world.h"
#include "node/core/settings.h"

namespace vn {
namespace {

using test::GovernanceWorld;

// Builds lock, unlock and admin records in a GovernanceWorld, then asks the lock code for its
// verdict and compares both the return value and the token it hands back. LockChain writes the
// records, while the fixture replaces the key-role lookup so that architect, ordinary and
// unanswerable keys can be chosen by name. The verdict is 1 for locked, 0 for not locked and -1
// for cannot tell. Records and failure switches must be in place before the question is asked, and
// the looped tests build a new world for each chain so that no record carries over.
constexpr std::int64_t kLockNow = GovernanceWorld::kNow;

std::string lock_address() {
    return settings().channel_lock_address;
}

// Holds the world by reference, so the world must be declared first and outlive it. Both methods
// return the id that add gives the record, which the cases pass on to miss_reads or
// make_unreadable.
struct LockChain {
    GovernanceWorld& w;
    // The token goes into the record exactly as given, so callers pass a wrapped one, or a
    // malformed one on purpose. Height 0 stands for an unconfirmed record.
    std::string lock(const std::string& actor, const std::string& channel, const std::string& token,
                     std::int64_t height, std::int64_t ts = 0) {
        nlohmann::json p{{"type", "channel_lock"},
                         {"actor", actor},
                         {"handle", actor},
                         {"channel", channel},
                         {"token", token}};
        // Zero means the record carries no time of its own, not a time of zero; the time passed to
        // add still follows from the height.
        if (ts != 0)
            p["ts"] = ts;
        return w.add(lock_address(), p, height, GovernanceWorld::time_of(height));
    }
    std::string unlock(const std::string& actor, const std::string& channel, std::int64_t height,
                       std::int64_t ts = 0, const std::string& pubkey = "") {
        nlohmann::json p{
            {"type", "channel_unlock"}, {"actor", actor}, {"handle", actor}, {"channel", channel}};
        if (ts != 0)
            p["ts"] = ts;
        // Without a key the record has no pubkey field at all, so such an unlock can count only
        // through the admin rule.
        if (!pubkey.empty())
            p["pubkey"] = pubkey;
        return w.add(lock_address(), p, height, GovernanceWorld::time_of(height));
    }
};

struct LockCase {
    const char* name;
    std::function<void(LockChain&)> chain;
    int expected;
    // The token expected back after the call: unwrapped when locked, empty for both 0 and -1.
    std::string token;
};

class ChannelLockTest : public ::testing::Test {
  protected:
    ChannelLockTest() {
        vn::testing::set_lock_hooks_for_tests(
            LockHooks{.host_role = [](const std::string& key) -> std::optional<std::string> {
                // No answer is different from "default": the key might be an architect's, so the
                // unlock can be neither counted nor dismissed.
                if (key == "02down")  // the key service fails for this key
                    return std::nullopt;
                return key == "02arch" ? "architect" : "default";
            }});
    }
    // The hooks outlive the fixture object, so they are put back here to keep the fake roles out
    // of later tests.
    ~ChannelLockTest() override { vn::testing::reset_lock_hooks_for_tests(); }
};

TEST_F(ChannelLockTest, WrapRoundTripsUnderTheSharedLabelOnly) {
    const std::string wrapped = wrap_lock_token("abc_0");
    // The five characters fit one 16-byte block; with the 16-byte IV that makes 32 bytes, or 64
    // hex digits.
    ASSERT_EQ(wrapped.size(), 64u);                // IV + one block, hex
    EXPECT_NE(wrap_lock_token("abc_0"), wrapped);  // a fresh IV each time
    EXPECT_EQ(unwrap_lock_token(wrapped), "abc_0");
    // Bad input gives an empty string rather than an error, so empty is how a caller sees that a
    // token did not unwrap.
    EXPECT_EQ(unwrap_lock_token("not hex"), "");
    EXPECT_EQ(wrap_lock_token(""), "");
}

TEST_F(ChannelLockTest, CurrentLock) {
    // Wrapped once and captured by reference in the cases below, which run while these strings are
    // still alive.
    const std::string a = wrap_lock_token("origin_a");
    const std::string b = wrap_lock_token("origin_b");
    const LockCase cases[] = {
        {"a lock by the admin", [&](LockChain& c) { c.lock("zoe", "Lobby", a, 950); }, 1,
         "origin_a"},
        {"a lock, then a newer unlock",
         [&](LockChain& c) {
             c.lock("zoe", "lobby", a, 950);
             // The spaces and capitals are deliberate: this must match the lock on "lobby", just
             // as the query for " Lobby" does further down.
             c.unlock("zoe", " LOBBY ", 951);
         },
         0, ""},
        {"lock, unlock, lock again",
         [&](LockChain& c) {
             c.lock("zoe", "lobby", a, 950);
             c.unlock("zoe", "lobby", 951);
             c.lock("zoe", "lobby", b, 952);
         },
         1, "origin_b"},
        {"a lock by someone who was never admin is ignored",
         [&](LockChain& c) {
             c.lock("zoe", "lobby", a, 950);
             c.lock("mallory", "lobby", b, 951);
         },
         1, "origin_a"},
        {"an unlock signed by an architect key counts without the admin role",
         [&](LockChain& c) {
             c.lock("zoe", "lobby", a, 950);
             // There is no admin claim by root in this world, so only the architect key can make
             // this unlock count.
             c.unlock("root", "lobby", 951, 0, "02arch");
         },
         0, ""},
        {"an unlock by a non-admin whose key's role cannot be read leaves the lock untold",
         [&](LockChain& c) {
             c.lock("zoe", "lobby", a, 950);
             c.unlock("root", "lobby", 951, 0, "02down");
         },
         -1, ""},
        {"an unlock by someone who is not admin is ignored",
         [&](LockChain& c) {
             c.lock("zoe", "lobby", a, 950);
             c.unlock("mallory", "lobby", 951);
         },
         1, "origin_a"},
        {"an unlock by a non-admin whose key is not an architect's is ignored",
         [&](LockChain& c) {
             c.lock("zoe", "lobby", a, 950);
             c.unlock("mallory", "lobby", 951, 0, "02mallory");
         },
         1, "origin_a"},
        {"a future-dated lock mined first loses to a later unconfirmed unlock",
         [&](LockChain& c) {
             // By their own times the lock is 400 seconds newer (500 against 100), so sorting by
             // ts would answer 1. The unlock has height 0 and ranks after anything mined, which
             // gives 0.
             c.lock("zoe", "lobby", a, 1000, GovernanceWorld::time_of(1000) + 500);
             c.unlock("zoe", "lobby", 0, GovernanceWorld::time_of(1000) + 100);
         },
         0, ""},
        {"another channel's lock does not lock this one",
         [&](LockChain& c) { c.lock("zoe", "other", a, 950); }, 0, ""},
        {"a newest lock whose token does not unwrap cannot be told",
         [&](LockChain& c) {
             c.lock("zoe", "lobby", a, 950);
             // Valid hex, but two bytes cannot hold even the IV. The answer must not fall back to
             // the older, readable origin_a.
             c.lock("zoe", "lobby", "00ff", 951);
         },
         -1, ""},
        {"a transaction missed once is fetched once more and counts",
         [&](LockChain& c) {
             c.lock("zoe", "lobby", a, 950);
             // One miss uses up the first read and the second succeeds. With two misses, as in the
             // next case, the record stays unknown and could be the unlock it really is, hence -1.
             c.w.miss_reads(c.unlock("zoe", "lobby", 951), 1);
         },
         0, ""},
        {"a transaction missed twice leaves the lock untold",
         [&](LockChain& c) {
             c.lock("zoe", "lobby", a, 950);
             c.w.miss_reads(c.unlock("zoe", "lobby", 951), 2);
         },
         -1, ""},
        {"a transaction missed once is read again",
         [&](LockChain& c) {
             c.lock("zoe", "lobby", a, 950);
             c.w.miss_reads(c.unlock("zoe", "other", 951), 1);
         },
         1, "origin_a"},
        {"a transaction that is never readable leaves the lock untold",
         [&](LockChain& c) {
             // The lock is for another channel, but that is known only once the record is read, so
             // an unreadable one casts doubt on every channel.
             c.w.make_unreadable(c.lock("zoe", "other", a, 951));
             c.lock("zoe", "lobby", a, 950);
         },
         -1, ""},
        {"an unreadable admin record leaves the lock untold",
         [&](LockChain& c) {
             // Placed between zoe's claim at 900 and her lock at 950, where an admin change would
             // decide whether that lock counts.
             c.w.make_unreadable(c.w.admin("admin_claim", "zoe", "amy", "lobby", 949, 0));
             c.lock("zoe", "lobby", a, 950);
         },
         -1, ""},
        {"a lock address that lists nothing cannot be told", [](LockChain&) {}, -1, ""},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.name);
        GovernanceWorld world;
        // Claimed at 900, below the heights of the confirmed lock records in the cases, so zoe is
        // already admin when she locks. The claim on "other" makes her lock there a valid one,
        // ignored only for its channel.
        world.admin("admin_claim", "zoe", "zoe", "lobby", 900, 0);
        world.admin("admin_claim", "zoe", "zoe", "other", 900, 0);
        LockChain chain{world};
        c.chain(chain);
        // A leftover value shows that the call clears the token for 0 and -1 instead of leaving it
        // untouched.
        std::string token = "stale";
        EXPECT_EQ(current_channel_lock(" Lobby", token), c.expected);
        EXPECT_EQ(token, c.token);
    }
}

TEST_F(ChannelLockTest, UnnamedChannelsAreNeverLocked) {
    GovernanceWorld world;
    for (const char* channel : {"", "(no channel)", "Channel Ban"}) {
        std::string token;
        EXPECT_EQ(current_channel_lock(channel, token), 0) << channel;
    }
    // The answer comes from the name alone, without reading a transaction.
    EXPECT_EQ(world.tx_reads, 0);
}

// Before an admin leave or hand-over: an outage of the lock address lets the
// change go on with a word that no lock was removed; a newest lock that cannot
// be read holds it back, as does nothing when there is no lock.
TEST_F(ChannelLockTest, AdminChangeGoesOnThroughAnOutageAndSaysSo) {
    struct Case {
        const char* name;
        std::function<void(GovernanceWorld&, LockChain&)> chain;
        bool goes_on;
        std::string printed;
    };
    // The "no lock" case still writes an unlock, because a lock address that lists nothing answers
    // -1 rather than 0.
    const Case cases[] = {
        {"no lock", [](GovernanceWorld&, LockChain& c) { c.unlock("zoe", "lobby", 950); }, true,
         ""},
        {"listings fail",
         [](GovernanceWorld& w, LockChain& c) {
             c.lock("zoe", "lobby", wrap_lock_token("origin_a"), 950);
             // Set after the lock is written: a lock does exist, and the printed line has to admit
             // that it was not removed.
             w.listings_fail = true;
         },
         true, "Could not remove the ordinal lock on \"lobby\".\n"},
        {"the newest lock does not unwrap",
         [](GovernanceWorld&, LockChain& c) { c.lock("zoe", "lobby", "00ff", 950); }, false,
         "Could not check the channel lock. Try again in a moment.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GovernanceWorld world;
        world.admin("admin_claim", "zoe", "zoe", "lobby", 900, 0);
        LockChain chain{world};
        c.chain(world, chain);
        // Capture starts after the chain is built, so the text holds only what the admin change
        // prints.
        test::CapturedStdout out(true);
        EXPECT_EQ(remove_lock_on_admin_change("lobby"), c.goes_on);
        EXPECT_EQ(out.text(), c.printed);
    }
}

// Zoe's lock of "lobby" lies beyond the 24 newest confirmed txids of the lock
// address, her claim beyond those of the admin address. A history that is
// listed only in part, or not at all while unconfirmed records are listed,
// may miss the lock or the claim that makes it count: never "not locked".
TEST_F(ChannelLockTest, AHistoryListedOnlyInPartCannotBeTold) {
    struct Case {
        const char* name;
        bool lock_history_fails;
        bool lock_unlisted;
        bool admin_history_fails;
        bool admin_unlisted;
        int expected;
    } cases[] = {
        {"both read in full", false, false, false, false, 1},
        {"the lock history fails after the probe", true, false, false, false, -1},
        {"the lock address cannot be listed", false, true, false, false, -1},
        {"the admin history fails after the probe", false, false, true, false, -1},
        {"the admin address cannot be listed", false, false, false, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GovernanceWorld world;
        LockChain chain{world};
        world.admin("admin_claim", "zoe", "zoe", "lobby", 899, 0);
        chain.lock("zoe", "lobby", wrap_lock_token("origin_a"), 900);
        // Thirty newer records at each address push lobby's out of the newest 24. The locks run
        // from 931 to 960, so the newest 24 start at 937, while lobby's lock sits at 900; the
        // claims run from 901 to 930, with lobby's at 899.
        for (int i = 0; i < 30; ++i) {
            const std::string room = "room" + std::to_string(i);
            world.admin("admin_claim", "zoe", "zoe", room, 901 + i, 0);
            chain.lock("zoe", room, wrap_lock_token("origin_b"), 931 + i);
        }
        // Listed whatever happens to the confirmed histories.
        chain.unlock("zoe", "room0", 0);
        // Keeps the admin side from listing nothing at all, which would give -1 by itself and hide
        // whether a partly listed history is noticed.
        world.add(settings().protocol_addresses.at("admin").legacy,
                  {{"type", "admin_claim"}, {"actor", "amy"}, {"handle", "amy"}, {"channel", "x"}},
                  0, 0);
        if (c.lock_history_fails)
            world.history_fails.insert(lock_address());
        if (c.lock_unlisted)
            world.unlisted.insert(lock_address());
        if (c.admin_history_fails)
            world.history_fails.insert(GovernanceWorld::admin_address());
        if (c.admin_unlisted)
            world.unlisted.insert(GovernanceWorld::admin_address());
        std::string token;
        EXPECT_EQ(current_channel_lock("lobby", token), c.expected);
    }
}

TEST_F(ChannelLockTest, AFailedAdminScanCannotBeTold) {
    GovernanceWorld world;  // no admin records: the admin listing answers nothing
    LockChain chain{world};
    chain.lock("zoe", "lobby", wrap_lock_token("origin_a"), 950);
    std::string token;
    // Zoe's lock is readable, but nothing shows whether she was admin. Treating her as a non-admin
    // would drop the lock and wrongly answer 0.
    EXPECT_EQ(current_channel_lock("lobby", token), -1);
}

}  // namespace
}  // namespace vn
