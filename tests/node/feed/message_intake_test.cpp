// The intake's rules on fetched transactions: records signed and sealed as the
// record builder writes them, judged for each feed, channel and own handle.
// Key lookups come from the PKI cache, so no request is made (except where the
// key service is made unreachable on purpose).
#include "node/feed/message_intake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "node/chain/chain_fixture.h"
#include "node/chain/raw_tx.h"
#include "node/channels/channel_state.h"
#include "node/core/data_dir.h"
#include "node/core/hash_hex.h"
#include "node/core/settings.h"
#include "node/feed/address_watch.h"
#include "node/feed/chain_feed.h"
#include "node/feed/feed_run.h"
#include "node/messaging/chat_from_chain.h"
#include "node/messaging/contacts.h"
#include "node/messaging/dm_envelope.h"
#include "node/messaging/peer_keys.h"
#include "node/messaging/pki_lookup.h"
#include "node/messaging/recall_cache.h"
#include "node/messaging/record_signing.h"
#include "node/messaging/sealed_fields.h"
#include "node/wallet/broadcast.h"
#include "node/wallet/identity_signing.h"
#include "node/wallet/keys.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_state.h"
#include "node/walletcmd/wallet_registry.h"
#include "platform/durable_file.h"
#include "support/base64_text.h"
#include "support/nested_json.h"
#include "support/raw_tx_bytes.h"
#include "support/test_files.h"
#include "support/tx_documents.h"

namespace vn {
namespace {

using nlohmann::json;

const std::string kAliceIdentity(64, 'd');
const std::string kOtherIdentity(64, 'e');
const std::string kTxid(64, 'f');
// Encryption key pairs (public keys computed by @bsv/sdk), as in the envelope tests.
const std::string kAliceEncPub =
    "0339e504d6492b082da96e11e8f039796b06cd4855c101e2492a6f10f3e056a9e7";
const std::string kBobEncPub = "03861723172e8f50bf4e3b2b70582619a7260b79f040bcb2460ffd1d9053f534c9";

const std::string kOtherAddress = "1BoatSLRHtKNngkdXEeobR76b53LETtpyT";

std::string parlo() {
    return settings().protocol_addresses.at("parlo").current;
}

std::size_t stored_reactions() {
    std::lock_guard<std::mutex> hold(recall_cache().lock);
    return recall_cache().react.size();
}

std::string pub_of(const std::string& priv) {
    std::string pub;
    EXPECT_TRUE(pubkey_from_priv(priv, pub));
    return pub;
}

RecordSigner alice_signer() {
    RecordSigner signer;
    signer.alias = "alice";
    signer.paymail_address = "alice@" + settings().paymail_domain;
    signer.sign = [](std::string_view text, std::string& pub, std::string& sig,
                     std::string& error) {
        pub = pub_of(kAliceIdentity);
        if (!sign_message_plain(kAliceIdentity, text, sig))
            error = "sign failed";
        return error.empty();
    };
    return signer;
}

// Signed by alice, then with its names sealed, as the builder leaves it.
json finish_record(json record, bool seal_names = true) {
    std::string error;
    EXPECT_TRUE(sign_record_with(record, alice_signer(), error)) << error;
    if (seal_names) {
        EXPECT_TRUE(seal_record_names(record, error)) << error;
    }
    return record;
}

json channel_record(const std::string& text, const std::string& location, std::int64_t ts,
                    const std::string& type = "message", json extra = json::object(),
                    bool seal_names = true) {
    std::string sealed;
    EXPECT_TRUE(seal_text(text, sealed));
    json record = {{"protocol", "ZPT-Parlo"},
                   {"type", type},
                   {"location", location},
                   {"ts", ts},
                   {"handle", "alice"},
                   {"pmessage1", sealed},
                   {"enc_v", 3}};
    record.update(extra);
    return finish_record(record, seal_names);
}

// Bob's contacts file, as the contact commands leave it, made the loaded list.
void load_contacts(const std::string& lines) {
    ASSERT_TRUE(make_private_dirs(userinfo_dir()));
    ASSERT_TRUE(write_file_text(userinfo_path("contacts-bob.txt"), "vn-contacts-1\n" + lines));
    test::CapturedStdout quiet(true);
    contacts_load_for_user("bob");
}

json whisper_record(const std::string& to, std::int64_t ts,
                    const std::string& to_enc_pub = kBobEncPub, json extra = json::object(),
                    bool seal_names = true) {
    json record = {{"protocol", "ZPT-Parlo"}, {"type", "whisper"}, {"location", ""}, {"ts", ts},
                   {"handle", "alice"},       {"to_handle", to}};
    record.update(extra);
    DmParts parts;
    parts[0] = "secret";
    std::string error;
    EXPECT_TRUE(pack_dm_for_keys(parts, kAliceEncPub, to_enc_pub, record, error)) << error;
    return finish_record(record, seal_names);
}

// The lock of a payment to the address.
Bytes address_lock(const std::string& address) {
    std::array<std::uint8_t, 20> hash{};
    EXPECT_TRUE(address_to_hash160(address, hash)) << address;
    return p2pkh_script(hash);
}

// A transaction with the outputs, then the record (when given) in an OP_RETURN
// output, as WhatsOnChain's document (with the time, when given).
json tx_with_outputs(std::vector<test::RawTxOutput> outputs, const json& payload,
                     std::int64_t time = 0) {
    if (!payload.is_null())
        outputs.push_back({0, test::data_script(payload.dump())});
    json tx = test::test_tx(outputs).doc;
    if (time != 0)
        tx["time"] = time;
    return tx;
}

// A transaction document in the indexers' shape: a payment output, then the
// record (when given) in an OP_RETURN output.
json tx_document(const json& payload, std::int64_t time = 0) {
    return tx_with_outputs({{1, address_lock("12higDjoCCNXSA95xZMWUdPvXNmkAduhWv")}}, payload,
                           time);
}

// An answer read whole, as the fetch reads every answer before the intake
// sees it.
ChainTx read_whole(const json& answer) {
    ChainTx tx;
    const std::string txid = answer.contains("txid") ? answer["txid"] : answer["id"];
    EXPECT_TRUE(read_tx_answer(txid, answer, tx)) << answer.dump();
    return tx;
}

// The rules on an answer, read whole first.
IntakeVerdict judge_transaction(const std::string& txid, int kind, const json& answer,
                                const std::string& channel, const std::string& own_handle,
                                std::int64_t now) {
    return vn::judge_transaction(txid, kind, read_whole(answer), channel, own_handle, now);
}

// A reaction of alice's to a message of the channel, signed as the "react"
// command signs it.
json alice_reaction(std::int64_t ts) {
    return finish_record({{"protocol", "ZPT-Parlo"},
                          {"type", "react"},
                          {"location", "lobby"},
                          {"handle", "alice"},
                          {"root", std::string(64, 'a')},
                          {"emoji", "heart"},
                          {"ts", ts},
                          {"enc_v", 0}},
                         false);
}

// A P2PKH payment output.
test::RawTxOutput payment_output(const std::string& address, std::int64_t sats) {
    return {sats, address_lock(address)};
}

// A reaction transaction: the payments, then the record in an OP_RETURN output.
json reaction_tx(const json& record, const std::vector<test::RawTxOutput>& payments) {
    return tx_with_outputs(payments, record);
}

// The raw-transaction answer JungleBus gives for the transaction that a
// tx_document describes: its bytes; the document's time as the block time.
json raw_answer_of(const json& doc) {
    std::vector<test::RawTxOutput> outputs;
    for (const json& output : doc["vout"]) {
        test::RawTxOutput raw;
        EXPECT_TRUE(hex_to_bytes(output["scriptPubKey"]["hex"].get<std::string>(), raw.script));
        raw.sats = std::llround(output.value("value", 0.0) * 100000000.0);
        outputs.push_back(raw);
    }
    const Bytes bytes = test::raw_tx_with_outputs(outputs);
    json answer = {{"id", txid_of_bytes(bytes)}, {"transaction", test::base64(bytes)}};
    if (doc.contains("time"))
        answer["block_time"] = doc["time"];
    return answer;
}

class MessageIntakeTest : public ::testing::Test {
  protected:
    MessageIntakeTest() : env_("LOCALAPPDATA", dir_.path().c_str()) {
        ::vn::testing::reset_settings_for_tests();
        ::vn::testing::clear_pki_cache_for_tests();
        ::vn::testing::put_pki_cache_for_tests("alice", pub_of(kAliceIdentity));
        ::vn::testing::reset_peer_keys_for_tests();
        reset_contact_slots();
    }
    ~MessageIntakeTest() override {
        reset_contact_slots();
        ::vn::testing::clear_pki_cache_for_tests();
        ::vn::testing::reset_settings_for_tests();
    }

