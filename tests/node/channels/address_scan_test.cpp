// Address record scans over in-memory listings: which path a scan takes
// (cursor or full fetch), what it lists, what it remembers, and the flags.
#include "node/channels/address_scan.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "node/chain/indexer_choice.h"
#include "node/channels/oracle_tx_cache.h"
#include "node/core/profile_key.h"
#include "node/core/settings.h"
#include "support/canned_http_server.h"
#include "support/test_files.h"

namespace vn {
namespace {

std::vector<std::string> txids(const std::string& prefix, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.push_back(prefix + std::to_string(i));
    return out;
}

// Listings of a few addresses; confirmed lists are newest first. Remembers the
// limit of every confirmed request. A failing full fetch first lists
// `listed_before_failure` txids, as a history whose later page fails.
struct FakeListings {
    std::map<std::string, std::vector<std::string>> unconfirmed;
    std::map<std::string, std::vector<std::string>> confirmed;
    std::vector<long> confirmed_limits;
    bool unconfirmed_fails = false;
    bool probe_fails = false;
    bool full_fetch_fails = false;
    long listed_before_failure = 0;

    void install() {
        testing::set_scan_listing_hooks_for_tests(ScanListingHooks{
            .zeroconf =
                [this](const std::string& a, TxidList& list, long, TxidSet* seen) {
                    for (const std::string& t : unconfirmed[a])
                        if (seen == nullptr || seen->insert(t).second)
                            list.add(t);
                    return !unconfirmed_fails;
                },
            .confirmed =
                [this](const std::string& a, TxidList& list, long limit) {
                    confirmed_limits.push_back(limit);
                    const bool probe = limit == kScanProbeSize;
                    if (probe ? probe_fails : full_fetch_fails) {
                        for (const std::string& t : confirmed[a])
                            if (!probe && static_cast<long>(list.size()) < listed_before_failure)
                                list.add(t);
                        return false;
                    }
                    for (const std::string& t : confirmed[a]) {
                        if (limit_reached(list, limit))
                            break;
                        list.add(t);
                    }
                    return true;
                },
        });
    }
    int full_fetches() const {
        int n = 0;
        for (long l : confirmed_limits)
            n += l != kScanProbeSize;
        return n;
    }
};

class AddressScanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::reset_oracle_tx_cache_for_tests();
        net_.install();
    }
    void TearDown() override {
        testing::reset_scan_listing_hooks_for_tests();
        testing::reset_oracle_tx_cache_for_tests();
    }
    struct Result {
        bool ok;
        std::vector<std::string> out;
        TxidSet recent;
        bool listed;
        bool partial;
    };
    Result scan(const std::string& address, long limit, const std::string& key = "admin") {
        Result r;
        r.ok = scan_address_records(address, limit, key, r.out, &r.recent, &r.listed, &r.partial);
        return r;
    }

    test::TempDir dir_;
    test::ScopedEnv data_{"LOCALAPPDATA", dir_.path().c_str()};
    FakeListings net_;
};

TEST_F(AddressScanTest, FirstScanFetchesInFullAndStoresTheCursor) {
    net_.unconfirmed["A"] = {"u1", "u2"};
    net_.confirmed["A"] = txids("c", 40);
    Result r = scan("A", 1000);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.listed);
    std::vector<std::string> expected = {"u1", "u2"};
    for (const std::string& t : txids("c", 40))
        expected.push_back(t);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.recent, (TxidSet{"u1", "u2"}));
    EXPECT_EQ(net_.confirmed_limits, (std::vector<long>{kScanProbeSize, 1000}));
    ScanCursor cursor = read_scan_cursor("admin");
    EXPECT_EQ(cursor.tips, txids("c", 16));
    EXPECT_EQ(cursor.list, txids("c", 40));
    EXPECT_EQ(cursor.limit, 1000);
}

TEST_F(AddressScanTest, RepeatScanUsesTheCursorWithoutDuplicates) {
    net_.confirmed["A"] = txids("c", 40);
    scan("A", 1000);
    net_.confirmed_limits.clear();
    // c0 is still unconfirmed in one indexer's view: listed once, not recent.
    net_.unconfirmed["A"] = {"u9", "c0"};
    Result r = scan("A", 1000);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.listed);
    EXPECT_EQ(net_.confirmed_limits, std::vector<long>{kScanProbeSize});
    std::vector<std::string> expected = {"u9", "c0"};
    for (const std::string& t : txids("c", 40))
        if (t != "c0")
            expected.push_back(t);
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.recent, TxidSet{"u9"});
}

