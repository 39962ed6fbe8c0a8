// Paymail receiver notification: which destinations are kept and matched,
// and one delivery end to end, whose signature the fake receiver checks
// with @bsv/sdk. The https rule stays on: the resolver and transport hooks
// stand in for DNS and TLS, and the transport forwards to the fake.
#include "node/paymail/paymail_notify.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>

#include "node/paymail/receiver_post.h"
#include "node/wallet/coin_clock.h"
#include "node/wallet/hd_keys.h"
#include "node/wallet/keys.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/tx_serialize.h"
#include "node/wallet/tx_test_support.h"
#include "node/wallet/wallet_bytes.h"
#include "node/wallet/wallet_http.h"
#include "node/wallet/wallet_state.h"
#include "support/fakenet_process.h"

namespace vn {
namespace {

using nlohmann::json;
// Checks how stored paymail destinations are matched to the outputs of a payment and how the
// matches are posted to their receivers. remember_paymail_dest files a reference and receive URL
// under an address, and take_paymail_targets hands out and removes the entries that fit.
// notify_paymail_receivers ties the two together for a wallet with an identity key. The store, the
// coin clock and the receiver hooks are process-wide, so the fixtures set them up before a test
// and clear them after it.
constexpr std::int64_t kSecond = 1'000'000'000LL;
// A well-known BIP39 test phrase whose last word carries a valid checksum, so wallet keys can be
// derived from it.
constexpr char kWords[] =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

// A bad address is reported without stopping the test, since EXPECT lets the helper go on and
// return its output.
TxOut pay(const std::string& address, std::int64_t sats) {
    Hash160 hash{};
    EXPECT_TRUE(address_to_hash160(address, hash)) << address;
    return {sats, p2pkh_script(hash)};
}

class PaymailDestCache : public ::testing::Test {
  protected:
    // The coin clock counts nanoseconds, so this start is 5000 s. Time moves when a test sets the
    // clock, which makes the ages below exact.
    std::int64_t now_ = 5000 * kSecond;
    test::TestKey a_ = test::test_key("dest a");
    test::TestKey b_ = test::test_key("dest b");

