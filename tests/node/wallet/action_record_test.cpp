// Paid action records end to end through the payment gate: each record the
// pending slots select is built as the exact sorted compact JSON, carries a
// signature that verifies, and is paid to the fee destination; plus the
// gate's refusals and the one-use approval.
#include "node/wallet/action_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "node/channels/channel_state.h"
#include "node/channels/governance_record.h"
#include "node/channels/governance_wallet.h"
#include "node/channels/presence_posts.h"
#include "node/channels/record_source.h"
#include "node/core/program_state.h"
#include "node/core/settings.h"
#include "node/core/tagged_output.h"
#include "node/messaging/pending_chat.h"
#include "node/messaging/pki_lookup.h"
#include "node/messaging/record_signing.h"
#include "node/messaging/record_verify.h"
#include "node/messaging/sealed_fields.h"
#include "node/wallet/payment_gate.h"
#include "node/wallet/pending_record.h"
#include "support/identity_signer.h"
#include "support/test_files.h"

namespace vn {
namespace {

using nlohmann::json;

// Alice's private key for these tests. The fixture puts the matching public key in the PKI cache
// under "alice", which ties the signatures made here to her handle.
const std::string kIdentity(64, 'd');
const std::string kLongcode = "15hETetDmcXm1mM4sEf7U2KXC9hDHFMSzz";
// The clock is fixed so that record times can be compared exactly. Some expected texts below spell
// the same number out as 1700000000.
constexpr std::int64_t kNow = 1700000000;

std::string pub_of(const std::string& priv) {
    return test::pubkey_of(priv);
}

RecordSigner alice_signer() {
    return test::identity_signer("alice", kIdentity, kLongcode);
}

// One call of the send hook: where the money went, how much, and the record text that went with
// it, empty when the payment carried no record.
struct Payment {
    std::string address;
    std::int64_t sats = 0;
    std::string data;
};

// Settings, hooks, modes and pending slots are global to the process, so the fixture sets each to
// a known value before a test and puts it back afterwards. Tests in this fixture therefore start
// with idle slots, Auto Pay on and no approval.
class ActionRecordTest : public ::testing::Test {
  protected:
    // env_ is built from the path of dir_, so dir_ has to be declared first. LOCALAPPDATA already
    // points to the temporary directory when the body starts to touch settings and state.
    ActionRecordTest() : env_("LOCALAPPDATA", dir_.path().c_str()) {
        ::vn::testing::reset_settings_for_tests();
        ::vn::testing::reset_governance_clock_for_tests();
        ::vn::testing::clear_pki_cache_for_tests();
        ::vn::testing::put_pki_cache_for_tests("alice", pub_of(kIdentity));
        ::vn::testing::force_console_for_tests(1);
        set_autopay_mode(kModeOn);
        set_one_use_approval(kModeOff);
        pending_chat() = PendingChat{};
        pending_channel_record() = PendingChannelRecord{};
        ::vn::testing::set_payment_gate_hooks_for_tests({
            .wallet_connected = [] { return true; },
            .enforce_pending_ban = [] { return false; },
            .spendable_balance = [this] { return balance_; },
            .compose_and_pay = {},
        });
        // The gate's compose_and_pay hook was left empty, so a gate payment runs on into the real
        // builder. The hooks installed here then catch what the builder asks for: signing, address
        // lookup and sending.
        use_record_hooks([] { return std::string("general"); });
    }
    // Several hooks capture this fixture by pointer. They have to be removed before it goes away,
    // or a later payment would write into a destroyed paid_.
    ~ActionRecordTest() override {
        ::vn::testing::reset_action_record_hooks_for_tests();
        ::vn::testing::reset_payment_gate_hooks_for_tests();
        ::vn::testing::reset_governance_clock_for_tests();
        ::vn::testing::force_console_for_tests(-1);
        ::vn::testing::clear_pki_cache_for_tests();
        set_autopay_mode(kModeOff);
        set_one_use_approval(kModeOff);
        pending_chat() = PendingChat{};
        pending_channel_record() = PendingChannelRecord{};
    }

    // The builder's hooks, recording payments; `channel` stands for the
    // current channel (empty: the real channel state).
    void use_record_hooks(std::function<std::string()> channel) {
        ::vn::testing::set_action_record_hooks_for_tests({
            .wallet_connected = [] { return true; },
            .own_alias = [] { return std::string("alice"); },
            .current_channel = std::move(channel),
            .now = [] { return kNow; },
            .sign =
                [](json& record, std::string& error) {
                    // This makes a real signature with alice's key, which is why the tests can
                    // pass the finished record to verify_signed_record.
                    return sign_record_with(record, alice_signer(), error);
                },
            .pack_dm =
                [](const std::string& text, const std::string&, const std::string&, json& record,
                   std::string&) {
                    // The text is written readably into wrap_to, so a whisper of "psst" can be
                    // expected as "W[psst]" without unwrapping anything.
                    record["enc_v"] = 2;
                    record["wrap_to"] = "W[" + text + "]";
                    return true;
                },
            .encryption_pub = [] { return std::string("02" + std::string(64, 'e')); },
            .enforce_pending_ban = [] { return false; },
            .resolve_address =
                [this](const std::string& h) {
                    // The handle is noted before the answer is chosen, so failed lookups show up
                    // in resolved_ too. Only "bob" has an address; the empty string for others
                    // means that none was found.
                    resolved_.push_back(h);
                    return h == "bob" ? std::string("1BobAddress") : std::string();
                },
            .send =
                [this](const std::string& address, std::int64_t sats, const std::string& data) {
                    // The payment is noted and then answered with "success: " and a txid. The gate
                    // and compose_and_pay shorten this to "success", while pay_lock_record hands
                    // it on whole.
                    paid_.push_back({address, sats, data});
                    return std::string("success: " + std::string(64, 'a'));
                },
        });
    }

