// Reactions: the names, the payment test, and received react records signed
// as another node's "react" command signs them, judged, stored and shown.
// Key lookups come from the PKI cache; where the key service is to be
// unreachable it is a closed loopback port.
#include "node/messaging/reactions.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <functional>
#include <string>

#include "node/chain/raw_tx.h"
#include "node/channels/channel_state.h"
#include "node/core/settings.h"
#include "node/core/tagged_output.h"
#include "node/messaging/contacts.h"
#include "node/messaging/pending_chat.h"
#include "node/messaging/pki_lookup.h"
#include "node/messaging/react_commands.h"
#include "node/messaging/recall_cache.h"
#include "node/wallet/keys.h"
#include "support/identity_signer.h"
#include "support/raw_tx_bytes.h"
#include "support/test_files.h"

namespace vn {
namespace {

using nlohmann::json;

const std::string kReactCarolIdentity(64, 'c');
const std::string kNotCarolsIdentity(64, 'e');
const std::string kReactRoot(64, 'a');
const std::string kReactTxid(64, '7');

std::string parlo() {
    return chat_protocol_address("parlo");
}

json payment_output(const std::string& address, double bsv) {
    return {{"value", bsv}, {"scriptPubKey", {{"addresses", {address}}, {"type", "pubkeyhash"}}}};
}

// A transaction document paying the outputs, with the payload (when given)
// in an OP_RETURN output.
json tx_with(json outputs, const json& payload) {
    if (!payload.is_null())
        outputs.push_back({{"scriptPubKey",
                            {{"type", "nulldata"}, {"opReturn", {{"parts", {payload.dump()}}}}}}});
    return {{"txid", kReactTxid}, {"vout", outputs}};
}

// A react record of carol's, signed as the "react" command signs it.
json react_record(const std::string& root, const std::string& emoji, const json& location = "Lobby",
                  const json& extra = json::object()) {
    json record = {{"protocol", "ZPT-Parlo"}, {"type", "react"}, {"location", location},
                   {"handle", "carol"},       {"root", root},    {"emoji", emoji},
                   {"ts", 1700000100},        {"enc_v", 0}};
    record.update(extra);
    std::string error;
    EXPECT_TRUE(
        sign_record_with(record, test::identity_signer("carol", kReactCarolIdentity, ""), error))
        << error;
    return record;
}

json paid_react(const json& record) {
    return tx_with(json::array({payment_output(parlo(), 0.000003)}), record);
}

class ReactionsTest : public ::testing::Test {
  protected:
    ReactionsTest() : env_("LOCALAPPDATA", dir_.path().c_str()) {
        ::vn::testing::reset_settings_for_tests();
        std::string error;
        EXPECT_TRUE(
            apply_settings_json(R"({"operator": {"origin": "http://127.0.0.1:1"}})", error));
        ::vn::testing::clear_pki_cache_for_tests();
        ::vn::testing::put_pki_cache_for_tests("carol", test::pubkey_of(kReactCarolIdentity));
        ::vn::testing::reset_recall_cache_for_tests();
        reset_contact_slots();
        {
            test::CapturedStdout quiet(true);
            contacts_load_for_user("me");
        }
        set_current_channel("lobby");
    }
    ~ReactionsTest() override {
        set_current_channel("(no channel)");
        reset_contact_slots();
        ::vn::testing::reset_recall_cache_for_tests();
        ::vn::testing::clear_pki_cache_for_tests();
        ::vn::testing::reset_settings_for_tests();
    }

    // receive_react on a pipe: the code and what it printed.
    int receive(const json& tx, std::string* printed = nullptr) {
        test::CapturedStdout out(false);
        const int code = receive_react(kReactTxid, nullptr, tx);
        if (printed != nullptr)
            *printed = out.text();
        return code;
    }

    std::size_t stored() {
        std::lock_guard<std::mutex> hold(recall_cache().lock);
        return recall_cache().react.size();
    }

    test::TempDir dir_;
    test::ScopedEnv env_;
};

TEST(ReactionNames, OnlyTheEightNamesExactly) {
    for (const char* name : {"up", "heart", "laugh", "wow", "sad", "fire", "eyes", "party"})
        EXPECT_TRUE(emoji_allowed(name)) << name;
    for (const char* name : {"Heart", "heart ", "", "thumbs", "upp"})
        EXPECT_FALSE(emoji_allowed(name)) << name;
}

TEST_F(ReactionsTest, PaymentToTheChannelAddressMustReachThreeHundredSats) {
    const std::string other = "1BoatSLRHtKNngkdXEeobR76b53LETtpyT";
    struct Case {
        const char* name;
        json tx;
        bool ok;
    } cases[] = {
        {"300", tx_with({payment_output(parlo(), 0.000003)}, nullptr), true},
        {"299", tx_with({payment_output(parlo(), 0.00000299)}, nullptr), false},
        {"150 + 150",
         tx_with({payment_output(parlo(), 0.0000015), payment_output(parlo(), 0.0000015)}, nullptr),
         true},
        {"no output to the address", tx_with({payment_output(other, 0.00000001)}, nullptr), true},
        {"address given as a single string",
         tx_with({{{"value", 0.000001}, {"scriptPubKey", {{"address", parlo()}}}}}, nullptr),
         false},
        {"a value that is no number counts for nothing",
         tx_with({{{"value", "0.001"}, {"scriptPubKey", {{"addresses", {parlo()}}}}},
                  payment_output(parlo(), 0.000001)},
                 nullptr),
         false},
        {"no vout", json::object(), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(react_payment_ok(c.tx), c.ok) << c.name;
}

// What an output of the payment table pays into.
enum class Lock { Channel, Other, ChannelNotP2pkh, Data };

struct PaidOutput {
    std::int64_t sats;
    Lock lock;
};

Bytes lock_script(Lock lock) {
    std::array<std::uint8_t, 20> hash{};
    const std::string address =
        lock == Lock::Other ? std::string("1BoatSLRHtKNngkdXEeobR76b53LETtpyT") : parlo();
    EXPECT_TRUE(address_to_hash160(address, hash)) << address;
    Bytes script = p2pkh_script(hash);
    if (lock == Lock::ChannelNotP2pkh)
        script.push_back(0x61);  // OP_NOP after the lock: no P2PKH script any more
    if (lock == Lock::Data)
        script = test::data_script(R"({"protocol":"ZPT-Parlo","type":"react"})");
    return script;
}

// The transaction paying the outputs, as raw bytes and as the document an
// indexer gives for those bytes (values in BSV; an address for P2PKH only).
std::pair<Bytes, json> paying_tx(const std::vector<PaidOutput>& outputs) {
    std::vector<test::RawTxOutput> raw_outputs;
    json vout = json::array();
    for (const PaidOutput& output : outputs) {
        const Bytes script = lock_script(output.lock);
        raw_outputs.push_back({output.sats, script});
        const bool p2pkh = output.lock == Lock::Channel || output.lock == Lock::Other;
        // Indexers name the key's address for some locks that are no P2PKH
        // script (an inscription on that key) as well.
        json addresses = json::array();
        if (output.lock == Lock::Channel || output.lock == Lock::ChannelNotP2pkh)
            addresses.push_back(parlo());
        else if (output.lock == Lock::Other)
            addresses.push_back(std::string("1BoatSLRHtKNngkdXEeobR76b53LETtpyT"));
        vout.push_back({{"value", static_cast<double>(output.sats) / 100000000.0},
                        {"n", vout.size()},
                        {"scriptPubKey",
                         {{"hex", bytes_to_hex(script)},
                          {"type", output.lock == Lock::Data ? "nulldata"
                                   : p2pkh                   ? "pubkeyhash"
                                                             : "nonstandard"},
                          {"addresses", addresses}}}});
    }
    return {test::raw_tx_with_outputs(raw_outputs), json{{"txid", kReactTxid}, {"vout", vout}}};
}

// The payment rule weighs one transaction the same on every road it can come
// by: its indexer document, its raw bytes (the raw answer the message intake
// reads without a document), and the document made of a raw answer (the
// history sync's road): the outputs read from each are the same payments.
TEST_F(ReactionsTest, OneTransactionHasOnePaymentVerdictOnEveryRoad) {
    const Lock ch = Lock::Channel;
    struct Case {
        const char* name;
        std::vector<PaidOutput> outputs;
        bool ok;
    } cases[] = {
        {"300 to the channel address", {{300, ch}}, true},
        {"100 to the channel address, of the 300 owed", {{100, ch}}, false},
        {"299", {{299, ch}}, false},
        {"more than owed", {{100000, ch}}, true},
        {"150 + 150 split over two outputs", {{150, ch}, {150, ch}}, true},
        {"100 + 100 split over two outputs", {{100, ch}, {100, ch}}, false},
        {"paid to another address only", {{1000, Lock::Other}}, true},
        {"100 to the channel, 1000 to another address", {{100, ch}, {1000, Lock::Other}}, false},
        {"the rest in a lock on the channel's key that is no P2PKH script",
         {{100, ch}, {5000, Lock::ChannelNotP2pkh}},
         false},
        {"300 beside a lock that is no P2PKH script",
         {{5000, Lock::ChannelNotP2pkh}, {300, ch}},
         true},
        {"only a lock that is no P2PKH script", {{100, Lock::ChannelNotP2pkh}}, true},
        {"an amount no payment can hold counts for nothing",
         {{9100000000000000000, ch}, {100, ch}},
         false},
        {"many outputs whose amounts cannot all be added",
         {{8900000000000000000, ch}, {8900000000000000000, ch}, {8900000000000000000, ch}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PaidOutput> outputs = c.outputs;
        outputs.push_back({0, Lock::Data});
        const auto [raw, doc] = paying_tx(outputs);
        EXPECT_EQ(react_payment_ok(doc), c.ok);
        EXPECT_EQ(raw_output_payments(raw), output_payments(doc));
        EXPECT_EQ(react_payment_ok(raw_output_payments(raw)), c.ok);
        const json answer = {{"id", kReactTxid}, {"transaction", bytes_to_hex(raw)}};
        json made;
        ASSERT_TRUE(junglebus_tx_to_json(answer, made));
        EXPECT_EQ(react_payment_ok(made), c.ok);
        FetchedTx fetched;
        ASSERT_TRUE(fetched_tx_from_raw_answer(answer, fetched));
        EXPECT_EQ(output_payments(fetched), output_payments(doc));
    }
}

TEST_F(ReactionsTest, AReceivedReactionIsJudgedStoredAndShownOnce) {
    std::string printed;
    ASSERT_EQ(receive(paid_react(react_record(std::string(64, 'A'), "heart")), &printed),
              kReactTaken);
    // Root and txid lower-cased; the line names the reactor.
    const std::string pub = test::pubkey_of(kReactCarolIdentity);
    EXPECT_EQ(printed, "\n" +
                           tag_line("[VN-REACT]", {kReactTxid, kReactRoot, "heart", "carol", pub,
                                                   "1700000100", "Lobby"}) +
                           "\n");
    // As the tag table describes the line to VelkoNode.
    const json table = test::read_test_json("tag_table.json");
    for (const json& row : table["tags"]) {
        if (row["tag"] == "[VN-REACT]") {
            const std::vector<std::string> got =
                test::split_tag_fields(printed.substr(1, printed.size() - 2));
            EXPECT_EQ(got.size(), row["fields"].size() + 1);
        }
    }
    EXPECT_TRUE(react_exists(std::string(64, 'A'), "heart", pub));
    EXPECT_FALSE(react_exists(kReactRoot, "fire", pub));

    // The same transaction again (live feed, then history sync): nothing new.
    EXPECT_EQ(receive(paid_react(react_record(kReactRoot, "heart")), &printed), kReactTaken);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(stored(), 1u);
}

TEST_F(ReactionsTest, RefusedUnreadableAndUndecidedReactions) {
    json forged = react_record(kReactRoot, "heart");
    forged["emoji"] = "fire";  // the signature covers the name
    struct Case {
        const char* name;
        json tx;
        int code;
        std::function<void()> setup = [] {};
    } cases[] = {
        {"forged", paid_react(forged), kReactRefused},
        {"signed by a key that is not the handle's", paid_react(react_record(kReactRoot, "heart")),
         kReactRefused,
         [] {
             ::vn::testing::put_pki_cache_for_tests("carol", test::pubkey_of(kNotCarolsIdentity));
         }},
        {"paid 299",
         tx_with({payment_output(parlo(), 0.00000299)}, react_record(kReactRoot, "heart")),
         kReactRefused},
        {"root of 40 characters", paid_react(react_record(std::string(40, 'a'), "heart")),
         kReactRefused},
        {"unknown name", paid_react(react_record(kReactRoot, "Heart")), kReactRefused},
        {"no OP_RETURN output", tx_with({payment_output(parlo(), 0.000003)}, nullptr),
         kReactNotReaction},
        {"a chat record", paid_react(json{{"protocol", "ZPT-Parlo"}, {"type", "message"}}),
         kReactNotReaction},
        {"key service unreachable", paid_react(react_record(kReactRoot, "heart")), kReactUndecided,
         [] { ::vn::testing::clear_pki_cache_for_tests(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::vn::testing::put_pki_cache_for_tests("carol", test::pubkey_of(kReactCarolIdentity));
        c.setup();
        std::string printed;
        EXPECT_EQ(receive(c.tx, &printed), c.code);
        EXPECT_EQ(printed, "");
        EXPECT_EQ(stored(), 0u);
    }
    // Undecided is offered again by the live intake; refused is finished with.
    ::vn::testing::put_pki_cache_for_tests("carol", test::pubkey_of(kReactCarolIdentity));
    const json good = react_record(kReactRoot, "heart");
    ::vn::testing::clear_pki_cache_for_tests();
    EXPECT_FALSE(receive_react_record(kReactTxid, good, paid_react(good)));
    EXPECT_TRUE(receive_react_record(kReactTxid, forged, paid_react(forged)));

    // A payload given with a document whose OP_RETURN cannot be read: later.
    json truncated = tx_with({payment_output(parlo(), 0.000003)}, nullptr);
    EXPECT_EQ(receive_react(kReactTxid, &forged, truncated), kReactUnreadable);
}

TEST_F(ReactionsTest, BlockedReactorsAndOtherChannelsAreStoredSilently) {
    std::string printed;
    set_current_channel("dev");
    ASSERT_EQ(receive(paid_react(react_record(kReactRoot, "heart", "LOBBY")), &printed),
              kReactTaken);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(stored(), 1u);

    // Listed for its channel by a recall, in any letter case of the channel.
    {
        test::CapturedStdout out(false);
        print_cached_reactions("lobby", {std::string(64, 'A')});
        EXPECT_NE(out.text().find("[VN-REACT]"), std::string::npos);
    }
    {
        test::CapturedStdout out(false);
        cmd_block("carol");
    }
    test::CapturedStdout out(false);
    print_cached_reactions("lobby", {kReactRoot});
    EXPECT_EQ(out.text(), "");
}

TEST_F(ReactionsTest, ALocationWrittenAsANumberIsReadAsMessagesReadIt) {
    // A channel named by digits, its location written as a JSON number
    // (the signature covers the "channel" text): the reaction belongs to
    // that channel, as a message would.
    set_current_channel("42");
    std::string printed;
    ASSERT_EQ(
        receive(paid_react(react_record(kReactRoot, "heart", 42, {{"channel", "42"}})), &printed),
        kReactTaken);
    const std::string pub = test::pubkey_of(kReactCarolIdentity);
    EXPECT_EQ(printed, "\n" +
                           tag_line("[VN-REACT]", {kReactTxid, kReactRoot, "heart", "carol", pub,
                                                   "1700000100", "42"}) +
                           "\n");
}

TEST_F(ReactionsTest, ABlockedReactorInTheCurrentChannelIsStoredUnshown) {
    {
        test::CapturedStdout quiet(false);
        cmd_block("@Carol");
    }
    std::string printed;
    ASSERT_EQ(receive(paid_react(react_record(kReactRoot, "heart", "lobby")), &printed),
              kReactTaken);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(stored(), 1u);
}

TEST_F(ReactionsTest, CommandRefusalsPayNothing) {
    const std::string pub_line = "\n[VN-REACT-ERR]\x1f";
    struct Case {
        std::string id, name, reason, text;
        std::string channel = "lobby";
    } cases[] = {
        {std::string(63, 'a'), "heart", "fail", "Reaction was not sent."},
        {std::string(65, 'a'), "heart", "fail", "Reaction was not sent."},
        {std::string(63, 'a') + "g", "heart", "fail", "Reaction was not sent."},
        {kReactRoot, "Heart", "fail", "Reaction was not sent."},
        {std::string(64, 'B'), "heart", "channel", "Join a channel before leaving a reaction.",
         "channel ban"},
        // No wallet is loaded in the tests.
        {std::string(64, 'B'), "heart", "trel", "Connect Trel to leave a reaction."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id + " " + c.name);
        set_current_channel(c.channel);
        test::CapturedStdout out(true);  // printed on a console too
        cmd_react(c.id, c.name);
        std::string root = c.id;
        for (char& ch : root)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(out.text(),
                  pub_line + root + "\x1f" + c.name + "\x1f" + c.reason + "\n\n" + c.text + "\n");
    }
    EXPECT_EQ(stored(), 0u);
}

// The live intake stores a reaction without reading the history file first;
// the exit save that follows must not replace the stored history with it.
TEST_F(ReactionsTest, ALiveReactionSavedAtExitBeforeAnyRecallKeepsTheStoredHistory) {
    // The history a recall of an earlier run left in the file.
    {
        RecallCache earlier;
        {
            std::lock_guard<std::mutex> hold(earlier.lock);
            recall_cache_put_channel(earlier, ParloChat{.id = std::string(64, 'd'),
                                                        .type = "message",
                                                        .text = "kept from yesterday",
                                                        .name = "Dave",
                                                        .handle = "dave",
                                                        .location = "Lobby",
                                                        .ts = 1700000000});
        }
        ASSERT_TRUE(recall_cache_save_to(earlier, recall_cache_path(), ""));
    }

    // This run: a reaction arrives through the live feed, no recall is made,
    // and the program exits.
    ASSERT_EQ(receive(paid_react(react_record(kReactRoot, "heart"))), kReactTaken);
    recall_cache_save();

    RecallCache next_start;
    recall_cache_load_from(next_start, recall_cache_path(), "");
    EXPECT_EQ(next_start.react.count(kReactTxid), 1u);
    EXPECT_EQ(next_start.msg.count(std::string(64, 'd')), 1u)
        << "the stored chat history was replaced by this run's reaction";
}

}  // namespace
}  // namespace vn