    void SetUp() override {
        vn::testing::clear_paymail_dests_for_tests();
        vn::testing::set_coin_clock_for_tests(now_);
    }
    void TearDown() override {
        vn::testing::clear_paymail_dests_for_tests();
        vn::testing::clear_coin_clock_for_tests();
    }
    static std::vector<std::string> refs(const std::vector<PaymailNotifyTarget>& targets) {
        std::vector<std::string> out;
        for (const auto& t : targets)
            out.push_back(t.reference);
        return out;
    }
};

TEST_F(PaymailDestCache, IncompleteDestinationsAreNeverStored) {
    // Each row lacks one part: the URL, the reference or the amount. The call after the loop lacks
    // the address.
    const std::vector<std::tuple<std::string, std::string, std::int64_t>> cases = {
        {"", "ref", 500}, {"https://r.example/x", "", 500}, {"https://r.example/x", "ref", 0}};
    for (const auto& [url, ref, sats] : cases)
        remember_paymail_dest(a_.address, url, ref, "me@x", sats);
    remember_paymail_dest("", "https://r.example/x", "ref", "me@x", 500);
    // The zero output is there to expose a stored entry with amount 0, which an output of 500
    // would not match.
    EXPECT_TRUE(take_paymail_targets({pay(a_.address, 500), pay(a_.address, 0)}).empty());
}

TEST_F(PaymailDestCache, MatchesExactAmountsOnPlainP2pkhInOutputOrderOnce) {
    remember_paymail_dest(a_.address, "https://r.example/a", "early", "me@x", 700);
    remember_paymail_dest(a_.address, "https://r.example/a", "ref-a", "me@x", 900);  // replaces
    remember_paymail_dest(b_.address, "https://r.example/b", "ref-b", "", 1200);

    // Same address and amount as the stored entry, so the script alone can make it fail.
    TxOut a_with_extra = pay(a_.address, 900);
    a_with_extra.script.push_back(0x75);  // OP_DROP: no longer the plain form
    // 901 misses the stored 900 by one satoshi. Failed matches must leave the entry in place,
    // because the next call still finds it.
    EXPECT_TRUE(take_paymail_targets({pay(a_.address, 901), a_with_extra}).empty());

    // a was stored before b, but the outputs name b first, and the result follows the outputs.
    const auto targets = take_paymail_targets({pay(b_.address, 1200), pay(a_.address, 900)});
    EXPECT_EQ(refs(targets), (std::vector<std::string>{"ref-b", "ref-a"}));
    EXPECT_EQ(targets[0].receive_url, "https://r.example/b");
    EXPECT_EQ(targets[1].sender, "me@x");
    // The same outputs match nothing the second time, so one payment cannot notify a receiver
    // twice.
    EXPECT_TRUE(take_paymail_targets({pay(b_.address, 1200), pay(a_.address, 900)}).empty());
}

TEST_F(PaymailDestCache, ExpiryAndTheSizeLimitApplyAtTheNextStore) {
    remember_paymail_dest(a_.address, "https://r.example/a", "old", "", 900);
    // The entry for a is exactly 900 s old when b is stored, which is the last age that is kept.
    vn::testing::set_coin_clock_for_tests(now_ + 900 * kSecond);
    remember_paymail_dest(b_.address, "https://r.example/b", "b", "", 100);
    EXPECT_EQ(refs(take_paymail_targets({pay(a_.address, 900)})), std::vector<std::string>{"old"})
        << "900 s is not older than 900 s";

    // The take above removed the entry, so it is stored again, now stamped at 900 s after the
    // start. The store at 1801 s finds it 901 s old and drops it.
    remember_paymail_dest(a_.address, "https://r.example/a", "old", "", 900);
    vn::testing::set_coin_clock_for_tests(now_ + 1801 * kSecond);
    remember_paymail_dest(b_.address, "https://r.example/b", "b", "", 100);
    EXPECT_TRUE(take_paymail_targets({pay(a_.address, 900)}).empty());

    // Removes b, so the count below starts from zero.
    vn::testing::clear_paymail_dests_for_tests();
    std::vector<TxOut> first_33;
    // The clock stands still during the loop, so what disappears afterwards is due to the number
    // of entries and not to their age.
    for (int i = 0; i < 33; ++i) {
        const test::TestKey k = test::test_key("filler " + std::to_string(i));
        remember_paymail_dest(k.address, "https://r.example/f",
                              std::string("f").append(std::to_string(i)), "", 10);
        first_33.push_back(pay(k.address, 10));
    }
    remember_paymail_dest(a_.address, "https://r.example/a", "new", "", 900);
    // Even the filler stored just before the new entry is gone. The 34th store empties the whole
    // store instead of dropping the oldest entry, and then keeps its own.
    EXPECT_TRUE(take_paymail_targets(first_33).empty());
    EXPECT_EQ(refs(take_paymail_targets({pay(a_.address, 900)})), std::vector<std::string>{"new"});
}

TEST_F(PaymailDestCache, BodyIsCompactSortedJson) {
    // The texts after the empty first member are the transaction hex, the public key and the
    // signature, as the expected body shows.
    PaymailNotifyJob job{{}, "0100", "02ab", "c2ln"};
    // Keys come in alphabetical order without spaces at both levels. The receive URL is where the
    // body goes and is not part of it.
    EXPECT_EQ(paymail_notify_body(job, {"https://r.example/a", "ref-1", "me@fakenet.test"}),
              R"({"hex":"0100","metadata":{"note":"payment","pubkey":"02ab","sender":)"
              R"("me@fakenet.test","signature":"c2ln"},"reference":"ref-1"})");
}

// A delivery end to end: the fake receiver records it and verifies the
// signature over the txid against the identity key.
class PaymailNotifyDelivery : public ::testing::Test {
  protected:
    // One fake process serves the whole suite. SetUp resets its state, so deliveries of one test
    // are not counted in the next.
    static void SetUpTestSuite() { fake_ = std::make_unique<test::FakenetProcess>(); }
    static void TearDownTestSuite() { fake_.reset(); }

    std::promise<void> delivered_;
    // Guards posted_urls_, which the transport hook fills while a delivery runs and the test body
    // reads.
    std::mutex posts_lock_;
    std::vector<std::string> posted_urls_;

    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works against a
        // fake that did not start.
        ASSERT_TRUE(fake_->ok()) << fake_->error();
        fake_->reset("all");
        ASSERT_TRUE(fake_->apply_settings());
        vn::testing::clear_paymail_dests_for_tests();
        // Answers with a fixed public IPv4 address for any host, so the invented name pay.example
        // needs no DNS request.
        vn::testing::set_receiver_resolver_for_tests(
            [](const std::string&) { return std::vector<std::string>{"93.184.216.34"}; });
        // The checked https request is replaced by a plain POST to the fake.
        vn::testing::set_receiver_transport_for_tests(
            [this](const std::string& url, const std::string& body, const std::string&) {
                const std::string name = url.substr(url.rfind('/') + 1);
                std::string reply, error;
                bool ok = http_post_json(fake_->base() + "/paymail/receive/" + name, body, reply,
                                         error, 10, 1);
                // Taken after the post has returned, so the lock is not held during the request
                // and a counted URL has already been tried at the fake.
                std::lock_guard<std::mutex> hold(posts_lock_);
                posted_urls_.push_back(url);
                // The equality makes this run once. A second set_value on the same promise would
                // throw.
                if (posted_urls_.size() == 2)
                    delivered_.set_value();
                return ok;
            });
    }
    void TearDown() override {
        vn::testing::set_receiver_resolver_for_tests(nullptr);
        // The transport hook captures this fixture, so it has to be removed before the fixture is
        // destroyed.
        vn::testing::set_receiver_transport_for_tests(nullptr);
        vn::testing::clear_paymail_dests_for_tests();
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        clear_loaded_wallet(trel_wallet());
    }

