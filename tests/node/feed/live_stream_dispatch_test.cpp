// Live transaction dispatch: each subscription's publications reach their own
// consumer once, under the feed's claims; a failing or throwing consumer
// gives the txid back; other subscriptions only offer a published key.
#include "node/feed/live_stream_dispatch.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "node/chain/live_feed_state.h"
#include "node/chain/protocol_addresses.h"
#include "node/core/hash_hex.h"
#include "node/core/settings.h"
#include "node/feed/message_intake.h"

namespace vn {
namespace {

using nlohmann::json;

// A raw transaction with one input and an OP_FALSE OP_RETURN output holding
// the record's JSON, as hex.
std::string raw_tx_with_record(const json& record) {
    const std::string payload = record.dump();
    // The pushed length and the script length each get one byte here. A script length of 0xfd or
    // more would start a longer count form, so the script must stay at 252 bytes or less, and the
    // payload at 248 after the four bytes before it. The record used below dumps to 54 bytes, so
    // the push says 0x36 and the script length, 58, is 0x3a.
    std::string script =
        "006a" + bytes_to_hex(Bytes{0x4c, static_cast<std::uint8_t>(payload.size())}) +
        bytes_to_hex(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size());
    const std::size_t script_bytes = script.size() / 2;
    // In order: version, one input (previous txid, output index 0, empty script, sequence), one
    // output of value zero with its script, and the lock time. The counts and lengths must match
    // what follows them, or a parser loses its place.
    return "01000000"
           "01" +
           std::string(64, '1') +
           "00000000"
           "00"
           "ffffffff"
           "01" +
           std::string(16, '0') + bytes_to_hex(Bytes{static_cast<std::uint8_t>(script_bytes)}) +
           script + "00000000";
}

// Runs the real dispatch with recording consumers in place of the real ones. Each consumer appends
// a line to `calls`, and the tests compare that list right after `process_live_tx` returns, so
// they rely on the consumers running before it does. Settings and feed state are reset first,
// because a claim or live list left by an earlier test would change what gets handed over.
class LiveDispatchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::reset_settings_for_tests();
        testing::reset_live_feed_for_tests();
        testing::set_live_consumers_for_tests(
            {.message =
                 [this](const std::string& txid, int kind) {
                     std::lock_guard guard(lock_);
                     // Recorded before the throw, so a call that fails still counts in `calls`.
                     calls.push_back("message " + std::to_string(kind) + " " + txid);
                     if (throw_next) {
                         // Cleared first, so one setting makes exactly one call throw and the next
                         // delivery goes through.
                         throw_next = false;
                         throw std::runtime_error("consumer failed");
                     }
                     return consumer_result;
                 },
             .ban =
                 [this](const std::string& txid) {
                     std::lock_guard guard(lock_);
                     calls.push_back("ban " + txid);
                     return consumer_result;
                 },
             .capture_enc_pub =
                 [this](const json& record) {
                     std::lock_guard guard(lock_);
                     calls.push_back("capture " + record.value("enc_pub", ""));
                 }});
    }
    void TearDown() override {
        // The consumers hold this fixture's `this`, so they must be gone before it is destroyed.
        testing::reset_live_consumers_for_tests();
        testing::reset_live_feed_for_tests();
    }

    static const std::string& id(std::size_t n) {
        // `at` throws if the settings list too few subscriptions; the tests need at least five,
        // since they use index 4.
        return settings().junglebus_subscription_ids.at(n);
    }

    static std::vector<std::string> live_list(const std::string& address) {
        LiveFeed& feed = live_feed();
        std::lock_guard guard(feed.lock);
        // `find` rather than `[]`, so that looking does not create a list. An address without a
        // list reads as empty.
        auto it = feed.live_lists.find(address);
        return it == feed.live_lists.end() ? std::vector<std::string>() : it->second;
    }

    std::mutex lock_;
    std::vector<std::string> calls;
    // What the message and ban consumers report: true keeps the claim on the txid, false gives it
    // back.
    bool consumer_result = true;
    bool throw_next = false;
};

TEST_F(LiveDispatchTest, EachSubscriptionReachesItsConsumerAndItsLiveList) {
    const struct {
        std::size_t index;
        std::string call;
    } cases[] = {{0, "message 0 "}, {1, "message 1 "}, {2, "ban "}};
    for (const auto& c : cases) {
        // Index 1 gives txid "t1" and expects "message 1 t1". Comparing the whole list also shows
        // that no other consumer was called.
        const std::string txid = std::string("t").append(std::to_string(c.index));
        SCOPED_TRACE(txid);
        calls.clear();
        process_live_tx(id(c.index), json{{"id", txid}});
        EXPECT_EQ(calls, std::vector<std::string>{c.call + txid});
        EXPECT_EQ(live_list(subscription_address(id(c.index))), std::vector<std::string>{txid});
    }
}