    const std::int64_t now_ = static_cast<std::int64_t>(std::time(nullptr));
    test::TempDir dir_;
    test::ScopedEnv env_;
};

struct Case {
    const char* name;
    std::function<json(std::int64_t now)> tx;
    int kind = kParloFeed;
    std::string channel = "lobby";
    std::string own_handle = "bob";
    std::function<void()> setup = [] {};
    bool finished = true;
    bool shown = false;
    std::string text = {};  // the text shown, when shown
    bool reaction_stored = false;
};

// Each case twice: read from its document (false), then from its raw answer.
std::vector<std::pair<const Case&, bool>> cases_each_way(std::span<const Case> cases) {
    std::vector<std::pair<const Case&, bool>> each;
    for (const Case& c : cases) {
        each.emplace_back(c, false);
        each.emplace_back(c, true);
    }
    return each;
}

TEST_F(MessageIntakeTest, RulesInTheirOrder) {
    auto channel_tx = [](std::string text, std::string location, std::int64_t age = 0) {
        return [=](std::int64_t now) {
            return tx_document(channel_record(text, location, now - age));
        };
    };
    const Case cases[] = {
        {.name = "channel message in the effective channel",
         .tx = channel_tx("hello", "Lobby"),
         .shown = true,
         .text = "hello"},
        {.name = "thread reply in the effective channel",
         .tx =
             [](std::int64_t now) {
                 return tx_document(channel_record("me too", "lobby", now, "thread_reply"));
             },
         .shown = true,
         .text = "me too"},
        {.name = "line breaks and separators reach the display as they are",
         .tx = channel_tx("a\r\nb\x1f"
                          "c",
                          "lobby"),
         .shown = true,
         .text = "a\r\nb\x1f"
                 "c"},
        {.name = "another channel", .tx = channel_tx("hello", "dev")},
        {.name = "effective channel not known yet",
         .tx = channel_tx("hello", "lobby"),
         .channel = "",
         .finished = false},
        {.name = "channel message on the direct-message feed",
         .tx = channel_tx("hello", "lobby"),
         .kind = kDmFeed},
        {.name = "text at the received-text bound",
         .tx = channel_tx(std::string(kMaxReceivedTextBytes, 'x'), "lobby"),
         .shown = true,
         .text = std::string(kMaxReceivedTextBytes, 'x')},
        {.name = "text past the received-text bound",
         .tx = channel_tx(std::string(kMaxReceivedTextBytes + 1, 'x'), "lobby")},
        {.name = "older than an hour", .tx = channel_tx("old", "lobby", 7200)},
        {.name = "exactly an hour old",
         .tx = channel_tx("hour", "lobby", 3600),
         .shown = true,
         .text = "hour"},
        {.name = "from the future",
         .tx = channel_tx("soon", "lobby", -600),
         .shown = true,
         .text = "soon"},
        {.name = "text changed after signing",
         .tx =
             [](std::int64_t now) {
                 json record = channel_record("hello", "lobby", now);
                 std::string forged;
                 seal_text("send coins to me", forged);
                 record["pmessage1"] = forged;
                 return tx_document(record);
             }},
        {.name = "signed by a key that is not the handle's",
         .tx = channel_tx("hello", "lobby"),
         .setup = [] { ::vn::testing::put_pki_cache_for_tests("alice", pub_of(kOtherIdentity)); }},
        {.name = "key service unreachable",
         .tx = channel_tx("hello", "lobby"),
         .setup =
             [] {
                 ::vn::testing::clear_pki_cache_for_tests();
                 std::string error;
                 ASSERT_TRUE(apply_settings_json(
                     R"({"operator": {"origin": "http://127.0.0.1:1"}})", error));
             },
         .finished = false},
        {.name = "blocked sender",
         .tx = channel_tx("hello", "lobby"),
         .setup =
             [] {
                 test::CapturedStdout quiet;
                 cmd_block("@Alice");
             }},
        {.name = "sender blocked by name and surname",
         .tx =
             [](std::int64_t now) {
                 return tx_document(channel_record("hello", "lobby", now, "message",
                                                   {{"name", "Alice"}, {"surname", "Smith"}},
                                                   false));
             },
         .setup = [] { load_contacts("B\tcarol\tALICE smith\n"); }},
        {.name = "names sealed in a form this node cannot read",
         .tx =
             [](std::int64_t now) {
                 return tx_document(
                     channel_record("hello", "lobby", now, "message", {{"who_v", 2}}, false));
             }},
        {.name = "plain text record without sealed names",
         .tx =
             [](std::int64_t now) {
                 return tx_document(finish_record({{"protocol", "ZPT-Parlo"},
                                                   {"type", "message"},
                                                   {"location", "lobby"},
                                                   {"ts", now},
                                                   {"handle", "alice"},
                                                   {"enc_v", 0},
                                                   {"pmessage", "plain hi"}},
                                                  false));
             },
         .shown = true,
         .text = "plain hi"},
        {.name = "numeric location compared as its decimal text",
         .tx =
             [](std::int64_t now) {
                 std::string sealed;
                 seal_text("forty-two", sealed);
                 return tx_document(finish_record({{"protocol", "ZPT-Parlo"},
                                                   {"type", "message"},
                                                   {"channel", "42"},
                                                   {"location", 42},
                                                   {"ts", now},
                                                   {"handle", "alice"},
                                                   {"enc_v", 3},
                                                   {"pmessage1", sealed}}));
             },
         .channel = "42",
         .shown = true,
         .text = "forty-two"},
        {.name = "no text",
         .tx =
             [](std::int64_t now) {
                 json record = channel_record("hello", "lobby", now);
                 record.erase("pmessage1");
                 return tx_document(record);
             }},
        {.name = "a type the intake does not show",
         .tx =
             [](std::int64_t now) {
                 return tx_document(channel_record("hello", "lobby", now, "channel_join"));
             }},
        {.name = "reaction on the direct-message feed",
         .tx =
             [](std::int64_t now) {
                 return tx_document(channel_record("x", "lobby", now, "react"));
             },
         .kind = kDmFeed},
        {.name = "reaction paid 300 to the channel address",
         .tx =
             [](std::int64_t now) {
                 return reaction_tx(alice_reaction(now), {payment_output(parlo(), 300)});
             },
         .reaction_stored = true},
        {.name = "reaction paid 100 to the channel address, of the 300 owed",
         .tx =
             [](std::int64_t now) {
                 return reaction_tx(alice_reaction(now), {payment_output(parlo(), 100)});
             }},
        {.name = "reaction paid 150 + 150 to the channel address",
         .tx =
             [](std::int64_t now) {
                 return reaction_tx(alice_reaction(now),
                                    {payment_output(parlo(), 150), payment_output(parlo(), 150)});
             },
         .reaction_stored = true},
        {.name = "reaction paid 100 to the channel address and 1000 to another",
         .tx =
             [](std::int64_t now) {
                 return reaction_tx(alice_reaction(now), {payment_output(parlo(), 100),
                                                          payment_output(kOtherAddress, 1000)});
             }},
        {.name = "reaction paying another address only",
         .tx =
             [](std::int64_t now) {
                 return reaction_tx(alice_reaction(now), {payment_output(kOtherAddress, 1000)});
             },
         .reaction_stored = true},
        {.name = "another protocol's OP_RETURN",
         .tx =
             [](std::int64_t) {
                 return tx_document({{"protocol", "other"}, {"text", "x"}});
             }},
        {.name = "no OP_RETURN (yet)",
         .tx = [](std::int64_t) { return tx_document(nullptr); },
         .finished = false},
        {.name = "whisper on the channel feed",
         .tx = [](std::int64_t now) { return tx_document(whisper_record("bob", now)); }},
        {.name = "whisper for someone else",
         .tx = [](std::int64_t now) { return tx_document(whisper_record("carol", now)); },
         .kind = kDmFeed},
        {.name = "whisper before the own handle is known",
         .tx = [](std::int64_t now) { return tx_document(whisper_record("bob", now)); },
         .kind = kDmFeed,
         .own_handle = "",
         .finished = false},
        {.name = "whisper for me that cannot be opened without the wallet",
         .tx = [](std::int64_t now) { return tx_document(whisper_record(" @BOB ", now)); },
         .kind = kDmFeed,
         .own_handle = "$bob",
         .finished = false},
    };
    // Each case is judged as a transaction document, and again as the raw
    // answer JungleBus gives for it, which the intake reads without a
    // document: the rules answer the same.
    for (const auto& [c, raw] : cases_each_way(cases)) {
        SCOPED_TRACE(std::string(c.name) + (raw ? ", read from the raw answer" : ""));
        ::vn::testing::put_pki_cache_for_tests("alice", pub_of(kAliceIdentity));
        const json doc = c.tx(now_);
        const ChainTx tx = read_whole(raw ? raw_answer_of(doc) : doc);
        ::vn::testing::reset_recall_cache_for_tests();
        c.setup();
        const IntakeVerdict v = judge_transaction(kTxid, c.kind, tx, c.channel, c.own_handle, now_);
        EXPECT_EQ(v.finished, c.finished);
        EXPECT_EQ(stored_reactions(), c.reaction_stored ? 1U : 0U);
        EXPECT_EQ(v.show, c.shown);
        if (c.shown) {
            EXPECT_EQ(v.chat.text, c.text);
            EXPECT_EQ(v.chat.id, kTxid);
            EXPECT_EQ(v.chat.handle, "alice");
            EXPECT_EQ(v.chat.name, "alice");
            EXPECT_TRUE(v.chat.notice.empty());
        }
        ::vn::testing::reset_settings_for_tests();
        reset_contact_slots();
    }
    ::vn::testing::reset_recall_cache_for_tests();
}

// Whispers to bob opened with the encryption key of bob's connected wallet,
// so that the addressee, signature and friend rules are reached.
class WhisperIntakeTest : public MessageIntakeTest {
  protected:
    WhisperIntakeTest() {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        wipe_wallet_secrets();
        trel_wallet().wallet_id = "w";
        const std::string path = wallet_file_path("w");
        const json words = test::read_test_json("wallet/hd_paths_abandon.json")["words"];
        EXPECT_TRUE(make_private_dirs(path.substr(0, path.rfind('/'))));
        EXPECT_TRUE(write_file_text(
            path, json{{"version", 2}, {"mnemonic", words}, {"paymail", "bob"}}.dump()));
        std::string error;
        SecretString priv;
        EXPECT_TRUE(own_enc_key(bob_enc_pub_, priv, error)) << error;
        std::string admin_error;
        // The admin records are read from nowhere: no hand-over is on record.
        EXPECT_TRUE(apply_settings_json(R"({"whatsonchain": {"api_base": "http://127.0.0.1:1"}})",
                                        admin_error));
    }
    ~WhisperIntakeTest() override {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        ::vn::testing::reset_peer_keys_for_tests();
        wipe_wallet_secrets();
        trel_wallet().wallet_id.clear();
    }

    test::ScopedEnv config_env_{"XDG_CONFIG_HOME", (dir_.path() + "/config").c_str()};
    std::string bob_enc_pub_;
};

TEST_F(WhisperIntakeTest, OnlyFriendsAndSignedTextReachTheScreen) {
    const json signed_names = {{"name", "Alice"}, {"surname", "Smith"}};
    // Names travel only in records whose names are not sealed.
    auto whisper = [&](json extra = json::object()) {
        return whisper_record("@Bob", now_, bob_enc_pub_, extra, extra.empty());
    };
    // The signed text of a whisper holds the sender's encryption key.
    json forged = whisper();
    {
        std::string sealed;
        ASSERT_TRUE(seal_text(kBobEncPub, sealed));
        forged["enc_pub"] = sealed;
    }
    json no_sender = whisper();
    no_sender.erase("handle");
    json claimed_admin = whisper();
    claimed_admin["notice"] = "admin_assign";  // outside the signed text
    struct Case {
        const char* name;
        json record;
        std::string contacts;  // bob's contacts file
        bool finished;
        bool shown;
        std::string shown_name = {};
    } cases[] = {
        {"from a friend", whisper(), "F\talice\t\n", true, true, "alice"},
        {"from a stranger", whisper(), "", true, false},
        {"from a blocked handle", whisper(), "B\talice\t\n", true, false},
        {"from a friend's name and surname", whisper(signed_names), "F\tcarol\talice SMITH\n", true,
         true, "Alice Smith"},
        {"a friend's name with another surname", whisper({{"name", "Alice"}, {"surname", "Jones"}}),
         "F\tcarol\tAlice Smith\n", true, false},
        {"encryption key changed after signing", forged, "F\talice\t\n", true, false},
        {"no sender handle", no_sender, "F\talice\t\n", true, false},
        {"a stranger's admin notice no hand-over backs", claimed_admin, "", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset_contact_slots();
        load_contacts(c.contacts);
        const IntakeVerdict v =
            judge_transaction(kTxid, kDmFeed, tx_document(c.record), "lobby", "bob", now_);
        EXPECT_EQ(v.finished, c.finished);
        EXPECT_EQ(v.show, c.shown);
        if (c.shown) {
            EXPECT_EQ(v.chat.text, "secret");
            EXPECT_EQ(v.chat.type, "whisper");
            EXPECT_EQ(v.chat.to_handle, "@Bob");
            EXPECT_EQ(v.chat.name, c.shown_name);
        }
    }
}

TEST_F(MessageIntakeTest, ReactionsAreTakenFromTheChannelFeedOnly) {
    ::vn::testing::reset_recall_cache_for_tests();
    const json react = alice_reaction(now_);
    for (int kind : {kDmFeed, kParloFeed}) {
        test::CapturedStdout quiet(false);
        const IntakeVerdict v =
            judge_transaction(kTxid, kind, tx_document(react), "lobby", "bob", now_);
        EXPECT_TRUE(v.finished);
        EXPECT_FALSE(v.show);
        EXPECT_EQ(stored_reactions(), kind == kParloFeed ? 1u : 0u) << kind;
    }
    ::vn::testing::reset_recall_cache_for_tests();
}

TEST_F(MessageIntakeTest, ShownChatCarriesTheRecordsFields) {
    std::string sealed;
    ASSERT_TRUE(seal_text("reply text", sealed));
    const json record = finish_record({{"protocol", "ZPT-Parlo"},
                                       {"type", "thread_reply"},
                                       {"location", "Lobby"},
                                       {"ts", 1700000000.9},
                                       {"handle", "alice"},
                                       {"root", std::string(64, 'c')},
                                       {"enc_v", 3},
                                       {"pmessage1", sealed}});
    const IntakeVerdict v =
        judge_transaction(kTxid, kParloFeed, tx_document(record, 5), "LOBBY", "bob", 1700000100);
    ASSERT_TRUE(v.show);
    EXPECT_EQ(v.chat.type, "thread_reply");
    EXPECT_EQ(v.chat.location, "Lobby");
    EXPECT_EQ(v.chat.root, std::string(64, 'c'));
    EXPECT_EQ(v.chat.ts, 1700000000);
    EXPECT_TRUE(v.chat.to_handle.empty());
}

TEST_F(MessageIntakeTest, MessageTimeIsTheRecordsNumberElseTheTransactions) {
    constexpr std::int64_t kSigned = 1700000000;
    const json signed_record = channel_record("hi", "lobby", kSigned);
    // Each form of "ts" below gives the signed text the same time, so the
    // signature holds; only a number counts as the message time.
    struct Case {
        json ts;
        json tx_time, tx_blocktime;
        std::int64_t message_ts;
    } cases[] = {
        {kSigned, 5, nullptr, kSigned},
        {kSigned + 0.9, 5, nullptr, kSigned},
        {std::to_string(kSigned), 5, 6, 5},
        {std::to_string(kSigned), nullptr, 6, 6},
        {std::to_string(kSigned), nullptr, nullptr, 0},
    };
    const std::int64_t now = kSigned + 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ts.dump() + " " + c.tx_time.dump() + " " + c.tx_blocktime.dump());
        json record = signed_record;
        record["ts"] = c.ts;
        json tx = tx_document(record);
        if (!c.tx_time.is_null())
            tx["time"] = c.tx_time;
        if (!c.tx_blocktime.is_null())
            tx["blocktime"] = c.tx_blocktime;
        const IntakeVerdict v = judge_transaction(kTxid, kParloFeed, tx, "lobby", "bob", now);
        EXPECT_TRUE(v.finished);
        EXPECT_EQ(v.chat.ts, c.message_ts);
        EXPECT_EQ(v.show, chat_age_shown(c.message_ts, now));
    }
    // Read from a raw answer, the transaction's time is the block time; a
    // block time of another kind or form leaves the answer unread, and the
    // record is not judged at all.
    struct RawCase {
        json ts;
        json block_time;
        std::optional<std::int64_t> message_ts;
    } raw_cases[] = {
        {kSigned, 5, kSigned},
        {std::to_string(kSigned), 6, 6},
        {std::to_string(kSigned), 0, 0},
        {std::to_string(kSigned), nullptr, 0},
        {std::to_string(kSigned), -6, std::nullopt},
        {std::to_string(kSigned), "6", std::nullopt},
        {std::to_string(kSigned), 6.5, std::nullopt},
    };
    for (const RawCase& c : raw_cases) {
        SCOPED_TRACE(c.ts.dump() + " " + c.block_time.dump());
        json record = signed_record;
        record["ts"] = c.ts;
        json answer = raw_answer_of(tx_document(record));
        answer["block_time"] = c.block_time;
        ChainTx tx;
        ASSERT_EQ(read_tx_answer(answer["id"].get<std::string>(), answer, tx),
                  c.message_ts.has_value());
        if (!c.message_ts)
            continue;
        const IntakeVerdict v = vn::judge_transaction(kTxid, kParloFeed, tx, "lobby", "bob", now);
        EXPECT_TRUE(v.finished);
        EXPECT_EQ(v.chat.ts, *c.message_ts);
    }
}

TEST_F(MessageIntakeTest, DeeplyNestedPayloadIsFinishedWithBeforeItsKeyIsCaptured) {
    // A record carrying a key to capture and one member nested far past any
    // real record, as any sender can put it in an OP_RETURN: refused where the
    // payload is read, so the key capture never copies it.
    const std::string payload =
        R"({"protocol":"ZPT-Parlo","type":"message","location":"lobby","ts":1,)"
        R"("handle":"alice","actor":"alice","enc_v":0,"pmessage":"hi","enc_pub":")" +
        kAliceEncPub + R"(","deep":)" + test::nested_arrays(test::kHostileDepth) + "}";
    std::string push = "006a4e";
    for (int i = 0; i < 4; ++i)
        push += bytes_to_hex(Bytes{static_cast<std::uint8_t>(payload.size() >> (8 * i))});
    Bytes as_script;
    ASSERT_TRUE(hex_to_bytes(push, as_script));
    as_script.insert(as_script.end(), payload.begin(), payload.end());
    {
        const ChainTx tx{.txid = kTxid, .inputs = {}, .outputs = {{0, as_script}}};
        const IntakeVerdict v = vn::judge_transaction(kTxid, kParloFeed, tx, "lobby", "bob", now_);
        EXPECT_TRUE(v.finished);
        EXPECT_FALSE(v.show);
        EXPECT_EQ(enc_pub_lookup("alice"), "");
    }
}