    // With hd the keys are derived from the phrase, identity key included. Otherwise just the
    // current key, its public key and address are filled in, and no identity key is set.
    static void load_words(bool hd) {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        TrelWallet& w = trel_wallet();
        clear_loaded_wallet(w);
        if (hd) {
            w.hd = true;
            w.mnemonic.assign(kWords);
            ASSERT_TRUE(refresh_wallet_keys());
        } else {
            const test::TestKey k = test::test_key("legacy wallet");
            w.current_priv.assign(k.priv.view());
            w.current_pub = k.pub;
            w.current_address = k.address;
        }
    }

    static inline std::unique_ptr<test::FakenetProcess> fake_;
};

TEST_F(PaymailNotifyDelivery, TwoDestinationsOneThreadTwoSignedPostsInOutputOrder) {
    load_words(true);
    const test::TestKey a = test::test_key("receiver a"), b = test::test_key("receiver b");
    remember_paymail_dest(a.address, "https://pay.example/receive/alice", "ref-a",
                          "me@fakenet.test", 1500);
    remember_paymail_dest(b.address, "https://pay.example/receive/bob", "ref-b", "me@fakenet.test",
                          2500);

    // The input is a made-up outpoint. The transaction is serialized and hashed here but not
    // broadcast.
    std::vector<SpendCoin> inputs(1);
    inputs[0].txid = std::string(64, 'a');
    const std::vector<TxOut> outputs{pay(b.address, 2500), pay(a.address, 1500)};
    const Bytes raw = serialize_tx(inputs, outputs, false);
    // Computed from the same bytes that are passed on as hex, so the txid reported by the fake can
    // be compared with it.
    const std::string txid = txid_of_raw_tx(raw);
    notify_paymail_receivers(to_hex(raw), txid, outputs);
    // Waits for the second post to finish before the fake is asked. Without this the list of
    // deliveries could still be short.
    ASSERT_EQ(delivered_.get_future().wait_for(std::chrono::seconds(30)),
              std::future_status::ready);

    json got = fake_->control_get("/paymail/received");
    ASSERT_TRUE(got.is_object()) << got.dump();
    std::string identity_pub;
    {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        identity_pub = trel_wallet().identity_pub;
    }
    const auto& d = got["deliveries"];
    // Fatal on purpose, because the loop below indexes two deliveries.
    ASSERT_EQ(d.size(), 2u) << got.dump();
    // The order of the outputs, bob before alice, and not the order in which the destinations were
    // stored.
    const char* names[] = {"bob", "alice"};
    const char* references[] = {"ref-b", "ref-a"};
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(d[i]["name"], names[i]);
        EXPECT_EQ(d[i]["reference"], references[i]);
        EXPECT_EQ(d[i]["txid"], txid);
        EXPECT_EQ(d[i]["note"], "payment");
        EXPECT_EQ(d[i]["sender"], "me@fakenet.test");
        EXPECT_EQ(d[i]["pubkey"], identity_pub);
        EXPECT_TRUE(d[i]["signatureValid"].get<bool>()) << d[i].dump();
    }
}

TEST_F(PaymailNotifyDelivery, ASingleKeyWalletNotifiesNobodyAndKeepsTheEntry) {
    load_words(false);
    const test::TestKey a = test::test_key("receiver a");
    remember_paymail_dest(a.address, "https://pay.example/receive/alice", "ref-a", "", 1500);
    const std::vector<TxOut> outputs{pay(a.address, 1500)};
    // The wallet has no identity key to sign with, so this call must return before it takes the
    // matching entry.
    notify_paymail_receivers("0100000000", std::string(64, 'b'), outputs);
    notify_paymail_receivers("", std::string(64, 'b'), outputs);
    // One target left shows that neither call used up the entry. Had one of them taken it first,
    // the size would be 0.
    EXPECT_EQ(take_paymail_targets(outputs).size(), 1u);
    std::lock_guard<std::mutex> hold(posts_lock_);
    EXPECT_TRUE(posted_urls_.empty());
}

}  // namespace
}  // namespace vn
