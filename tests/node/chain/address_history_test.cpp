// Address histories by indexer mode against the fake network: which services
// each mode asks, the live lists in JungleBus mode, and the fallbacks.
#include "node/chain/address_history.h"

#include <gtest/gtest.h>

#include "chain_fixture.h"
#include "node/chain/protocol_addresses.h"

namespace vn::test {
namespace {

using nlohmann::json;

// Adds to the chain fixture a way to plan failed requests per case, so one test can run a whole
// table of modes and faults against the same ledger.
class AddressHistoryTest : public ChainFakeTest {
  protected:
    // The next `count` requests of the route answer the status (none for 0).
    struct Failures {
        // The fake's name for a kind of request, the same word that count() takes when a test asks
        // how often the service was reached.
        const char* route;
        int status;
        int count;
    };
    // Each case of a table starts in its indexer mode, with the requests and
    // faults of the case before forgotten and its own failures set.
    void start_case(IndexerMode mode, std::initializer_list<Failures> failures) {
        // The order matters here. Fetching the token is itself a request to the fake, so it comes
        // before the reset, and the failures come after it because the reset would forget them. A
        // failed ASSERT inside give_junglebus_token returns from that helper only, so the case
        // would still go on.
        vn::testing::set_indexer_mode_for_tests(mode);
        give_junglebus_token();
        fake().reset("requests");
        for (const Failures& f : failures)
            if (f.count > 0)
                fake().fail(f.route, f.status, f.count);
    }
};

TEST_F(AddressHistoryTest, RecentTxidsOfEachModeAndTheServicesAsked) {
    const std::string parlo = protocol_address("parlo");
    // One record is made before confirm() and one after it, so the ledger holds both a mined and
    // an unconfirmed transaction of the same address. "live-only" has no transaction at all and
    // can be found through the live list alone.
    const std::string mined = record_tx(parlo, "mined");
    confirm();
    const std::string fresh = record_tx(parlo, "fresh");
    live_list_add(parlo, "live-only");
    struct Case {
        IndexerMode mode;
        TxidSet expected;
        long oracle_requests;
        long woc_history_requests;
    };
    // The live list is filled in all three cases, but only the JungleBus row expects "live-only":
    // the other modes must not read it. That row also expects no oracle request.
    const Case cases[] = {
        // Dozad: zeroconf by kind and by address, then WhatsOnChain's recent lists.
        {IndexerMode::ViroduDozad, {fresh, mined}, 2, 1},
        {IndexerMode::JungleBus, {"live-only", fresh, mined}, 0, 1},
        {IndexerMode::WhatsOnChain, {fresh, mined}, 0, 1},
    };
    for (const Case& c : cases) {
        vn::testing::set_indexer_mode_for_tests(c.mode);
        // The counts below are exact, so the requests of the case before must go. The ledger
        // stays, since later rows expect the same two records again.
        fake().reset("requests");
        TxidSet found;
        collect_address_txids(parlo, found);
        EXPECT_EQ(found, c.expected) << static_cast<int>(c.mode);
        EXPECT_EQ(fake().count("operator.oracleTxids"), c.oracle_requests)
            << static_cast<int>(c.mode);
        EXPECT_EQ(fake().count("woc.unconfirmedHistory"), c.woc_history_requests)
            << static_cast<int>(c.mode);
        EXPECT_EQ(fake().count("woc.unspent"), 1) << static_cast<int>(c.mode);
    }
}

TEST_F(AddressHistoryTest, LiveListFillsTheLimitNewestFirstWithoutWhatsOnChain) {
    const std::string dm = protocol_address("dm");
    for (int i = 0; i < 200; ++i)
        live_list_add(dm, "live" + std::to_string(i));
    vn::testing::set_indexer_mode_for_tests(IndexerMode::JungleBus);
    TxidSet found;
    collect_address_txids(dm, found);
    // The limit is 120 of the 200 live entries, newest first: 200 - 120 = 80, so live80 to live199
    // are kept and live79 is the first one dropped.
    EXPECT_EQ(found.size(), 120u);
    EXPECT_EQ(found.count("live199"), 1u);
    EXPECT_EQ(found.count("live80"), 1u);
    EXPECT_EQ(found.count("live79"), 0u);
    // The live list alone reached the limit, so neither WhatsOnChain route may have been asked. A
    // sum of 0 rules out both at once.
    EXPECT_EQ(fake().count("woc.unconfirmedHistory") + fake().count("woc.unspent"), 0);

    TxidList list;
    TxidSet seen;
    live_stream_address_txids(dm, list, 3, &seen);
    // A limit of 3 picks the newest three entries, yet the list holds them oldest first. The set
    // passed as `seen` receives the same three txids.
    EXPECT_EQ(list.items(), (std::vector<std::string>{"live197", "live198", "live199"}));
    EXPECT_EQ(seen, (TxidSet{"live197", "live198", "live199"}));
}

TEST_F(AddressHistoryTest, AnUnreachableIndexLeavesWhatsOnChain) {
    const std::string parlo = protocol_address("parlo");
    const std::string fresh = record_tx(parlo, "still found");
    vn::testing::set_indexer_mode_for_tests(IndexerMode::ViroduDozad);
    // Two failures cover both index requests, the one by kind and the one by address. With a
    // single failure the second request would answer, and WhatsOnChain would not be what the test
    // relies on.
    fake().fail("operator.oracleTxids", 503, 2);
    TxidList list;
    TxidSet seen;
    // The call still reports an answer, because one service could be read. The txid found there
    // must reach both the list and the `seen` set.
    EXPECT_TRUE(address_zeroconf_txids(parlo, list, 0, &seen));
    EXPECT_TRUE(list.contains(fresh));
    EXPECT_EQ(seen.count(fresh), 1u);
}

TEST_F(AddressHistoryTest, ConfirmedTxidsOfEachMode) {
    const std::string ban = protocol_address("ban");
    std::vector<std::string> mined;
    for (int i = 0; i < 3; ++i)
        mined.push_back(record_tx(ban, "ban " + std::to_string(i)));
    confirm();
    // Recorded after confirm(), so it stays unconfirmed. It must be missing from each confirmed
    // listing below, whichever service gives it.
    const std::string fresh = record_tx(ban, "unconfirmed");
    struct Case {
        IndexerMode mode;
        // With 0 all three mined records come back; a positive limit cuts the list, so 2 gives two
        // of them and 1 gives one.
        long limit;
        std::size_t size;
        std::string route;  // the service the mode lists confirmed txids from
    };
    const Case cases[] = {
        {IndexerMode::ViroduDozad, 0, 3, "operator.oracleTxids"},
        {IndexerMode::ViroduDozad, 2, 2, "operator.oracleTxids"},
        {IndexerMode::JungleBus, 0, 3, "junglebus.address"},
        {IndexerMode::WhatsOnChain, 0, 3, "woc.confirmedHistory"},
        {IndexerMode::WhatsOnChain, 1, 1, "woc.confirmedHistory"},
    };
    for (const Case& c : cases) {
        vn::testing::set_indexer_mode_for_tests(c.mode);
        give_junglebus_token();
        fake().reset("requests");
        TxidList list;
        EXPECT_TRUE(address_confirmed_txids(ban, list, c.limit)) << c.route;
        EXPECT_EQ(list.size(), c.size) << c.route << " " << c.limit;
        EXPECT_FALSE(list.contains(fresh)) << c.route;
        // Only a lower bound, since a service may need more than one request for a listing. What
        // counts is that the mode's own service was asked.
        EXPECT_GE(fake().count(c.route), 1) << c.route;
    }
    // Dozad below its limit: WhatsOnChain's confirmed history is read too.
    vn::testing::set_indexer_mode_for_tests(IndexerMode::ViroduDozad);
    fake().reset("requests");
    TxidList list;
    // The index lists three mined records, fewer than the limit of 10, which is what sends the
    // read on to WhatsOnChain. The reset before it keeps the requests of the WhatsOnChain rows out
    // of the count.
    address_confirmed_txids(ban, list, 10);
    EXPECT_EQ(fake().count("woc.confirmedHistory"), 1);
}

// A listing cut short by a failed request, or answered in another shape, is
// no answer; another service that reads the history stands in for it.
TEST_F(AddressHistoryTest, ListingsOfAnotherShapeAreNoAnswer) {
    const std::string ban = protocol_address("ban");
    const std::string mined = record_tx(ban, "ban");
    confirm();
    struct Fault {
        const char* route;
        int status;
        // Sent with status 200, a body stands for a service that responds but with something other
        // than a listing, such as an array where an object belongs.
        const char* body;  // nullptr: the status's own answer
    };
    struct Case {
        const char* name;
        IndexerMode mode;
        std::vector<Fault> faults;
        // Used for two checks: the value the call returns, and whether the mined record is in the
        // list.
        bool complete;
    };
    const Fault woc_down{"woc.confirmedHistory", 500, nullptr};
    const Case cases[] = {
        {"WhatsOnChain answers", IndexerMode::WhatsOnChain, {}, true},
        {"WhatsOnChain fails", IndexerMode::WhatsOnChain, {woc_down}, false},
        {"index fails, WhatsOnChain reads it",
         IndexerMode::ViroduDozad,
         {{"operator.oracleTxids", 503, nullptr}},
         true},
        {"index answers an array, WhatsOnChain fails",
         IndexerMode::ViroduDozad,
         {{"operator.oracleTxids", 200, "[]"}, woc_down},
         false},
        {"index answers an error object, WhatsOnChain fails",
         IndexerMode::ViroduDozad,
         {{"operator.oracleTxids", 200, R"({"error":"busy"})"}, woc_down},
         false},
        {"JungleBus fails, WhatsOnChain reads it",
         IndexerMode::JungleBus,
         {{"junglebus.address", 500, nullptr}},
         true},
        {"JungleBus answers an error object, WhatsOnChain fails",
         IndexerMode::JungleBus,
         {{"junglebus.address", 200, R"({"error":"busy"})"}, woc_down},
         false},
    };
    for (const Case& c : cases) {
        vn::testing::set_indexer_mode_for_tests(c.mode);
        give_junglebus_token();
        fake().reset("requests");
        // These faults may carry a body, so they are posted to the fake's control route directly
        // and not through fail(), which is given a route, a status and a count.
        for (const Fault& f : c.faults) {
            // Ten is more than the two requests a service gets in the other tables (by kind then
            // by address, or paged then plain), so a second try meets the fault too.
            json fault{{"route", f.route}, {"status", f.status}, {"count", 10}};
            // The member is added only when there is a body, because a null char pointer must not
            // be turned into a JSON string. The body travels as text: "[]" is sent as a string of
            // two characters.
            if (f.body != nullptr)
                fault["body"] = f.body;
            fake().control_post("/fail", fault);
        }
        TxidList list;
        EXPECT_EQ(address_confirmed_txids(ban, list, 0), c.complete) << c.name;
        EXPECT_EQ(list.contains(mined), c.complete) << c.name;
    }
}

// A confirmed listing answers whether an indexer listed the address: an
// empty history it answered is told apart from listings that all failed.
TEST_F(AddressHistoryTest, ConfirmedListingsTellWhetherAnIndexerAnswered) {
    const std::string ban = protocol_address("ban");
    for (int i = 0; i < 3; ++i)
        record_tx(ban, "ban " + std::to_string(i));
    confirm();
    struct Case {
        const char* name;
        IndexerMode mode;
        std::string address;
        int oracle_failures;  // 1: the listing by kind, 2: by kind and by address
        int woc_failures;     // the paged read and the plain read after it
        int junglebus_failures;
        // Read together with size: true with 0 is an empty history that was really listed, false
        // with 0 means that nobody could tell.
        bool answered;
        std::size_t size;
    };
    // The test pays nothing to this address, so its history is empty in each mode.
    const std::string nobody = "1111111111111111111114oLvT2";
    // In the row "Dozad by address answers", the request by kind takes the one 503, the request by
    // address lists three records, and both WhatsOnChain reads fail. One good listing is enough,
    // so the result is true with 3.
    const Case cases[] = {
        {"WhatsOnChain answers", IndexerMode::WhatsOnChain, ban, 0, 0, 0, true, 3},
        {"an empty history is an answer", IndexerMode::WhatsOnChain, nobody, 0, 0, 0, true, 0},
        {"WhatsOnChain fails", IndexerMode::WhatsOnChain, ban, 0, 2, 0, false, 0},
        {"an empty history whose listing fails", IndexerMode::WhatsOnChain, nobody, 0, 2, 0, false,
         0},
        {"Dozad fails, WhatsOnChain answers", IndexerMode::ViroduDozad, ban, 2, 0, 0, true, 3},
        {"Dozad answers, WhatsOnChain fails", IndexerMode::ViroduDozad, ban, 0, 2, 0, true, 3},
        {"Dozad by address answers, WhatsOnChain fails", IndexerMode::ViroduDozad, ban, 1, 2, 0,
         true, 3},
        {"Dozad and WhatsOnChain fail", IndexerMode::ViroduDozad, ban, 2, 2, 0, false, 0},
        {"JungleBus answers an empty history", IndexerMode::JungleBus, nobody, 0, 0, 0, true, 0},
        {"JungleBus and WhatsOnChain fail", IndexerMode::JungleBus, ban, 0, 2, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_case(c.mode, {{"operator.oracleTxids", 503, c.oracle_failures},
                            {"woc.confirmedHistory", 500, c.woc_failures},
                            {"junglebus.address", 500, c.junglebus_failures}});
        TxidList list;
        // The limit of 10 is above the three records on purpose: the index alone leaves the list
        // short, WhatsOnChain is asked as well, and its failure must not undo the answer already
        // given.
        EXPECT_EQ(address_confirmed_txids(c.address, list, 10), c.answered);
        EXPECT_EQ(list.size(), c.size);
    }
}

// The unconfirmed listing answers the same way: an address with nothing
// waiting is told apart from a listing that failed, so that a record still
// waiting to be mined is never taken for absent.
TEST_F(AddressHistoryTest, UnconfirmedListingsTellWhetherAnIndexerAnswered) {
    const std::string ban = protocol_address("ban");
    // There is no confirm() in this test, so the record stays unconfirmed through all cases.
    const std::string waiting = record_tx(ban, "ban still waiting");
    struct Case {
        const char* name;
        IndexerMode mode;
        std::string address;
        int oracle_failures;   // 1: the listing by kind, 2: by kind and by address
        int history_failures;  // WhatsOnChain's paged read and the plain read after it
        int unspent_failures;  // WhatsOnChain's unspent list
        bool answered;
    };
    const std::string nobody = "1111111111111111111114oLvT2";
    // In WhatsOnChain mode both reads are needed: one failed unspent list gives false although the
    // history answered. In Dozad mode an index that answered is enough, even when WhatsOnChain's
    // history fails. The JungleBus rows set no JungleBus failure, as their outcome turns on
    // WhatsOnChain.
    const Case cases[] = {
        {"WhatsOnChain answers", IndexerMode::WhatsOnChain, ban, 0, 0, 0, true},
        {"nothing waiting is an answer", IndexerMode::WhatsOnChain, nobody, 0, 0, 0, true},
        {"the unconfirmed history fails", IndexerMode::WhatsOnChain, ban, 0, 2, 0, false},
        {"the unconfirmed history fails where nothing waits", IndexerMode::WhatsOnChain, nobody, 0,
         2, 0, false},
        {"the unspent list fails", IndexerMode::WhatsOnChain, ban, 0, 0, 1, false},
        {"JungleBus mode: nothing waiting is an answer", IndexerMode::JungleBus, nobody, 0, 0, 0,
         true},
        {"JungleBus mode: WhatsOnChain fails", IndexerMode::JungleBus, ban, 0, 2, 0, false},
        {"Dozad fails, WhatsOnChain answers", IndexerMode::ViroduDozad, ban, 2, 0, 0, true},
        {"Dozad answers, WhatsOnChain fails", IndexerMode::ViroduDozad, ban, 0, 2, 0, true},
        {"Dozad and WhatsOnChain fail", IndexerMode::ViroduDozad, ban, 2, 2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_case(c.mode, {{"operator.oracleTxids", 503, c.oracle_failures},
                            {"woc.unconfirmedHistory", 500, c.history_failures},
                            {"woc.unspent", 500, c.unspent_failures}});
        TxidList list;
        EXPECT_EQ(address_zeroconf_txids(c.address, list, 0), c.answered);
        // The contents are checked only after an answer. The record must then be listed for its
        // own address and absent for the one without payments.
        if (c.answered) {
            EXPECT_EQ(list.contains(waiting), c.address == ban);
        }
    }
}

TEST_F(AddressHistoryTest, KindWordsAndSubscriptions) {
    const Settings& s = settings();
    // Both the current and the legacy address of a kind must lead back to the same word, so
    // records sent to an old address are still recognised.
    for (const auto& [kind, pair] : s.protocol_addresses) {
        EXPECT_EQ(protocol_address_kind(pair.current), kind);
        EXPECT_EQ(protocol_address_kind(pair.legacy), kind);
    }
    // This address is a setting of its own outside the protocol address table, so the loop above
    // does not reach it.
    EXPECT_EQ(protocol_address_kind(s.channel_lock_address), "chlock");
    EXPECT_EQ(protocol_address_kind("1BitcoinEaterAddressDontSendf59kuE"), "");
    EXPECT_EQ(protocol_address_kind(""), "");

    // The order is part of the check: subscription id i belongs to kinds[i], so index 2 must give
    // the current "ban" address. Reordering the ids in the settings means reordering this list.
    const char* kinds[] = {"parlo", "dm", "ban", "admin", "join", "leave"};
    // An ASSERT and not an EXPECT, because the loop below indexes six entries and would read past
    // the end of a shorter list.
    ASSERT_EQ(s.junglebus_subscription_ids.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(subscription_address(s.junglebus_subscription_ids[i]),
                  s.protocol_addresses.at(kinds[i]).current);
    EXPECT_EQ(subscription_address(std::string(64, '0')), "");
    EXPECT_EQ(subscription_address(""), "");
}

}  // namespace
}  // namespace vn::test