// One record names one channel whichever road reads it: the live intake (from
// the transaction document and from JungleBus's raw answer) and the recall
// from the chain, for every kind of value a sender can put in "location".
TEST_F(MessageIntakeTest, ALocationNamesTheSameChannelLiveAndInRecall) {
    struct LocationCase {
        const char* what;
        json location;
        std::string channel;
    };
    const LocationCase cases[] = {
        {"text", "Lobby", "Lobby"},
        {"integer", 42, "42"},
        {"fraction", 42.5, "42"},
        {"negative", -7, "-7"},
        {"negative fraction", -7.9, "-7"},
        {"largest signed", std::numeric_limits<std::int64_t>::max(), "9223372036854775807"},
        {"huge unsigned, wrapped as signed", std::numeric_limits<std::uint64_t>::max(), "-1"},
        {"beyond 64 bits", 1e30, "0"},
        {"bool", true, ""},
        {"null", nullptr, ""},
        {"object", json{{"name", "lobby"}}, ""},
        {"array", json::array({"lobby"}), ""},
    };
    for (const LocationCase& c : cases) {
        std::string sealed;
        ASSERT_TRUE(seal_text("where", sealed));
        const json record = finish_record({{"protocol", "ZPT-Parlo"},
                                           {"type", "message"},
                                           {"channel", "signed"},
                                           {"location", c.location},
                                           {"ts", now_},
                                           {"handle", "alice"},
                                           {"enc_v", 3},
                                           {"pmessage1", sealed}});
        const json doc = tx_document(record);
        for (const json& answer : {doc, raw_answer_of(doc)}) {
            SCOPED_TRACE(std::string(c.what) +
                         (answer.contains("id") ? ", raw answer" : ", document"));
            const IntakeVerdict v =
                judge_transaction(kTxid, kParloFeed, answer, c.channel, "bob", now_);
            EXPECT_TRUE(v.show);
            EXPECT_EQ(v.chat.location, c.channel);
        }
        const ChatFromChain recalled = chat_from_record(record, read_whole(doc), kTxid);
        EXPECT_TRUE(recalled.made) << c.what;
        EXPECT_EQ(recalled.chat.location, c.channel) << c.what;
    }
}