TEST_F(LiveDispatchTest, ADuplicateDeliveryIsHandedOverOnceAndListedOnce) {
    process_live_tx(id(0), json{{"id", "dup"}});
    // The bytes spell {"id":"dup"}, so the repeat is recognised by its decoded txid although it
    // arrives in another shape.
    process_live_tx(id(0), json{{"type", "Buffer"},
                                {"data", json::array({0x7b, 0x22, 0x69, 0x64, 0x22, 0x3a, 0x22,
                                                      0x64, 0x75, 0x70, 0x22, 0x7d})}});
    EXPECT_EQ(calls, std::vector<std::string>{"message 0 dup"});
    EXPECT_EQ(live_list(subscription_address(id(0))), std::vector<std::string>{"dup"});
}

TEST_F(LiveDispatchTest, ABaselineTxidIsListedButNeverHandedOver) {
    live_baseline_insert({"old"});
    process_live_tx(id(0), json{{"id", "old"}});
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(live_list(subscription_address(id(0))), std::vector<std::string>{"old"});
}

TEST_F(LiveDispatchTest, AFailedOrThrowingConsumerReleasesTheClaim) {
    consumer_result = false;
    process_live_tx(id(1), json{{"id", "again"}});
    // A successful claim takes the txid, so the check itself must release it before the deliveries
    // below.
    EXPECT_TRUE(live_tx_claim("again")) << "a failed consumer must give the txid back";
    live_tx_release("again");

    consumer_result = true;
    throw_next = true;
    // This delivery throws inside the consumer, and the exception must not leave
    // `process_live_tx`. The next one succeeds and keeps the claim, and the third is dropped as a
    // duplicate. With the failed delivery above, four deliveries make three calls.
    process_live_tx(id(1), json{{"id", "again"}});
    process_live_tx(id(1), json{{"id", "again"}});
    process_live_tx(id(1), json{{"id", "again"}});
    EXPECT_EQ(calls,
              (std::vector<std::string>{"message 1 again", "message 1 again", "message 1 again"}));
    EXPECT_FALSE(live_tx_claim("again")) << "a successful consumer keeps the claim";
}

TEST_F(LiveDispatchTest, OtherSubscriptionsOnlyOfferAPublishedKey) {
    const json record = {{"protocol", "ZPT-Parlo"}, {"enc_pub", "02abc"}, {"text", "hi"}};
    process_live_tx(id(4), json{{"id", "k1"}, {"transaction", raw_tx_with_record(record)}});
    process_live_tx("", json{{"id", "k2"}, {"transaction", raw_tx_with_record(record)}});
    // An id that matches no subscription, with no transaction to take a key from.
    process_live_tx("unknown", json{{"id", "k3"}});  // no record: nothing at all
    EXPECT_EQ(calls, (std::vector<std::string>{"capture 02abc", "capture 02abc"}));
    EXPECT_TRUE(live_tx_claim("k1")) << "nothing is claimed for other subscriptions";
}

TEST_F(LiveDispatchTest, UndecodableOrTxidLessPublicationsAreIgnored) {
    // Sent to a subscription that has a consumer, so an empty `calls` can only come from the data.
    // The last three decode to objects but yield no usable txid: empty, not a string, or absent.
    const json cases[] = {nullptr,
                          "",
                          json::array(),
                          "%%%",
                          json{{"id", ""}},
                          json{{"id", 5}},
                          json{{"transaction", "00"}}};
    for (const json& data : cases)
        process_live_tx(id(0), data);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(live_list(subscription_address(id(0))).empty());
}

TEST_F(LiveDispatchTest, ATxidMemberServesWhenTheIdIsNoText) {
    // A "txid" member is used when "id" is not a string, and under an empty
    // "id" by a publication that carries its outputs.
    process_live_tx(id(0), json{{"id", 7}, {"txid", "fromtxid"}});
    // A non-empty text "id" wins over "txid".
    process_live_tx(id(0), json{{"id", "fromid"}, {"txid", "unused"}});
    process_live_tx(id(0), json{{"id", ""}, {"txid", "own"}, {"vout", json::array()}});
    // Same as the line before but without "vout", so it is ignored; the list below has no fourth
    // call.
    process_live_tx(id(0), json{{"id", ""}, {"txid", "unnamed"}});
    EXPECT_EQ(calls, (std::vector<std::string>{"message 0 fromtxid", "message 0 fromid",
                                               "message 0 own"}));
}

}  // namespace
}  // namespace vn
