// The transaction reader: one transaction read the same on every road (a
// WhatsOnChain document, a raw answer in hex or Base64, a document carrying
// its bytes), the faults that make an answer unreadable, and every member of
// a clean answer mutated in turn, which may leave the answer unreadable but
// never make it read as another transaction.
#include "node/chain/chain_tx.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "node/core/answer_forms.h"
#include "node/wallet/keys.h"
#include "support/tx_documents.h"

namespace vn {
namespace {

using nlohmann::json;

// Shared by both answer builders and expected_tx, so that a document and a raw answer can be
// compared with one and the same ChainTx.
constexpr std::int64_t kBlockTime = 1700000000;
constexpr std::int64_t kBlockHeight = 820000;

std::string upper_case(std::string text) {
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // a plain char may hold.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// Fills the whole 20-byte hash with one value, so different letters give different scripts: 'c'
// makes twenty bytes of 0x63.
Bytes pay_script(char seed) {
    std::array<std::uint8_t, 20> hash{};
    hash.fill(static_cast<std::uint8_t>(seed));
    return p2pkh_script(hash);
}

// The data output stands between two payments that differ in value and script, so a dropped or
// swapped output shows in a comparison. The 300 satoshis of the first are the 0.000003 coins that
// the faults below alter.
const std::vector<test::RawTxOutput> kOutputs = {
    {300, pay_script('c')},
    {0, test::data_script(R"({"protocol":"ZPT-Parlo","type":"react"})")},
    {123456789, pay_script('d')},
};

Bytes raw_tx(const std::vector<test::RawTxOutput>& outputs) {
    return test::raw_tx_with_outputs(outputs);
}

// The document WhatsOnChain gives for the transaction once it is mined.
json woc_document(const Bytes& raw, const std::vector<test::RawTxOutput>& outputs) {
    json doc = test::woc_document_of(raw, outputs);
    doc["blockhash"] = std::string(64, '0');
    doc["confirmations"] = 2;
    doc["time"] = kBlockTime;
    doc["blocktime"] = kBlockTime;
    doc["blockheight"] = kBlockHeight;
    // The addresses and the opReturn member have no counterpart in expected_tx. They are here so
    // that the reader meets them, and the mutation test changes them too.
    doc["vout"][0]["scriptPubKey"]["addresses"] = {"1BoatSLRHtKNngkdXEeobR76b53LETtpyT"};
    doc["vout"][1]["scriptPubKey"]["opReturn"] = nullptr;
    return doc;
}

// JungleBus's answer for the mined transaction: its bytes in Base64.
json junglebus_answer(const Bytes& raw) {
    return {{"id", txid_of_bytes(raw)},           {"transaction", test::base64(raw)},
            {"block_hash", std::string(64, '0')}, {"block_height", kBlockHeight},
            {"block_time", kBlockTime},           {"block_index", 4}};
}

// Built field by field, without the reader under test. The outputs come from kOutputs and not from
// the bytes passed in, so it is right only for a transaction made from kOutputs.
ChainTx expected_tx(const Bytes& raw) {
    ChainTx tx;
    tx.txid = txid_of_bytes(raw);
    tx.inputs = {{test::test_parent_txid(), 0}};
    for (const test::RawTxOutput& output : kOutputs)
        tx.outputs.push_back({output.sats, output.script});
    tx.time = kBlockTime;
    // JungleBus's answer gives a single block_time, while the document gives time and blocktime.
    // Both fields are expected to be filled on either road.
    tx.block_time = kBlockTime;
    tx.block_height = kBlockHeight;
    return tx;
}

TEST(ChainTxRead, OneTransactionReadsTheSameOnEveryRoad) {
    const Bytes raw = raw_tx(kOutputs);
    const std::string txid = txid_of_bytes(raw);
    json hex_answer = junglebus_answer(raw);
    // The same member holds hex here and Base64 in the plain answer, with nothing in the answer
    // saying which, so the reader has to tell the two apart.
    hex_answer["transaction"] = bytes_to_hex(raw);
    json carried = woc_document(raw, kOutputs);
    // This document describes the outputs and carries the bytes as well, so two accounts of the
    // same transaction have to agree.
    carried["hex"] = bytes_to_hex(raw);
    const json roads[] = {woc_document(raw, kOutputs), junglebus_answer(raw), hex_answer, carried};
    for (const json& answer : roads) {
        ChainTx read;
        ASSERT_TRUE(read_tx_answer(txid, answer, read)) << answer.dump();
        EXPECT_EQ(read, expected_tx(raw)) << answer.dump();
        // Asked in upper case: the same txid under the one form.
        ASSERT_TRUE(read_tx_answer(upper_case(txid), answer, read));
        // The result carries the lower-case txid even when the caller asked in upper case, so
        // txids can be compared as plain strings afterwards.
        EXPECT_EQ(read.txid, txid);
    }
    ChainTx bare;
    ASSERT_TRUE(read_raw_tx(txid, raw, bare));
    // Raw bytes hold no block time or height, so only the outputs and inputs are compared, not the
    // whole ChainTx.
    EXPECT_EQ(bare.outputs, expected_tx(raw).outputs);
    EXPECT_EQ(bare.inputs, expected_tx(raw).inputs);

    json payload;
    // The payload sits in the second output, so the search has to go past the payment in front of
    // it.
    ASSERT_TRUE(chain_tx_payload(bare, payload));
    EXPECT_EQ(payload["type"], "react");
    EXPECT_TRUE(chain_tx_has_op_return(bare));
}

// Named faults of the kinds the services were seen to send: each leaves the
// answer unreadable (a clean copy of each answer reads).
TEST(ChainTxRead, AnswersThatDoNotReadWhole) {
    const Bytes raw = raw_tx(kOutputs);
    const std::string txid = txid_of_bytes(raw);
    std::vector<test::RawTxOutput> other_outputs = kOutputs;
    // One satoshi more gives different bytes and so a different txid, while the transaction keeps
    // the same shape and can still be read by itself.
    other_outputs[0].sats = 301;
    const Bytes other = raw_tx(other_outputs);
    // Each call changes a freshly built document, so no fault carries over into the next case.
    const auto doc = [&](std::function<void(json&)> change) {
        json d = woc_document(raw, kOutputs);
        change(d);
        return d;
    };
    const auto answer = [&](std::function<void(json&)> change) {
        json a = junglebus_answer(raw);
        change(a);
        return a;
    };
    // Two of the amounts in numbers: 0.000003001 coins are 300.1 satoshis, which is no whole
    // amount, and 21000000.00000001 coins are one satoshi above the supply.
    struct Case {
        const char* name;
        json answer;
    } cases[] = {
        {"an output value as text", doc([](json& d) { d["vout"][0]["value"] = "0.000003"; })},
        {"an output value null", doc([](json& d) { d["vout"][0]["value"] = nullptr; })},
        {"an output value missing", doc([](json& d) { d["vout"][0].erase("value"); })},
        {"vout cut to the OP_RETURN", doc([](json& d) { d["vout"].erase(0); })},
        {"no outputs", doc([](json& d) { d["vout"] = json::array(); })},
        {"outputs out of their order", doc([](json& d) { std::swap(d["vout"][0], d["vout"][2]); })},
        {"a fraction of a satoshi", doc([](json& d) { d["vout"][0]["value"] = 0.000003001; })},
        {"a negative value", doc([](json& d) { d["vout"][0]["value"] = -0.000003; })},
        {"a value above the supply",
         doc([](json& d) { d["vout"][0]["value"] = 21000000.00000001; })},
        {"a script without its hex",
         doc([](json& d) { d["vout"][1]["scriptPubKey"].erase("hex"); })},
        {"a script cut short",
         doc([](json& d) { d["vout"][1]["scriptPubKey"]["isTruncated"] = true; })},
        {"a script of odd hex", doc([](json& d) { d["vout"][1]["scriptPubKey"]["hex"] = "6a0"; })},
        {"no inputs listed", doc([](json& d) { d.erase("vin"); })},
        {"an input's txid cut",
         doc([](json& d) { d["vin"][0]["txid"] = test::test_parent_txid().substr(1); })},
        {"another transaction's txid", doc([&](json& d) { d["txid"] = txid_of_bytes(other); })},
        {"no txid", doc([](json& d) { d.erase("txid"); })},
        {"a txid with a suffix", doc([&](json& d) { d["txid"] = txid + "_0"; })},
        {"a block time as text", doc([](json& d) { d["time"] = "1700000000"; })},
        {"a negative block height", doc([](json& d) { d["blockheight"] = -1; })},
        {"bytes of another transaction",
         answer([&](json& a) { a["transaction"] = bytes_to_hex(other); })},
        {"bytes and an id of another transaction", answer([&](json& a) {
             // Bytes and id are replaced together, so the answer agrees with itself. Only a
             // comparison with the txid that was asked for can refuse it.
             a["transaction"] = bytes_to_hex(other);
             a["id"] = txid_of_bytes(other);
         })},
        {"a document carrying bytes of another transaction",
         doc([&](json& d) { d["hex"] = bytes_to_hex(other); })},
        {"carried bytes that are no text", answer([](json& a) { a["transaction"] = 5; })},
        {"hex and transaction disagreeing",
         answer([&](json& a) { a["hex"] = bytes_to_hex(other); })},
    };
    ChainTx read;
    // The clean answers must read first, or the refusals below would prove nothing. They also
    // leave `read` filled, so the first fault shows that a refusal empties the result and does not
    // keep the old transaction.
    ASSERT_TRUE(read_tx_answer(txid, woc_document(raw, kOutputs), read));
    ASSERT_TRUE(read_tx_answer(txid, junglebus_answer(raw), read));
    for (const Case& c : cases) {
        EXPECT_FALSE(read_tx_answer(txid, c.answer, read)) << c.name;
        EXPECT_EQ(read, ChainTx{}) << c.name;
    }
    // Asked for another txid, the clean answers are not about it.
    EXPECT_FALSE(read_tx_answer(txid_of_bytes(other), woc_document(raw, kOutputs), read));
    EXPECT_FALSE(read_tx_answer(txid_of_bytes(other), junglebus_answer(raw), read));
}

// Raw amounts: eight bytes that may hold more than the supply, or a value of
// 2^63 and more, which as a signed amount would read negative.
TEST(ChainTxRead, RawAmountsBeyondTheSupplyAreNoAmount) {
    // The supply is 21,000,000 coins of 100,000,000 satoshis, that is 2,100,000,000,000,000. That
    // amount is still readable, and one satoshi more is not.
    struct Case {
        std::uint64_t sats;
        bool readable;
    } cases[] = {
        {0, true},
        {2'100'000'000'000'000, true},
        {2'100'000'000'000'001, false},
        {0x8000000000000000ull, false},
        {0xffffffffffffffffull, false},
    };
    for (const Case& c : cases) {
        std::vector<test::RawTxOutput> outputs = kOutputs;
        // The cast keeps the 64 bits as they are: 0xffffffffffffffff becomes -1 in the signed
        // field.
        outputs[0].sats = static_cast<std::int64_t>(c.sats);
        const Bytes raw = raw_tx(outputs);
        ChainTx read;
        // The txid is computed from these same bytes, so a refusal can come only from the amount
        // and not from a txid that does not match.
        EXPECT_EQ(read_raw_tx(txid_of_bytes(raw), raw, read), c.readable) << c.sats;
        EXPECT_EQ(read_tx_answer(txid_of_bytes(raw), junglebus_answer(raw), read), c.readable)
            << c.sats;
        if (c.readable) {
            EXPECT_EQ(read.outputs[0].sats, static_cast<std::int64_t>(c.sats));
        }
    }
    // Bytes past the lock time, or ending inside it, are no transaction.
    Bytes raw = raw_tx(kOutputs);
    // Here too the txid is taken from the altered bytes, which leaves the extra byte at the end as
    // the only reason to refuse.
    raw.push_back(0);
    ChainTx read;
    EXPECT_FALSE(read_raw_tx(txid_of_bytes(raw), raw, read));
    // Takes off the byte added above and one more, so the four-byte lock time is left with three.
    raw.resize(raw.size() - 2);
    EXPECT_FALSE(read_raw_tx(txid_of_bytes(raw), raw, read));
}

// Every member path of a clean answer, each changed by one mutation of the
// catalogue.
struct Mutation {
    // More than a label for messages: the last test compares it with "deleted" and "null" to
    // decide what may change, so renaming those two entries changes what it accepts.
    std::string name;
    // Works on the container and not on the value, because a member can be deleted only through
    // its parent. For an array the key is the index written as text.
    std::function<void(json& parent, const std::string& key)> apply;
};

void set_member(json& parent, const std::string& key, json value) {
    // An array takes a numeric index, and nlohmann::json throws when an array is indexed with a
    // string, so the key is converted first.
    if (parent.is_array())
        parent[std::stoul(key)] = std::move(value);
    else
        parent[key] = std::move(value);
}

// The clean value decides which mutations are added: a wrong type is always among them, while cut
// text or a negative number is tried only where it fits the value.
std::vector<Mutation> mutation_catalogue(const json& sample) {
    std::vector<Mutation> all = {
        {"deleted",
         [](json& parent, const std::string& key) {
             // Erasing from an array moves the later elements down, so deleting output 0 puts the
             // data output in its place.
             if (parent.is_array())
                 parent.erase(std::stoul(key));
             else
                 parent.erase(key);
         }},
        {"null", [](json& p, const std::string& k) { set_member(p, k, nullptr); }},
        {"true", [](json& p, const std::string& k) { set_member(p, k, true); }},
        {"[]", [](json& p, const std::string& k) { set_member(p, k, json::array()); }},
        {"{}", [](json& p, const std::string& k) { set_member(p, k, json::object()); }},
    };
    if (!sample.is_number())
        all.push_back({"7", [](json& p, const std::string& k) { set_member(p, k, 7); }});
    if (!sample.is_string())
        all.push_back({"text", [](json& p, const std::string& k) { set_member(p, k, "x"); }});
    if (sample.is_string()) {
        const std::string text = sample.get<std::string>();
        const auto text_mutation = [&](std::string name, std::string changed) {
            // The changed text is captured by value, because the mutation runs after this function
            // has returned and its locals are gone.
            all.push_back({std::move(name), [changed](json& p, const std::string& k) {
                               set_member(p, k, changed);
                           }});
        };
        // Text without lower-case letters stays the same here. That does no harm, since the test
        // accepts an answer that reads as the clean transaction.
        text_mutation("upper case", upper_case(text));
        // Empty text has no character to cut or replace, and substr(1) on it would throw.
        if (!text.empty()) {
            text_mutation("one character short", text.substr(0, text.size() - 1));
            text_mutation("a non-hex digit", "g" + text.substr(1));
        }
        text_mutation("an extra _1 part", text + "_1");
    }
    if (sample.is_number()) {
        all.push_back({"negative", [](json& p, const std::string& k) { set_member(p, k, -1); }});
        all.push_back({"a half", [](json& p, const std::string& k) { set_member(p, k, 0.5); }});
        all.push_back({"huge", [](json& p, const std::string& k) { set_member(p, k, 1e30); }});
    }
    return all;
}

// The paths of every member, as JSON pointers.
std::vector<json::json_pointer> member_paths(const json& answer) {
    std::vector<json::json_pointer> paths;
    // A std::function and not a plain lambda, because the walk has to call itself by name. It
    // refers to locals, so it must not outlive this call.
    const std::function<void(const json&, const json::json_pointer&)> walk =
        [&](const json& value, const json::json_pointer& at) {
            if (value.is_object()) {
                for (auto it = value.begin(); it != value.end(); ++it) {
                    // A container is listed before its own members: /vout, then /vout/0, then
                    // /vout/0/value. The root is left out, so each path has a parent for a
                    // mutation to work on.
                    paths.push_back(at / it.key());
                    walk(it.value(), at / it.key());
                }
            } else if (value.is_array()) {
                for (std::size_t i = 0; i < value.size(); ++i) {
                    paths.push_back(at / i);
                    walk(value[i], at / i);
                }
            }
        };
    walk(answer, json::json_pointer());
    return paths;
}

// The members an answer may leave out while the transaction is not mined.
bool is_block_member(const std::string& key) {
    // Holds the names of both services, two of them with underscores for JungleBus. The block hash
    // and the confirmations are not among them, so losing those gets no allowance.
    return key == "time" || key == "blocktime" || key == "blockheight" || key == "block_time" ||
           key == "block_height";
}

TEST(ChainTxRead, NoMutationOfAnyMemberReadsAsAnotherTransaction) {
    const Bytes raw = raw_tx(kOutputs);
    const std::string txid = txid_of_bytes(raw);
    const ChainTx clean = expected_tx(raw);
    for (const json& answer : {woc_document(raw, kOutputs), junglebus_answer(raw)}) {
        for (const json::json_pointer& path : member_paths(answer)) {
            // The catalogue is made from the clean value at this path, and each mutation gets its
            // own copy of the answer, so exactly one member differs at a time.
            for (const Mutation& mutation : mutation_catalogue(answer.at(path))) {
                json mutated = answer;
                mutation.apply(mutated.at(path.parent_pointer()), path.back());
                ChainTx read;
                // Refusing a mutated answer is always allowed, but the result must then be empty,
                // with no half-read transaction left in it.
                if (!read_tx_answer(txid, mutated, read)) {
                    EXPECT_EQ(read, ChainTx{});
                    continue;
                }
                ChainTx expected = clean;
                // A block member left out or null: the answer of a transaction
                // not mined yet, the same transaction.
                if (is_block_member(path.back()) &&
                    (mutation.name == "deleted" || mutation.name == "null")) {
                    // Taking the three block fields from the result leaves them unchecked for this
                    // mutation only. The txid, inputs and outputs must still match the clean
                    // transaction.
                    expected.time = read.time;
                    expected.block_time = read.block_time;
                    expected.block_height = read.block_height;
                }
                // For example, a block height of -1 may be refused, or may read as 820000 if
                // another source gives it, but a result that holds -1 fails here.
                EXPECT_EQ(read, expected) << path.to_string() << " " << mutation.name;
            }
        }
    }
}

}  // namespace
}  // namespace vn