    test::TempDir dir_;
    test::ScopedEnv env_;
    // Spendable sats reported to the gate. The hook reads this field at call time, so a test can
    // change it between payments. The start value is 1000 BSV, enough for the admin claim of 1
    // BSV.
    std::int64_t balance_ = 100000000000;
    // Payments in the order they were sent. Tests that loop over cases clear it before each one,
    // so that index 0 belongs to the current case.
    std::vector<Payment> paid_;
    std::vector<std::string> resolved_;
};

// Replaces {pub}, {sig} and {ts} in an expected text; the signature is taken
// from the record (and checked separately), the rest is known beforehand.
std::string fill(std::string text, const json& record) {
    auto put = [&text](const std::string& mark, const std::string& value) {
        // The search starts from the beginning after each replacement and ends when the mark is
        // gone. A value that contained its own mark would keep this loop running for ever.
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark))
            text.replace(at, mark.size(), value);
    };
    put("{pub}", pub_of(kIdentity));
    put("{pm}", "alice@" + settings().paymail_domain);
    if (record.contains("sig") && record["sig"].is_string())
        put("{sig}", record["sig"].get<std::string>());
    // Lock, admin and ban records take their time from the governance clock, which moves on with
    // each such record, so their ts depends on the cases run before. Copying it from the record
    // keeps the expected texts independent of that order.
    if (record.contains("ts") && record["ts"].is_number_integer())
        put("{ts}", std::to_string(record["ts"].get<std::int64_t>()));
    return text;
}

// at() throws for a kind the settings do not have, so a mistyped kind fails the test rather than
// giving an empty address.
std::string address_of(const char* kind) {
    return settings().protocol_addresses.at(kind).current;
}