TEST(MessageIntake, AgeRule) {
    struct Case {
        std::int64_t ts, now;
        bool shown;
    } cases[] = {
        {0, 10000, true},    {-5, 10000, true},    {10000, 10000, true}, {10001, 10000, true},
        {6400, 10000, true}, {6399, 10000, false}, {1, 10000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chat_age_shown(c.ts, c.now), c.shown) << c.ts;
}

TEST(MessageIntake, DisplayNames) {
    struct Case {
        std::string name, surname, handle, shown;
    } cases[] = {
        {"Ann", "Lee", "ann", "Ann Lee"}, {"", "Lee", "ann", "Lee"}, {"Ann", "", "ann", "Ann"},
        {"", "", "ann", "ann"},           {"", "", "", "Someone"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chat_display_name(c.name, c.surname, c.handle), c.shown);
}

TEST_F(MessageIntakeTest, ChecksBeforeTheTransactionIsFetched) {
    // No indexer answers here, so a fetched txid would be offered again:
    // a finished answer means the txid was judged without a fetch.
    std::string error;
    ASSERT_TRUE(apply_settings_json(
        R"({"whatsonchain": {"api_base": "http://127.0.0.1:1"}, "operator": {"origin": "http://127.0.0.1:1"}})",
        error));
    const std::string own_broadcast(64, '1');
    // Sent earlier in a burst: no longer the last one, still this node's.
    const std::string earlier_own(64, '2');
    remember_own_broadcast(earlier_own);
    set_last_broadcast_txid(own_broadcast);
    struct Case {
        std::string handle;  // own handle ("" = not known yet)
        std::string txid;
        bool finished;
    } cases[] = {
        {"", "", true},
        {"", own_broadcast, true},  // the send path showed it already
        {"", kTxid, false},         // nothing is accepted before the handle is known
        {"bob", own_broadcast, true},
        {"bob", earlier_own, true},
        {"bob", kTxid, false},  // the fetch fails
    };
    for (const Case& c : cases) {
        set_my_handle(c.handle);
        EXPECT_EQ(my_handle_known(), !c.handle.empty());
        EXPECT_EQ(receiving_message(c.txid, kParloFeed), c.finished) << c.handle << " " << c.txid;
    }
    set_my_handle("");
    set_last_broadcast_txid("");
}

class IntakeFakeTest : public test::ChainFakeTest {
  protected:
    void SetUp() override {
        test::ChainFakeTest::SetUp();
        ::vn::testing::clear_pki_cache_for_tests();
        ::vn::testing::put_pki_cache_for_tests("alice", pub_of(kAliceIdentity));
        set_current_channel("lobby");
        set_my_handle("bob");
    }
    void TearDown() override {
        set_my_handle("");
        set_current_channel("(no channel)");
        set_last_broadcast_txid("");
        ::vn::testing::clear_pki_cache_for_tests();
        test::ChainFakeTest::TearDown();
    }

    // A transaction paying a protocol address (the channel-message one unless
    // named) the satoshis and carrying the record.
    std::string record_on_chain(const json& record, const std::string& role = "parlo",
                                std::int64_t sats = 1) const {
        const std::vector<std::string> txids = records_on_chain({{record, sats}}, role);
        return txids.size() == 1 ? txids[0] : "";
    }

    // Such transactions, one for each record and its payment, made at once;
    // their txids in order.
    std::vector<std::string> records_on_chain(
        const std::vector<std::pair<json, std::int64_t>>& paid_records,
        const std::string& role = "parlo") const {
        json requests = json::array();
        for (const auto& [record, sats] : paid_records) {
            const std::string payload = record.dump();
            const std::size_t n = payload.size();
            const std::string script =
                "006a4d" +
                bytes_to_hex(
                    Bytes{static_cast<std::uint8_t>(n & 0xff), static_cast<std::uint8_t>(n >> 8)}) +
                bytes_to_hex(reinterpret_cast<const std::uint8_t*>(payload.data()), n);
            requests.push_back(
                {{"outputs",
                  {{{"script", script}}, {{"address", protocol_address(role)}, {"sats", sats}}}}});
        }
        const json made = fake().make_txs(requests);
        EXPECT_TRUE(made.is_array() && made.size() == paid_records.size()) << made.dump();
        std::vector<std::string> txids;
        for (const json& tx : made.is_array() ? made : json::array())
            txids.push_back(tx.value("txid", ""));
        return txids;
    }
};

// The road of one fed txid: fetched, judged and printed as a [VN-MSG] line,
// unless it is the record this node has just sent (its echo is printed by
// the send path) or the own handle is not known yet.
TEST_F(IntakeFakeTest, AnAcceptedRecordIsPrintedNotTheOwnEchoNorBeforeTheHandle) {
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    const std::string txid = record_on_chain(channel_record("hello from the chain", "lobby", now));
    ASSERT_FALSE(txid.empty());
    for (bool own : {true, false}) {
        set_last_broadcast_txid(own ? txid : "");
        test::CapturedStdout out(false);
        EXPECT_TRUE(receiving_message(txid, kParloFeed));
        const std::string printed = out.text();
        EXPECT_EQ(printed.find("[VN-MSG]\x1f" + txid) != std::string::npos, !own) << printed;
        EXPECT_EQ(printed.find("hello from the chain") != std::string::npos, !own) << printed;
    }
    // Before the own handle is known the same record waits for it.
    set_my_handle("");
    test::CapturedStdout out(false);
    EXPECT_FALSE(receiving_message(txid, kParloFeed));
    EXPECT_EQ(out.text(), "");
}

// The feed start hands what is paid to each protocol address to the intake
// as that address's kind of message: a channel record paid to the
// channel-message address reaches the screen through its address watcher
// (no live stream outside JungleBus), one paid to the direct-message address
// is judged as a direct message and refused.
TEST_F(IntakeFakeTest, EachAddressWatcherJudgesItsOwnKindOfMessage) {
    test::CapturedStdout out(false);
    std::string channel_txid;
    std::string direct_txid;
    {
        test::FeedRun run;
        start_chain_feed(true);
        ASSERT_TRUE(live_feed().baseline_ready.load());
        const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
        channel_txid = record_on_chain(channel_record("to the channel", "lobby", now));
        direct_txid = record_on_chain(channel_record("to the wrong address", "lobby", now), "dm");
        ASSERT_FALSE(channel_txid.empty());
        ASSERT_FALSE(direct_txid.empty());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(live_tx_held(channel_txid) && live_tx_held(direct_txid)) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(live_tx_held(channel_txid) && live_tx_held(direct_txid))
            << "the watchers did not hand both records over";
    }  // the feed's threads have ended here
    const std::string printed = out.text();
    EXPECT_NE(printed.find("[VN-MSG]\x1f" + channel_txid), std::string::npos) << printed;
    EXPECT_NE(printed.find("to the channel"), std::string::npos) << printed;
    EXPECT_EQ(printed.find(direct_txid), std::string::npos) << printed;
    EXPECT_EQ(printed.find("to the wrong address"), std::string::npos) << printed;
}

// The new messages of one poll reach the screen in the order they were
// written, whatever order the address's listing holds them in (the
// listing's own order would put six of them right once in 720 runs).
TEST_F(IntakeFakeTest, OnePollsMessagesAreShownInTheOrderTheyWereWritten) {
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    std::vector<std::string> written;  // the newest is paid first
    for (int age = 1; age <= 6; ++age) {
        written.insert(written.begin(),
                       record_on_chain(channel_record("written " + std::to_string(age) + " ago",
                                                      "lobby", now - 10 * age)));
        ASSERT_FALSE(written.front().empty());
    }
    test::CapturedStdout out(false);
    {
        test::FeedRun run;
        live_feed().baseline_ready = true;  // all six are new to the first poll
        start_address_watch(live_feed().stop_flag.load(), protocol_address("parlo"), kParloFeed);
        const auto all_held = [&] {
            return std::all_of(written.begin(), written.end(), live_tx_held);
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!all_held() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(all_held()) << "the watcher did not hand the records over";
    }  // the watcher has ended here
    const std::string printed = out.text();
    std::vector<std::size_t> shown_at;
    for (const std::string& txid : written)
        shown_at.push_back(printed.find("[VN-MSG]\x1f" + txid));
    EXPECT_TRUE(std::find(shown_at.begin(), shown_at.end(), std::string::npos) == shown_at.end())
        << printed;
    EXPECT_TRUE(std::is_sorted(shown_at.begin(), shown_at.end())) << printed;
}

// A poll's new txids go to the intake in the order their messages were
// written: by record time, a parent before the child that spends it when
// their times are equal (a burst sent within one second), then by txid.
// Ordering a JungleBus poll reads each transaction once and leaves the raw
// answers the fetch cached in place, so that judging each one then reads it
// from the cache without a document: the records are shown, in order, with
// no second request.
TEST_F(IntakeFakeTest, OrderingAJungleBusPollKeepsTheCachedRawAnswers) {
    vn::testing::set_indexer_mode_for_tests(IndexerMode::JungleBus);
    give_junglebus_token();
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    std::vector<std::string> txids = {
        record_on_chain(channel_record("second", "lobby", now - 10)),
        record_on_chain(channel_record("first", "lobby", now - 20)),
    };
    ASSERT_FALSE(txids[0].empty() || txids[1].empty());
    fake().reset("requests");
    order_for_intake(txids);
    ASSERT_EQ(txids.size(), 2U);
    for (const std::string& txid : txids) {
        ChainTx tx;
        ASSERT_TRUE(fetch_tx_for_intake(txid, tx));
        EXPECT_EQ(tx.txid, txid);
    }
    test::CapturedStdout out(false);
    for (const std::string& txid : txids)
        EXPECT_TRUE(receiving_message(txid, kParloFeed));
    const std::string printed = out.text();
    EXPECT_LT(printed.find("first"), printed.find("second")) << printed;
    EXPECT_EQ(fake().count("junglebus.tx"), 2);
}

// A reaction is judged on its payment whatever indexer fetched it first: the
// raw answer JungleBus's fetch cached stays in place when a poll is ordered
// after a switch to another indexer (and is read without a document), and the
// document another indexer's fetch cached stays in place after a switch to
// JungleBus. Either way a reaction paying 100 of the 300 it owes is refused
// and one paying 300 is taken.
TEST_F(IntakeFakeTest, AReactionsPaymentIsJudgedAlikeWhicheverIndexerFetchedItFirst) {
    give_junglebus_token();
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    struct Switch {
        IndexerMode first, then;
    } switches[] = {
        {IndexerMode::JungleBus, IndexerMode::ViroduDozad},
        {IndexerMode::JungleBus, IndexerMode::WhatsOnChain},
        {IndexerMode::WhatsOnChain, IndexerMode::JungleBus},
        {IndexerMode::ViroduDozad, IndexerMode::JungleBus},
    };
    // A reaction paying 100 and one paying 300 for each switch.
    std::vector<std::pair<json, std::int64_t>> paid_records;
    for (std::size_t i = 0; i < std::size(switches); ++i) {
        paid_records.emplace_back(alice_reaction(now - 2 * std::int64_t(i) - 1), 100);
        paid_records.emplace_back(alice_reaction(now - 2 * std::int64_t(i) - 2), 300);
    }
    const std::vector<std::string> made = records_on_chain(paid_records);
    ASSERT_EQ(made.size(), paid_records.size());
    for (std::size_t i = 0; i < std::size(switches); ++i) {
        const Switch& s = switches[i];
        SCOPED_TRACE(std::string(indexer_word(s.first)) + " then " +
                     std::string(indexer_word(s.then)));
        ::vn::testing::reset_recall_cache_for_tests();
        const std::string& short_paid = made[2 * i];
        const std::string& paid = made[2 * i + 1];
        ASSERT_FALSE(short_paid.empty() || paid.empty());
        std::vector<std::string> txids = {short_paid, paid};
        vn::testing::set_indexer_mode_for_tests(s.first);
        order_for_intake(txids);
        vn::testing::set_indexer_mode_for_tests(s.then);
        order_for_intake(txids);
        test::CapturedStdout out(false);
        for (const std::string& txid : txids)
            EXPECT_TRUE(receiving_message(txid, kParloFeed));
        std::lock_guard<std::mutex> hold(recall_cache().lock);
        EXPECT_EQ(recall_cache().react.count(short_paid), 0U);
        EXPECT_EQ(recall_cache().react.count(paid), 1U);
        EXPECT_EQ(out.text().find(short_paid), std::string::npos) << out.text();
    }
    ::vn::testing::reset_recall_cache_for_tests();
}

TEST(IntakeOrder, ByRecordTimeThenParentThenTxid) {
    auto doc = [](std::int64_t ts, std::vector<std::string> parents) {
        ChainTx tx =
            read_whole(tx_document({{"protocol", "ZPT-Parlo"}, {"type", "message"}, {"ts", ts}}));
        tx.inputs.clear();
        for (const std::string& p : parents)
            tx.inputs.push_back({p, 1});
        return tx;
    };
    const ChainTxMap docs = {
        {"f1", doc(100, {"funding"})},  // a chain sent in one second: f1 -> a2 -> 03
        {"a2", doc(100, {"f1"})},
        {"03", doc(100, {"a2"})},
        {"zz", doc(50, {})},
        {"b0", doc(200, {})},
        {"no-payload", read_whole(tx_document(nullptr, 150))},  // the transaction's time
    };
    EXPECT_EQ(order_by_record_time({"b0", "03", "missing", "a2", "no-payload", "f1", "zz"}, docs),
              (std::vector<std::string>{"zz", "f1", "a2", "03", "no-payload", "b0", "missing"}));
    EXPECT_TRUE(order_by_record_time({}, docs).empty());
}

}  // namespace
}  // namespace vn