TEST_F(AddressScanTest, WhenTheFullPathRuns) {
    struct Case {
        const char* name;
        long first_limit;
        long second_limit;
        bool new_confirmed;
        bool full_again;
    } cases[] = {
        {"same limit, nothing new: cursor", 1000, 1000, false, false},
        {"a new confirmed tx shifts the probe", 1000, 1000, true, true},
        {"a larger limit than stored", 1000, 2000, false, true},
        {"a smaller limit than stored: cursor", 2000, 1000, false, false},
        {"a stored full scan serves a limited one", 0, 1000, false, false},
        {"a full scan never takes the cursor", 0, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::reset_oracle_tx_cache_for_tests();
        net_.confirmed["A"] = txids("c", 30);
        scan("A", c.first_limit);
        if (c.new_confirmed)
            net_.confirmed["A"].insert(net_.confirmed["A"].begin(), "c-new");
        net_.confirmed_limits.clear();
        Result r = scan("A", c.second_limit);
        EXPECT_EQ(net_.full_fetches(), c.full_again ? 1 : 0);
        EXPECT_EQ(r.out.size(), net_.confirmed["A"].size());
    }
    testing::reset_oracle_tx_cache_for_tests();
    scan("A", 0);
    EXPECT_EQ(scan_limit_of("admin"), kUnlimitedScan);
}

// The stored list stands in for the history only while the newest txids,
// read whole now, are exactly where it has them: a txid the chain no longer
// lists there, or one it lists that the stored list lacks, makes the scan
// read the whole history again, whatever the tips say.
TEST_F(AddressScanTest, AStoredListTheChainDisagreesWithIsReadAgain) {
    struct Case {
        const char* name;
        int size;  // txids in the history
        std::function<void(std::vector<std::string>&)> change;
    } cases[] = {
        {"an old txid was listed by an odd answer", 20,
         [](std::vector<std::string>& h) { h.pop_back(); }},
        {"an old txid was hidden by an odd answer", 20,
         [](std::vector<std::string>& h) { h.push_back("c-hidden"); }},
        {"a txid past the tips was hidden", 40,
         [](std::vector<std::string>& h) { h.insert(h.begin() + 20, "c-hidden"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::reset_oracle_tx_cache_for_tests();
        net_.confirmed["A"] = txids("c", c.size);
        scan("A", 1000);
        c.change(net_.confirmed["A"]);
        net_.confirmed_limits.clear();
        Result r = scan("A", 1000);
        EXPECT_EQ(net_.full_fetches(), 1);
        EXPECT_EQ(r.out, net_.confirmed["A"]);
        EXPECT_EQ(read_scan_cursor("admin").list, net_.confirmed["A"]);
    }
}

TEST_F(AddressScanTest, LimitsCountBeyondTheUnconfirmed) {
    net_.unconfirmed["A"] = txids("u", 10);
    net_.confirmed["A"] = txids("c", 1500);
    Result first = scan("A", 1000);
    EXPECT_EQ(first.out.size(), 1010u);
    Result again = scan("A", 1000);  // through the cursor
    EXPECT_EQ(again.out.size(), 1010u);
    EXPECT_EQ(again.out, first.out);
}

TEST_F(AddressScanTest, NoConfirmedHistoryAlwaysFetchesInFull) {
    net_.unconfirmed["A"] = {"u1"};
    for (int i = 0; i < 2; ++i) {
        net_.confirmed_limits.clear();
        Result r = scan("A", 1000);
        EXPECT_TRUE(r.ok);
        EXPECT_FALSE(r.listed);
        EXPECT_EQ(r.out, std::vector<std::string>{"u1"});
        EXPECT_EQ(net_.full_fetches(), 1);
    }
    EXPECT_TRUE(read_scan_cursor("admin").tips.empty());
    Result nothing = scan("B", 1000);
    EXPECT_FALSE(nothing.ok);
}

TEST_F(AddressScanTest, AFailedFullFetchFallsBackToTheProbe) {
    net_.unconfirmed["A"] = {"u1", "u2"};
    net_.confirmed["A"] = txids("c", 40);
    net_.full_fetch_fails = true;
    Result r = scan("A", 20);
    EXPECT_TRUE(r.ok);
    EXPECT_FALSE(r.listed);
    // The probe fills up to the limit itself, unconfirmed entries included.
    std::vector<std::string> expected = {"u1", "u2"};
    for (const std::string& t : txids("c", 18))
        expected.push_back(t);
    EXPECT_EQ(r.out, expected);
    EXPECT_TRUE(read_scan_cursor("admin").list.empty());
}

// Partial: the confirmed history could not be read whole, or not at all, or
// the unconfirmed listing failed (a record still waiting to be mined may be
// missing). An empty history that a listing answered, or one that the cursor
// serves, is not; a cut list is never kept as the cursor.
TEST_F(AddressScanTest, WhichListingsArePartial) {
    struct Case {
        const char* name;
        int confirmed;
        bool cursor_stored;
        bool probe_fails;
        bool full_fetch_fails;
        long listed_before_failure;
        bool listed;
        bool partial;
        std::size_t size;
        bool unconfirmed_fails = false;
    } cases[] = {
        {"read in full", 40, false, false, false, 0, true, false, 40},
        {"the full fetch fails after the probe answered", 40, false, false, true, 0, false, true,
         24},
        {"a later page of the full fetch fails", 40, false, false, true, 30, false, true, 30},
        {"the probe and the full fetch both fail", 40, false, true, true, 0, false, true, 0},
        {"the probe fails, the full fetch answers", 40, false, true, false, 0, true, false, 40},
        {"no confirmed history", 0, false, false, false, 0, false, false, 0},
        {"no confirmed history and a failing full fetch", 0, false, false, true, 0, false, false,
         0},
        {"no confirmed history and a failing probe", 0, false, true, false, 0, false, false, 0},
        {"both listings fail on an address without history", 0, false, true, true, 0, false, true,
         0},
        {"a matching cursor serves while the full fetch fails", 40, true, false, true, 0, true,
         false, 40},
        {"the unconfirmed listing fails, the history is read in full", 40, false, false, false, 0,
         true, true, 40, true},
        {"the unconfirmed listing fails while a matching cursor serves", 40, true, false, false, 0,
         true, true, 40, true},
        {"the unconfirmed listing fails on an address without history", 0, false, false, false, 0,
         false, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::reset_oracle_tx_cache_for_tests();
        net_.confirmed["A"] = txids("c", c.confirmed);
        net_.probe_fails = net_.full_fetch_fails = net_.unconfirmed_fails = false;
        if (c.cursor_stored)
            scan("A", 1000);
        net_.unconfirmed_fails = c.unconfirmed_fails;
        net_.probe_fails = c.probe_fails;
        net_.full_fetch_fails = c.full_fetch_fails;
        net_.listed_before_failure = c.listed_before_failure;
        const Result r = scan("A", 1000);
        EXPECT_EQ(r.listed, c.listed);
        EXPECT_EQ(r.partial, c.partial);
        EXPECT_EQ(r.out.size(), c.size);
        EXPECT_EQ(read_scan_cursor("admin").list.size(), c.listed ? c.size : 0u);
    }
}

// A history whose later page could not be read is not the whole history: it
// is listed, but neither kept as the cursor (a later scan would take it for
// complete while the probe matches) nor reported as the history read.
TEST_F(AddressScanTest, AHistoryCutShortIsNeitherKeptNorListed) {
    testing::reset_scan_listing_hooks_for_tests();
    struct RealSettingsAfter {
        ~RealSettingsAfter() {
            vn::testing::set_indexer_mode_for_tests(IndexerMode::ViroduDozad);
            vn::testing::reset_settings_for_tests();
        }
    } restore;
    test::CannedHttpServer woc;
    std::string error;
    ASSERT_TRUE(apply_settings_json(
        nlohmann::json{{"whatsonchain", {{"api_base", woc.url("/v1")}, {"api_key", ""}}}}.dump(),
        error))
        << error;
    vn::testing::set_indexer_mode_for_tests(IndexerMode::WhatsOnChain);
    std::vector<std::string> history;
    for (int i = 0; i < kScanProbeSize + 1; ++i) {
        char txid[65];
        std::snprintf(txid, sizeof txid, "%064x", static_cast<unsigned>(i + 1));
        history.push_back(txid);
    }
    const auto page = [](auto from, auto to, bool more) {
        nlohmann::json rows = nlohmann::json::array();
        for (auto it = from; it != to; ++it)
            rows.push_back({{"tx_hash", *it}, {"height", 900}});
        nlohmann::json answer{{"result", rows}};
        if (more)
            answer["nextPageToken"] = "page2";
        return test::CannedResponse{200, answer.dump(), {}};
    };
    const test::CannedResponse first_page = page(history.begin(), history.end() - 1, true);
    const test::CannedResponse last_page = page(history.end() - 1, history.end(), false);
    const test::CannedResponse no_unconfirmed{200, R"({"result":[]})", {}};
    const test::CannedResponse no_unspent{200, "[]", {}};
    // The unconfirmed list, the unspent list and the probe, then the full
    // history, whose second page fails the first time.
    for (const test::CannedResponse& answer :
         {no_unconfirmed, no_unspent, first_page, first_page, test::CannedResponse{500, "", {}},
          no_unconfirmed, no_unspent, first_page, first_page, last_page})
        woc.push(answer);

    Result cut = scan("A", 1000);
    EXPECT_TRUE(cut.ok);
    EXPECT_FALSE(cut.listed);
    EXPECT_TRUE(cut.partial);
    EXPECT_EQ(cut.out, std::vector<std::string>(history.begin(), history.end() - 1));
    EXPECT_TRUE(read_scan_cursor("admin").list.empty());

    Result whole = scan("A", 1000);
    EXPECT_TRUE(whole.listed);
    EXPECT_FALSE(whole.partial);
    EXPECT_EQ(whole.out, history);
    EXPECT_EQ(read_scan_cursor("admin").list, history);
}

TEST_F(AddressScanTest, AnInvalidCacheFileHidesEveryCursor) {
    test::ScopedEnv key("SAVE_HMAC_KEY",
                        "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    vn::testing::reset_profile_key_for_tests();
    net_.confirmed["A"] = txids("c", 5);
    scan("A", 1000);
    save_oracle_tx_cache();
    {
        test::ScopedEnv other("SAVE_HMAC_KEY",
                              "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100");
        vn::testing::reset_profile_key_for_tests();
        testing::reset_oracle_tx_cache_for_tests();
        EXPECT_FALSE(has_scan_tips("admin"));
        net_.confirmed_limits.clear();
        scan("A", 1000);
        EXPECT_EQ(net_.full_fetches(), 1);
    }
    vn::testing::reset_profile_key_for_tests();
}

TEST_F(AddressScanTest, PairListsBothAddressesAndReportsCapped) {
    net_.unconfirmed["L"] = {"lu"};
    net_.confirmed["C"] = txids("c", 3);
    net_.confirmed["L"] = {"c1", "l0", "l1", "l2", "l3"};
    std::vector<std::string> out;
    TxidSet recent;
    bool listed = false, capped = false;
    ASSERT_TRUE(
        scan_address_pair("C", "L", 4, "admin", "admin_legacy", out, &recent, &listed, &capped));
    EXPECT_EQ(out, (std::vector<std::string>{"c0", "c1", "c2", "lu", "l0", "l1", "l2"}));
    EXPECT_EQ(recent, TxidSet{"lu"});
    EXPECT_TRUE(listed);
    EXPECT_TRUE(capped);  // only the legacy address reached the limit
    bool partial = true;
    ASSERT_TRUE(scan_address_pair("C", "L", 4, "admin", "admin_legacy", out, &recent, &listed,
                                  &capped, &partial));
    EXPECT_FALSE(partial);
    ASSERT_TRUE(
        scan_address_pair("C", "L", 10, "admin", "admin_legacy", out, &recent, &listed, &capped));
    EXPECT_FALSE(capped);
    // An empty legacy address (no such role) lists nothing for it.
    ASSERT_TRUE(
        scan_address_pair("C", "", 10, "admin", "admin_legacy", out, &recent, &listed, &capped));
    EXPECT_EQ(out, txids("c", 3));
}

// The current address lists only its probe while the legacy one is listed
// in full through its cursor: the pair is listed, and partial.
TEST_F(AddressScanTest, PairIsPartialWhenEitherAddressIs) {
    net_.confirmed["C"] = txids("c", 30);
    net_.confirmed["L"] = txids("l", 5);
    std::vector<std::string> out;
    ASSERT_TRUE(scan_address_records("L", 10, "admin_legacy", out));
    net_.full_fetch_fails = true;
    bool listed = false, partial = false;
    ASSERT_TRUE(scan_address_pair("C", "L", 10, "admin", "admin_legacy", out, nullptr, &listed,
                                  nullptr, &partial));
    EXPECT_TRUE(listed);
    EXPECT_TRUE(partial);
    EXPECT_EQ(out.size(), 15u);  // ten of the probe, all of the legacy list
}

}  // namespace
}  // namespace vn