// Each case fills a pending slot as a command would and then pays through the gate. The payment
// says nothing about which record is meant: the builder finds that out from the slots.
TEST_F(ActionRecordTest, EachRecordIsBuiltSignedAndPaidToItsDestination) {
    struct Case {
        std::string name;
        std::function<void()> stage;
        std::string destination;
        std::int64_t sats;
        std::string memo;
        std::string data;
        bool sealed;           // names sealed: compared after unsealing
        std::string expected;  // with {pub} {pm} {sig} {ts}
    };
    const std::vector<Case> cases = {
        {"lock",
         [] {
             // Slot modes rest at 1; here 2 selects a lock and 3 an unlock. lock_channel is left
             // empty, so the record names the current channel, "general".
             auto& s = pending_channel_record();
             s.lock_mode = 2;
             s.lock_token = "tok1";
         },
         settings().channel_lock_address, 1000, "Channel Lock", "", false,
         R"({"actor":"alice","channel":"general","handle":"alice","paymail":"{pm}","protocol":"ZPT-Parlo","pubkey":"{pub}","sig":"{sig}","token":"tok1","ts":{ts},"type":"channel_lock"})"},
        {"unlock",
         [] {
             // A channel given in the slot goes before the current one: the record says "lounge"
             // although the user is in "general".
             auto& s = pending_channel_record();
             s.lock_mode = 3;
             s.lock_channel = "lounge";
         },
         settings().channel_lock_address, 1000, "Channel Unlock", "", false,
         R"({"actor":"alice","channel":"lounge","handle":"alice","paymail":"{pm}","protocol":"ZPT-Parlo","pubkey":"{pub}","sig":"{sig}","ts":{ts},"type":"channel_unlock"})"},
        {"admin claim clamped to one",
         [] {
             // The fee of 5 goes out as 1.0, the upper limit. The claim is made for carol, so
             // handle is "carol" while actor and the signing key remain alice's.
             auto& s = pending_channel_record();
             s.admin_mode = 2;
             s.join_fee = 5;
             s.admin_handle = "carol";
         },
         address_of("admin"), 100000000, "Admin Claim", "", false,
         R"({"actor":"alice","channel":"general","handle":"carol","join_fee":1.0,"paymail":"{pm}","protocol":"ZPT-Parlo","pubkey":"{pub}","sig":"{sig}","ts":{ts},"type":"admin_claim"})"},
        {"admin leave", [] { pending_channel_record().admin_mode = 3; }, address_of("admin"), 1000,
         "Admin Leave", "", false,
         R"({"actor":"alice","channel":"general","handle":"alice","paymail":"{pm}","protocol":"ZPT-Parlo","pubkey":"{pub}","sig":"{sig}","ts":{ts},"type":"admin_leave"})"},
        {"ban",
         [] {
             // The status itself becomes the type of the record, so "banned" here gives
             // "type":"banned". The handle is the banned user and the actor is the one who bans.
             auto& s = pending_channel_record();
             s.ban_flag = 2;
             s.ban_handle = "mallory";
             s.ban_status = "banned";
         },
         address_of("ban"), 1000, "Ban", "", false,
         R"({"actor":"alice","channel":"general","handle":"mallory","paymail":"{pm}","protocol":"ZPT-Parlo","pubkey":"{pub}","sig":"{sig}","ts":{ts},"type":"banned"})"},
        {"join keeps one of two @",
         [] {
             // Cleaning takes off a single @, so "@@alice" is written as "@alice". Join and leave
             // records carry the plain clock time, which is why their ts is spelled out in the
             // expected text.
             auto& s = pending_channel_record();
             s.presence_mode = 2;
             s.presence_handle = "@@alice";
         },
         address_of("join"), 1000, "Join", "", false,
         R"({"actor":"alice","channel":"general","enc_pub":"02eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee","handle":"@alice","paymail":"{pm}","protocol":"ZPT-Parlo","pubkey":"{pub}","sig":"{sig}","ts":1700000000,"type":"channel_join"})"},
        {"leave",
         [] {
             auto& s = pending_channel_record();
             s.presence_mode = 3;
             s.presence_channel = "lounge";
         },
         address_of("leave"), 1000, "Leave", "", false,
         R"({"actor":"alice","channel":"lounge","enc_pub":"02eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee","handle":"alice","paymail":"{pm}","protocol":"ZPT-Parlo","pubkey":"{pub}","sig":"{sig}","ts":1700000000,"type":"channel_leave"})"},
        {"profile save game record", [] { pending_channel_record().profile_save = 2; },
         settings().addresses.at("fee"), 1000, "Profile Save", "abc123", false,
         R"({"handle":"alice","hmac":"abc123","note":"The Hollow Lantern","protocol":"Zeqo"})"},
        {"no slot: no record", [] {}, "1PaidDirectly", 1000, "Join Fee", "", false, ""},
        {"whisper",
         [] {
             // The whisper's channel goes out as location and its recipient as to_handle. The text
             // appears only inside wrap_to. Names are sealed in the sent bytes, so the expected
             // text shows them as they read after unsealing.
             auto& c = pending_chat();
             c.chat_pending = 2;
             c.whisper = 2;
             c.text = "psst";
             c.channel = "general";
             c.recipient = "bob";
             c.notice = "admin";
         },
         address_of("dm"), 1000, "Parlo Message", "", true,
         R"({"actor":"alice","enc_v":2,"handle":"alice","location":"general","notice":"admin","paymail":"{pm}","protocol":"ZPT-Parlo","pubkey":"{pub}","sig":"{sig}","to_handle":"bob","ts":1700000000,"type":"whisper","who_v":1,"wrap_to":"W[psst]"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paid_.clear();
        c.stage();
        test::CapturedStdout out(true);
        ASSERT_EQ(payment_gate(c.destination, c.sats, c.memo, c.data), "success");
        // An assertion that stops the test, because the lines below index paid_[0].
        ASSERT_EQ(paid_.size(), 1u);
        EXPECT_EQ(paid_[0].address, c.destination);
        EXPECT_EQ(paid_[0].sats, c.sats);
        // With no slot selected the money still goes out, but with empty data, so there is no
        // record to parse or verify.
        if (c.expected.empty()) {
            EXPECT_EQ(paid_[0].data, "");
            continue;
        }
        json record = json::parse(paid_[0].data);
        // A json object keeps its keys sorted and dump() adds no spaces. Getting the same bytes
        // back after parsing therefore proves that the sent text was already sorted and compact.
        EXPECT_EQ(record.dump(), paid_[0].data);  // compact and sorted as sent
        if (c.sealed) {
            // The handle must not be readable in what was sent. Unsealing then puts the plain
            // names back into the same record, and both the comparison and the signature check
            // below use that form.
            EXPECT_NE(record["handle"], "alice");
            ASSERT_TRUE(unseal_record_names(record));
        }
        EXPECT_EQ(record.dump(), fill(c.expected, record));
        // The profile save record carries no signature, so there is nothing to verify for it.
        if (record.contains("sig")) {
            EXPECT_TRUE(verify_signed_record(record)) << record.dump();
        }
    }
    // Every selecting slot was reset by its use.
    const PendingChannelRecord& s = pending_channel_record();
    // Five modes that each rest at 1 add up to 5. A single slot left at 2 would make the sum 6 and
    // could attach its record to a later, unrelated payment.
    EXPECT_EQ(s.lock_mode + s.admin_mode + s.ban_flag + s.presence_mode + s.profile_save, 5);
    EXPECT_EQ(pending_chat().chat_pending, 1);
}

// Governance records of one second would be ordered by txid: a fee change made
// in the second of its claim could count before the claim. Each record this
// node writes takes a time after every governance record it has seen or
// written, within a bounded lead over the clock.
TEST_F(ActionRecordTest, GovernanceRecordsOfOneSecondFollowEachOther) {
    // Stages one record, pays it and returns its ts. The result is 0 when there was not exactly
    // one payment or the record has no ts, which cannot be mistaken for a time near kNow.
    auto post = [this](const std::function<void()>& stage, const std::string& destination) {
        paid_.clear();
        stage();
        test::CapturedStdout out(true);
        EXPECT_EQ(payment_gate(destination, 1000, "Governance", ""), "success");
        return paid_.size() == 1u ? json::parse(paid_[0].data).value("ts", std::int64_t{0})
                                  : std::int64_t{0};
    };
    auto claim = [] {
        auto& s = pending_channel_record();
        s.admin_mode = 2;
        s.join_fee = 0.0002;
    };
    auto ban = [] {
        auto& s = pending_channel_record();
        s.ban_flag = 2;
        s.ban_handle = "mallory";
        s.ban_status = "banned";
    };
    auto lock = [] {
        auto& s = pending_channel_record();
        s.lock_mode = 2;
        s.lock_token = "tok1";
    };
    const std::int64_t first = post(claim, address_of("admin"));
    // The fixture has reset the governance clock, so no earlier record pushes the first one and it
    // gets the plain time.
    EXPECT_EQ(first, kNow);
    EXPECT_EQ(post(claim, address_of("admin")), kNow + 1);
    // Claims, bans and locks share one clock: after claims at kNow and kNow + 1, the ban takes
    // kNow + 2 and the lock kNow + 3, although the wall clock stands still.
    EXPECT_EQ(post(ban, address_of("ban")), kNow + 2);
    EXPECT_EQ(post(lock, settings().channel_lock_address), kNow + 3);

    // A peer's record accepted by a scan (a hand-over at kNow + 10) is followed too.
    ::vn::testing::set_record_source_for_tests({.now = [] { return kNow; }});
    const json unconfirmed = {{"txid", std::string(64, 'c')}};
    ChainPos pos;
    ASSERT_TRUE(place_record(kNow + 10, unconfirmed, pos));
    // The node's own last record was at kNow + 3, but the later of own and seen records counts, so
    // the next time follows the peer's kNow + 10.
    EXPECT_EQ(post(claim, address_of("admin")), kNow + 11);
    // A record far ahead (still inside the readers' window) does not push ours
    // beyond the bounded lead, where readers could refuse it.
    ASSERT_TRUE(place_record(kNow + 500, unconfirmed, pos));
    // Following the peer's record would give kNow + 500 + 1. The lead over the clock is capped, so
    // the cap decides the time here.
    EXPECT_EQ(post(claim, address_of("admin")), kNow + kGovernanceClockLead);
    ::vn::testing::reset_record_source_for_tests();
}

TEST_F(ActionRecordTest, ChannelMessagesAreSealedAndThreadRepliesNeedARoot) {
    struct Case {
        int thread;
        std::string root;
        // A reply needs both thread mode 2 and a root. With the mode but no root the post goes out
        // as a plain message, not as a reply that belongs to no thread.
        std::string type;
    } cases[] = {{2, "ab12", "thread_reply"}, {2, "", "message"}, {1, "", "message"}};
    for (const Case& c : cases) {
        paid_.clear();
        PendingChat& chat = pending_chat();
        chat.chat_pending = 2;
        chat.thread = c.thread;
        chat.thread_root = c.root;
        // 250 bytes is the longest text accepted; the next test shows 251 being refused.
        chat.text = std::string(250, 'x');
        chat.channel = "general";
        test::CapturedStdout out(true);
        ASSERT_EQ(payment_gate(address_of("parlo"), 1000, "Parlo Message", ""), "success");
        ASSERT_EQ(paid_.size(), 1u);
        // rfind with position 0 looks at the start only, so this is a prefix test: actor must be
        // the first key.
        EXPECT_EQ(paid_[0].data.rfind(R"({"actor":)", 0), 0u) << paid_[0].data;
        // The searched text is 11 characters long, so finding it at size - 11 means that it closes
        // the record.
        EXPECT_EQ(paid_[0].data.find(R"(,"who_v":1})"), paid_[0].data.size() - 11);
        json record = json::parse(paid_[0].data);
        ASSERT_TRUE(unseal_record_names(record));
        EXPECT_TRUE(verify_signed_record(record)) << record.dump();
        EXPECT_EQ(record["type"], c.type);
        // A plain message may have no root at all. value() then returns "", which matches the
        // empty root of the case.
        EXPECT_EQ(record.value("root", ""), c.root);
        EXPECT_EQ(record["enc_v"], 3);
        EXPECT_EQ(record["location"], "general");
        std::string text;
        // The text is sealed in pmessage1, and unsealing must give back all 250 bytes with nothing
        // cut off.
        ASSERT_TRUE(unseal_text(record["pmessage1"].get<std::string>(), text));
        EXPECT_EQ(text, std::string(250, 'x'));
        // The root is cleared along with the slot, so the next post does not become a reply in the
        // old thread by accident.
        EXPECT_EQ(pending_chat().thread_root, "");
    }
}

TEST_F(ActionRecordTest, BuildFailuresPayNothing) {
    struct Case {
        std::string name;
        std::function<void()> stage;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"251 bytes",
         [] {
             pending_chat().chat_pending = 2;
             pending_chat().text = std::string(251, 'x');
         },
         "error: message length invalid"},
        {"lock without token", [] { pending_channel_record().lock_mode = 2; },
         "error: missing wrapped token id"},
        {"ban without handle", [] { pending_channel_record().ban_flag = 2; },
         "error: missing handle or channel for ban"},
        {"odd ban status",
         [] {
             // The handle is filled in so that the build gets past the check for a missing handle
             // and reaches the status. "banned" and "unbanned" are the values that pass elsewhere
             // in these tests.
             pending_channel_record().ban_flag = 2;
             pending_channel_record().ban_handle = "m";
             pending_channel_record().ban_status = "kicked";
         },
         "error: invalid ban status"},
        {"unknown paymail", [] {}, "error: no payment address for that paymail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paid_.clear();
        c.stage();
        // compose_and_pay is called directly, without the gate's own checks. The paymail has no
        // address in any of the cases, yet the first four report their build error: a record that
        // cannot be built is reported ahead of a destination that cannot be found.
        EXPECT_EQ(compose_and_pay("nobody@example.com", 0.00001, ""), c.error);
        EXPECT_TRUE(paid_.empty());
        // The slots are reset on failure too. Otherwise the record that was refused would be
        // picked up by the next payment, whatever that one was for.
        EXPECT_EQ(pending_channel_record().lock_mode, 1);
        EXPECT_EQ(pending_chat().chat_pending, 1);
    }
}

// With the HD wallet connected a lock or unlock record is signed and paid
// straight to the lock address, whatever the gate would say of the balance:
// the same bytes the gate's path writes, and the pending slots stay as they
// were. A record that cannot be signed pays nothing.
TEST_F(ActionRecordTest, ALockRecordIsPaidStraightToTheLockAddress) {
    // Either an empty balance or Auto Pay off would make the gate refuse, so a payment that still
    // goes out shows that this path does not pass through the gate.
    balance_ = 0;
    set_autopay_mode(kModeOff);
    const struct {
        const char* name;
        bool lock;
        std::string expected;
    } cases[] = {
        {"lock", true,
         R"({"actor":"alice","channel":"lounge","handle":"alice","paymail":"{pm}","protocol":"ZPT-Parlo","pubkey":"{pub}","sig":"{sig}","token":"tok1","ts":{ts},"type":"channel_lock"})"},
        {"unlock", false,
         R"({"actor":"alice","channel":"lounge","handle":"alice","paymail":"{pm}","protocol":"ZPT-Parlo","pubkey":"{pub}","sig":"{sig}","ts":{ts},"type":"channel_unlock"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        paid_.clear();
        // Starts with leftover text to show that a successful call clears it.
        std::string sign_error = "stale";
        // The token is passed for the unlock as well, but the expected unlock record has none: it
        // is written for a lock only.
        EXPECT_EQ(pay_lock_record("lounge", c.lock, "tok1", sign_error),
                  "success: " + std::string(64, 'a'));
        EXPECT_EQ(sign_error, "");
        ASSERT_EQ(paid_.size(), 1u);
        EXPECT_EQ(paid_[0].address, settings().channel_lock_address);
        // The caller gives no amount; pay_lock_record itself pays 1000 sats.
        EXPECT_EQ(paid_[0].sats, 1000);
        const json record = json::parse(paid_[0].data);
        EXPECT_EQ(record.dump(), fill(c.expected, record));
        EXPECT_TRUE(verify_signed_record(record)) << record.dump();
        // The record is built from the arguments, so the pending lock slot is still idle and names
        // no channel. A lock staged there by a command would not be disturbed.
        EXPECT_EQ(pending_channel_record().lock_mode, 1);
        EXPECT_EQ(pending_channel_record().lock_channel, "");
    }

    // Signing fails once without a reason and once with one. The empty reason is replaced by a
    // general sentence, so the user does not see a bare "error: ".
    for (const std::string said : {"", "no identity key"}) {
        SCOPED_TRACE(said);
        paid_.clear();
        ::vn::testing::set_action_record_hooks_for_tests({
            .own_alias = [] { return std::string("alice"); },
            .sign =
                [said](json&, std::string& error) {
                    error = said;
                    return false;
                },
            .send =
                [this](const std::string& address, std::int64_t sats, const std::string& data) {
                    // The send hook would note a payment and report success, so an empty paid_
                    // below proves that sending was not even tried.
                    paid_.push_back({address, sats, data});
                    return std::string("success: " + std::string(64, 'a'));
                },
        });
        std::string sign_error;
        const std::string answer = pay_lock_record("lounge", true, "tok1", sign_error);
        const std::string shown = said.empty() ? "Could not sign the lock." : said;
        // The same reason comes back twice: bare in sign_error and behind "error: " in the answer.
        EXPECT_EQ(sign_error, shown);
        EXPECT_EQ(answer, "error: " + shown);
        EXPECT_TRUE(paid_.empty());
    }
}

// A lock record that readers would ignore is refused before it is signed or
// paid: no handle, no channel, or a lock without its token.
TEST_F(ActionRecordTest, AnIncompleteLockRecordIsNeitherSignedNorPaid) {
    const struct {
        const char* name;
        std::string alias, channel, token;
        bool lock;
        std::string answer;
    } cases[] = {
        {"no handle", "", "lounge", "tok1", true, "error: missing handle for channel lock"},
        {"no channel", "alice", "", "tok1", false, "error: channel has no name"},
        {"lock without token", "alice", "lounge", "", true, "error: missing wrapped token id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        paid_.clear();
        // The sign hook counts its calls and succeeds. A count of zero therefore means that the
        // record was refused before signing, and not that signing failed.
        int signed_records = 0;
        ::vn::testing::set_action_record_hooks_for_tests({
            .own_alias = [&c] { return c.alias; },
            .sign =
                [&signed_records](json&, std::string&) {
                    ++signed_records;
                    return true;
                },
            .send =
                [this](const std::string& address, std::int64_t sats, const std::string& data) {
                    paid_.push_back({address, sats, data});
                    return std::string("success: " + std::string(64, 'a'));
                },
        });
        std::string sign_error = "stale";
        EXPECT_EQ(pay_lock_record(c.channel, c.lock, c.token, sign_error), c.answer);
        // sign_error is cleared and stays empty, because signing was not what failed. A caller can
        // tell the two kinds of refusal apart by it, while the answer holds the reason in both.
        EXPECT_EQ(sign_error, "");
        EXPECT_EQ(signed_records, 0);
        EXPECT_TRUE(paid_.empty());
    }
}

// Covers how a destination is read when no slot is selected: handle marks are taken off, and what
// is left is either used as an address directly or looked up as a paymail.
TEST_F(ActionRecordTest, DestinationsAndAmounts) {
    struct Case {
        std::string destination;
        double bsv;
        std::string address;  // paid to; empty when refused
        std::int64_t sats;
        // The name after cleaning, as the lookup received it: "$bob" is asked for as "bob".
        // "@@1Direct" loses both marks and is paid without a lookup, and a lone "@" is looked up
        // unchanged and has no address.
        std::string resolved;  // what was looked up; empty when nothing
    } cases[] = {
        {"$bob", 0.00001, "1BobAddress", 1000, "bob"},
        {"@@1Direct", 0.000003, "1Direct", 300, ""},
        {"@", 0.00001, "", 0, "@"},
    };
    for (const Case& c : cases) {
        paid_.clear();
        resolved_.clear();
        const std::string r = compose_and_pay(c.destination, c.bsv, "");
        EXPECT_EQ(r, c.address.empty() ? "error: no payment address for that paymail" : "success");
        if (!c.address.empty()) {
            ASSERT_EQ(paid_.size(), 1u);
            EXPECT_EQ(paid_[0].address, c.address);
            // The amount comes in as a double in BSV and is paid in whole sats: 0.000003 times
            // 100000000 is 300.
            EXPECT_EQ(paid_[0].sats, c.sats);
        }
        // Comparing the whole list also shows that a name is looked up once and that a direct
        // address causes no lookup.
        EXPECT_EQ(resolved_, c.resolved.empty() ? std::vector<std::string>{}
                                                : std::vector<std::string>{c.resolved});
    }
}

// The cases show the order of the gate's checks: the amount comes before Auto Pay, and the balance
// is compared with the amount last.
TEST_F(ActionRecordTest, GateRefusals) {
    struct Case {
        std::string name;
        bool connected;
        int autopay;
        // Sats the balance hook reports; -1 means that the balance could not be read, which has
        // its own message and is not treated as a lack of funds.
        std::int64_t balance;
        std::int64_t sats;
        std::string result;
    };
    const std::vector<Case> cases = {
        {"no wallet", false, kModeOn, 5000, 1000, "error: Connect Trel."},
        {"auto pay off", true, kModeOff, 5000, 1000, "error: Auto payments must be turned on"},
        {"no amount", true, kModeOn, 5000, 0, "error: amount must be positive."},
        // The amount is refused before Auto Pay is looked at.
        {"no amount, auto pay off", true, kModeOff, 5000, 0, "error: amount must be positive."},
        {"negative amount, auto pay off", true, kModeOff, 5000, -1000,
         "error: amount must be positive."},
        {"no balance", true, kModeOn, -1, 1000, "error: could not retrieve spendable balance."},
        {"one short", true, kModeOn, 999, 1000,
         "error: insufficient funds. Need 1000 sats but only have 999 sats."},
        {"exact", true, kModeOn, 1000, 1000, "success"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        paid_.clear();
        balance_ = c.balance;
        set_autopay_mode(c.autopay);
        ::vn::testing::set_payment_gate_hooks_for_tests({
            .wallet_connected = [&c] { return c.connected; },
            .enforce_pending_ban = [] { return false; },
            .spendable_balance = [this] { return balance_; },
            .compose_and_pay = {},
        });
        test::CapturedStdout out(true);
        EXPECT_EQ(payment_gate("1Dest", c.sats, "Memo", ""), c.result);
        // A refusal must leave paid_ empty. The "exact" case pays 1000 sats from a balance of
        // 1000, so the gate compares the amount alone and asks for nothing on top.
        EXPECT_EQ(paid_.size(), c.result == "success" ? 1u : 0u);
    }
}

TEST_F(ActionRecordTest, ApprovalIsUsedOnceEvenWhenAutoPayRefuses) {
    set_one_use_approval(kModeOn);
    set_autopay_mode(kModeOff);
    // The approval is spent although nothing was paid. If it survived the refusal, it would
    // silently approve whatever payment came next.
    EXPECT_EQ(payment_gate("1Dest", 1000, "Join Fee", ""),
              "error: Auto payments must be turned on");
    EXPECT_EQ(one_use_approval(), kModeOff);

    // With Auto Pay on, an approved payment skips the notice; the next one shows it.
    set_autopay_mode(kModeOn);
    // A small round balance makes the printed line predictable: 5000 sats are 0.00005000 BSV.
    balance_ = 5000;
    set_one_use_approval(kModeOn);
    const std::string balance_line = "Spendable balance: 5000 sats (0.00005000 BSV)\n";
    {
        test::CapturedStdout out(true);
        EXPECT_EQ(payment_gate("1Dest", 1000, "Join Fee", ""), "success");
        // The approved payment prints the balance and nothing else, since the user has already
        // agreed to it.
        EXPECT_EQ(out.text(), balance_line);
    }
    EXPECT_EQ(one_use_approval(), kModeOff);
    {
        test::CapturedStdout out(true);
        EXPECT_EQ(payment_gate("1Dest", 1000, "Profile Save", ""), "success");
        // The approval was used up by the payment before, so this one announces itself and then
        // states what was paid: 1000 sats are 0.00001000 BSV.
        EXPECT_EQ(
            out.text(),
            balance_line + "Auto-payments enabled. Sending payment...\nYou paid 0.00001000 BSV.\n");
    }
}

// The ban hook returns true, which tells the gate that a ban has just been enforced.
// compose_and_pay answers by itself here, so no record is built and only the gate's decision is
// tested.
TEST_F(ActionRecordTest, ChannelPostAfterABanIsRefusedButAWhisperPasses) {
    ::vn::testing::set_payment_gate_hooks_for_tests({
        .wallet_connected = [] { return true; },
        .enforce_pending_ban = [] { return true; },
        .spendable_balance = [this] { return balance_; },
        .compose_and_pay = [](const std::string&, double,
                              const std::string&) { return std::string("success"); },
    });
    pending_chat().chat_pending = 2;
    EXPECT_EQ(payment_gate("1Dest", 1000, "Parlo Message", ""),
              "error: you have been banned from your previous channel.");
    // A whisper goes to one person and not to the channel, so the ban does not hold it back.
    pending_chat().whisper = 2;
    test::CapturedStdout out(true);
    EXPECT_EQ(payment_gate("1Dest", 1000, "Parlo Message", ""), "success");
}

// A ban arrives for the current channel while channel lookup is on; the next
// payment (here for a record about another channel, a ban or unban the admin
// made in that channel, or a chat post) enforces it, which pays a leave
// record from inside that payment. Each payment must carry its own record to
// its own address: the leave record to the leave address, the caller's
// record (when it still goes out) to the caller's, naming the caller's
// channel, never the parking channel the user is in by then.
TEST_F(ActionRecordTest, ALeavePostInsideAPaymentNeverTakesThePaymentsRecord) {
    // caller_type and caller_channel describe the second payment, the one the command asked for.
    // The first payment is the leave record in every case and is checked the same way each time.
    struct Case {
        std::string name;
        std::function<void()> stage;
        std::string destination;
        std::string result;
        std::string caller_type;  // empty: the caller pays nothing
        std::string caller_channel;
        // Channel commands approve their payment, chat posts do not; the
        // gate pays a ban record on its flag (the ban command resets both).
        bool approved;
    };
    // The admin's ban or unban of carol, made in lobby.
    auto ban_in_lobby = [](std::string status) {
        // Returns a stage function that holds its own copy of status, because it runs long after
        // this call has ended.
        return [status] {
            auto& s = pending_channel_record();
            s.ban_flag = 2;
            s.ban_channel = "lobby";
            s.ban_handle = "carol";
            s.ban_status = status;
        };
    };
    const std::vector<Case> cases = {
        {"leave admin of another channel",
         [] {
             // The slot names "dock" while the user is in "lobby". This shows that the leave
             // record for lobby neither uses up nor alters what the caller staged.
             auto& s = pending_channel_record();
             s.admin_mode = 3;
             s.admin_channel = "dock";
         },
         address_of("admin"), "success", "admin_leave", "dock", true},
        {"assign admin of another channel",
         [] {
             auto& s = pending_channel_record();
             s.admin_mode = 2;
             s.admin_channel = "dock";
             s.admin_handle = "bob";
         },
         address_of("admin"), "success", "admin_claim", "dock", true},
        {"ban in the banned channel", ban_in_lobby("banned"), address_of("ban"), "success",
         "banned", "lobby", false},
        {"unban in the banned channel", ban_in_lobby("unbanned"), address_of("ban"), "success",
         "unbanned", "lobby", false},
        {"a chat post in the banned channel",
         [] {
             auto& chat = pending_chat();
             chat.chat_pending = 2;
             chat.text = "hi";
             chat.channel = "lobby";
         },
         address_of("parlo"), "error: you have been banned from your previous channel.", "", "",
         false},
    };
    test::GovernanceWallet wallet;
    wallet.use_handle("alice");
    use_record_hooks({});  // the real current channel, which the ban moves
    ::vn::testing::set_channel_lookup_for_tests(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::vn::testing::reset_channel_state_for_tests();
        // Set up again for each case, because enforcing the ban moves the user out of lobby and
        // uses up the pending ban.
        set_current_channel("lobby");
        add_pending_ban("lobby");
        ::vn::testing::set_payment_gate_hooks_for_tests({
            .wallet_connected = [] { return true; },
            .enforce_pending_ban = {},  // the real one, which posts the leave
            .spendable_balance = [this] { return balance_; },
            .compose_and_pay = {},
        });
        paid_.clear();
        c.stage();
        // Approval is set right before the payment and has to serve the caller's payment, even
        // though the leave record is paid in between.
        set_one_use_approval(c.approved ? kModeOn : kModeOff);
        {
            test::CapturedStdout out(true);
            EXPECT_EQ(payment_gate(c.destination, 1000, "Memo", ""), c.result);
        }
        // The user is parked in every case, including those where the caller's own payment
        // succeeds.
        EXPECT_EQ(current_channel(), "channel ban");
        // A refused chat post leaves the leave record as the single payment. The other cases pay
        // two, and the leave comes first because the ban is enforced before the caller's record
        // goes out.
        ASSERT_EQ(paid_.size(), c.caller_type.empty() ? 1u : 2u);
        EXPECT_EQ(paid_[0].address, address_of("leave"));
        const json leave = json::parse(paid_[0].data);
        EXPECT_EQ(leave["type"], "channel_leave");
        // The leave names the channel the ban was for, not the parking channel the user ends up
        // in.
        EXPECT_EQ(leave["channel"], "lobby");
        if (!c.caller_type.empty()) {
            EXPECT_EQ(paid_[1].address, c.destination);
            ASSERT_FALSE(paid_[1].data.empty());
            const json own = json::parse(paid_[1].data);
            EXPECT_EQ(own["type"], c.caller_type);
            EXPECT_EQ(own["channel"], c.caller_channel);
        }
        EXPECT_EQ(one_use_approval(), kModeOff);
        // Cleared so that nothing staged in this case, such as the refused chat post, can select a
        // record in the next one.
        pending_chat() = PendingChat{};
        pending_channel_record() = PendingChannelRecord{};
    }
    ::vn::testing::set_channel_lookup_for_tests(false);
    ::vn::testing::reset_channel_state_for_tests();
}

// A ban in a channel whose name is not UTF-8 (typed in another encoding):
// the leave record the ban pays cannot be written as the JSON it was signed
// as. It is refused like any record that fails to build, and the ban is
// still enforced: the user is parked and the chat post is not paid.
TEST_F(ActionRecordTest, ARecordThatCannotBeWrittenIsRefusedAndTheBanStillHolds) {
    // The byte E9 opens a three-byte sequence in UTF-8, but nothing follows it here, so the name
    // is invalid. The json library throws when asked to write such a string.
    const std::string channel = "caf\xE9";
    test::GovernanceWallet wallet;
    wallet.use_handle("alice");
    ::vn::testing::set_channel_lookup_for_tests(true);
    ::vn::testing::reset_channel_state_for_tests();
    set_current_channel(channel);
    add_pending_ban(channel);
    ::vn::testing::set_payment_gate_hooks_for_tests({
        .wallet_connected = [] { return true; },
        .enforce_pending_ban = {},  // the real one, which posts the leave
        .spendable_balance = [this] { return balance_; },
        .compose_and_pay = {},
    });
    auto& chat = pending_chat();
    chat.chat_pending = 2;
    chat.text = "hi";
    chat.channel = channel;
    std::string result;
    {
        test::CapturedStdout out(true);
        // The exception from writing the leave record must not leave the gate. If it did, the
        // caller would get no answer to its payment.
        EXPECT_NO_THROW(result = payment_gate(address_of("parlo"), 1000, "Parlo Message", ""));
    }
    EXPECT_EQ(result, "error: you have been banned from your previous channel.");
    EXPECT_EQ(current_channel(), "channel ban");
    // The ban is taken off the pending list although its leave record could not be paid; if it
    // stayed there, it would be enforced again on a later payment.
    EXPECT_FALSE(is_pending_ban(channel));
    EXPECT_TRUE(paid_.empty());

    // The same refusal for a record paid directly.
    pending_chat() = PendingChat{};
    // Mode 3 with the channel set stages the same leave record by hand, and paying it directly
    // brings out the build error that the ban message hid above.
    pending_channel_record().presence_mode = 3;
    pending_channel_record().presence_channel = channel;
    EXPECT_EQ(compose_and_pay(address_of("leave"), 0.00001, ""), "error: record text is not UTF-8");
    EXPECT_TRUE(paid_.empty());
    // The slot is released after this failure as well, so the unwritable record is not tried again
    // with the next payment.
    EXPECT_EQ(pending_channel_record().presence_mode, 1);
    ::vn::testing::set_channel_lookup_for_tests(false);
    ::vn::testing::reset_channel_state_for_tests();
}

}  // namespace
}  // namespace vn
