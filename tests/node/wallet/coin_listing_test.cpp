// The coin-listing reader against every member of a clean listing answer
// under a catalogue of mutations, and the binding of a listed coin to the
// output of its own transaction.
#include "node/wallet/coin_listing.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

namespace vn {
namespace coin_listing_cases {

using nlohmann::json;

// Base58 text is case-sensitive, which is why the upper-case mutation must fail for the address
// but not for the hex members.
const std::string kListed = "1BoatSLRHtKNngkdXEeobR76b53LETtpyT";
const std::string kAnotherAddress = "1A1zP1eP5QGefi2DMPTfTL5SLmv7DivfNa";
// SHA-256 of the listed address's P2PKH script, byte order reversed.
const std::string kListedScriptHash =
    "ce9302be003e28b6a7b711c4694263d88bfacf576fed1c663149b75b00016e3b";
// The P2PKH form: three opcode bytes, the 20-byte hash from byte 3 on, and two closing opcode
// bytes. The binding test below relies on that layout.
const std::string kListedScriptHex = "76a9147680adec8eabcabac676be9e83854ade0bd22cdb88ac";
const std::string kTxA = "4a5e1e4baab89f3a32518a88c31bc87f618f76673e2cc77ab2127b7afdeda33b";
const std::string kTxB = "0e3e2357e806b6cdb1f70b54c3a3a17b6714ee1f0e68bebb44a74b1efd512098";

// Built anew on each call, so a test may change its copy freely. The page token is non-empty so
// that the text mutations apply to it; "error" is empty, so they skip it. A member added here
// needs its row in still_readable(), or each of its mutations is expected to be refused.
json clean_answer() {
    return {{"address", kListed},
            {"script", kListedScriptHash},
            {"result",
             {{{"height", 861499},
               {"tx_pos", 1},
               {"tx_hash", kTxA},
               {"value", 154},
               {"isSpentInMempoolTx", false},
               {"status", "confirmed"}},
              {{"height", 0},
               {"tx_pos", 99},
               {"tx_hash", kTxB},
               {"value", 1000},
               {"isSpentInMempoolTx", false},
               {"status", "unconfirmed"}}}},
            {"error", ""},
            {"nextPageToken", "p2"}};
}

std::string upper(std::string s) {
    // The cast matters because toupper() is undefined for a negative char.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool non_empty_text(const json& v) {
    return v.is_string() && !v.get_ref<const std::string&>().empty();
}

// One mutation of a member: false when it leaves the member out.
using Mutation = std::function<bool(json&)>;

// Each function changes the value in place and returns true through the comma operator. The three
// that rework existing text return false, leaving the value alone, when it is not a non-empty
// text. A number such as "tx_pos" therefore gets 13 of the 16 mutations and a "tx_hash" gets all
// 16.
const std::map<std::string, Mutation>& catalogue() {
    static const std::map<std::string, Mutation> all = {
        {"delete", [](json&) { return false; }},
        {"null", [](json& v) { return v = nullptr, true; }},
        {"boolean", [](json& v) { return v = true, true; }},
        {"number", [](json& v) { return v = 7, true; }},
        {"negative", [](json& v) { return v = -1, true; }},
        {"fraction", [](json& v) { return v = 1.5, true; }},
        {"above-supply", [](json& v) { return v = 2100000000000001LL, true; }},
        {"beyond-64-bits", [](json& v) { return v = 18446744073709551615ULL, true; }},
        {"text", [](json& v) { return v = "x", true; }},
        {"number-as-text", [](json& v) { return v = "7", true; }},
        {"empty-array", [](json& v) { return v = json::array(), true; }},
        {"empty-object", [](json& v) { return v = json::object(), true; }},
        {"upper-case",
         [](json& v) { return non_empty_text(v) && (v = upper(v.get<std::string>()), true); }},
        {"id-short",
         [](json& v) { return non_empty_text(v) && (v = v.get<std::string>().substr(1), true); }},
        {"id-non-hex",
         [](json& v) {
             // Replaces the first character instead of adding one, so the length stays right and
             // only the digit is wrong.
             return non_empty_text(v) && (v = "g" + v.get<std::string>().substr(1), true);
         }},
        {"id-other-address", [](json& v) { return v = kAnotherAddress, true; }},
    };
    return all;
}

// Per member, the mutations after which the answer still reads (a member
// not named here reads after none of them); mutations that do not apply to
// a member's kind are no rows.
const std::map<std::string, std::set<std::string>>& still_readable() {
    // Looked up by member name, so both listed coins share one row. Readable does not mean that a
    // coin results: an empty "result" reads as no coins, and a true "isSpentInMempoolTx" reads but
    // drops its coin. For "value", 7 reads while 2100000000000001, one satoshi above 21 million
    // coins, does not.
    static const std::map<std::string, std::set<std::string>> table = {
        {"address", {"delete"}},
        {"script", {"delete", "upper-case"}},
        {"error", {"delete", "null"}},
        {"nextPageToken",
         {"delete", "null", "text", "number-as-text", "upper-case", "id-short", "id-non-hex",
          "id-other-address"}},
        {"result", {"empty-array"}},
        {"tx_hash", {"upper-case"}},
        {"tx_pos", {"number"}},
        {"value", {"number"}},
        {"height", {"delete", "number", "negative"}},
        {"isSpentInMempoolTx", {"delete", "boolean"}},
        // Not decided from: any kind reads.
        {"status",
         {"delete", "null", "boolean", "number", "negative", "fraction", "above-supply",
          "beyond-64-bits", "text", "number-as-text", "empty-array", "empty-object", "upper-case",
          "id-short", "id-non-hex", "id-other-address"}},
    };
    return table;
}

// The path only labels a failure; the member is the key into the table of readable mutations. The
// answer is complete, with this one change made.
struct Row {
    std::string path;
    std::string member;
    std::string mutation;
    json answer;
};

// Every member of a clean answer and of each of its entries, each under
// every mutation of the catalogue that applies to it.
std::vector<Row> mutated_rows(const json& clean = clean_answer()) {
    std::vector<Row> rows;
    // Shared by the top level and the entries. The rebuild function puts the changed member back
    // into a full answer, and a null pointer tells it to erase the member.
    auto mutate_members = [&](const json& object, const std::string& prefix,
                              const std::function<json(const std::string&, const json*)>& rebuild) {
        for (const auto& [key, value] : object.items()) {
            for (const auto& [name, mutation] : catalogue()) {
                // A fresh copy for each mutation, so that changes do not pile up on one value.
                json changed = value;
                const bool kept = mutation(changed);
                // False has two meanings here, and only the name tells them apart: "delete" asks
                // for a row without the member, any other name means that the mutation does not
                // apply.
                if (!kept && name != "delete")
                    continue;  // a text mutation on a member of another kind
                rows.push_back({prefix + key, key, name, rebuild(key, kept ? &changed : nullptr)});
            }
        }
    };
    mutate_members(clean, "", [&](const std::string& key, const json* changed) {
        json answer = clean;
        if (changed == nullptr)
            answer.erase(key);
        else
            answer[key] = *changed;
        return answer;
    });
    // The const lookup of "result" requires the member to exist, so a clean answer passed in must
    // have that array.
    for (std::size_t n = 0; n < clean["result"].size(); ++n) {
        mutate_members(clean["result"][n], "result[" + std::to_string(n) + "].",
                       [&](const std::string& key, const json* changed) {
                           json answer = clean;
                           // A reference into the local copy, so the change is part of the answer
                           // returned below.
                           json& entry = answer["result"][n];
                           if (changed == nullptr)
                               entry.erase(key);
                           else
                               entry[key] = *changed;
                           return answer;
                       });
    }
    return rows;
}

// One page serves all three calls on purpose. Two coins after the second read, not four, show that
// the reader replaces what was there, and the refused third read must leave the page empty.
TEST(CoinListing, TheCleanAnswerReadsWhole) {
    CoinListingPage page;
    ASSERT_TRUE(read_coin_listing(clean_answer(), kListed, page));
    ASSERT_EQ(page.coins.size(), 2u);
    EXPECT_EQ(page.coins[0].txid, kTxA);
    EXPECT_EQ(page.coins[0].vout, 1);
    EXPECT_EQ(page.coins[0].sats, 154);
    EXPECT_EQ(page.coins[0].height, 861499);
    EXPECT_EQ(page.coins[1].vout, 99);
    EXPECT_EQ(page.next_token, "p2");
    // The same coins as a bare array (the flat listing), which names no address.
    ASSERT_TRUE(read_coin_listing(clean_answer()["result"], kListed, page));
    EXPECT_EQ(page.coins.size(), 2u);
    // Asked for another address, the answer is about the wrong one.
    EXPECT_FALSE(read_coin_listing(clean_answer(), kAnotherAddress, page));
    EXPECT_TRUE(page.coins.empty());
}

TEST(CoinListing, EveryMemberUnderEveryMutationReadsOnlyWhereItsFormAllows) {
    const std::vector<Row> rows = mutated_rows();
    // Without rows the loop would check nothing and still pass.
    ASSERT_FALSE(rows.empty());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path + " " + row.mutation);
        const auto allowed = still_readable().find(row.member);
        const bool readable =
            allowed != still_readable().end() && allowed->second.count(row.mutation) != 0;
        CoinListingPage page;
        EXPECT_EQ(read_coin_listing(row.answer, kListed, page), readable);
        // One bad entry refuses the whole answer: a broken second coin must not leave the intact
        // first one in the page.
        if (!readable) {
            EXPECT_TRUE(page.coins.empty());
            continue;
        }
        // A readable answer gives each coin with its txid in the one form.
        for (const Utxo& coin : page.coins)
            EXPECT_TRUE(coin.txid == kTxA || coin.txid == kTxB) << coin.txid;
    }
}

// The address's unconfirmed history: the transactions that may spend its coins.
json clean_history() {
    return {{"address", kListed},
            {"script", kListedScriptHash},
            {"result", {{{"tx_hash", kTxB}}, {{"tx_hash", kTxA}}}},
            {"error", ""}};
}

// The vector is reused as the page is above: a second read does not append, and a refusal empties
// it.
TEST(HistoryListing, TheCleanAnswerGivesItsTxidsInOrderAndOnlyForTheAskedAddress) {
    std::vector<std::string> txids;
    ASSERT_TRUE(read_history_listing(clean_history(), kListed, txids));
    EXPECT_EQ(txids, (std::vector<std::string>{kTxB, kTxA}));
    ASSERT_TRUE(read_history_listing(clean_history()["result"], kListed, txids));
    EXPECT_EQ(txids.size(), 2u);
    EXPECT_FALSE(read_history_listing(clean_history(), kAnotherAddress, txids));
    EXPECT_TRUE(txids.empty());
}

TEST(HistoryListing, EveryMemberUnderEveryMutationReadsOnlyWhereItsFormAllows) {
    // Hides the function of the same name within this test. The entries hold only a txid, so the
    // coin members have no rows.
    const std::map<std::string, std::set<std::string>> still_readable = {
        {"address", {"delete"}},       {"script", {"delete", "upper-case"}},
        {"error", {"delete", "null"}}, {"result", {"empty-array"}},
        {"tx_hash", {"upper-case"}},
    };
    const std::vector<Row> rows = mutated_rows(clean_history());
    ASSERT_FALSE(rows.empty());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path + " " + row.mutation);
        const auto allowed = still_readable.find(row.member);
        const bool readable =
            allowed != still_readable.end() && allowed->second.count(row.mutation) != 0;
        std::vector<std::string> txids;
        EXPECT_EQ(read_history_listing(row.answer, kListed, txids), readable);
        // Compared with the lower-case constants, so a txid mutated to upper case must come out in
        // lower case.
        for (const std::string& txid : txids) {
            EXPECT_TRUE(txid == kTxA || txid == kTxB) << txid;
        }
        if (!readable) {
            EXPECT_TRUE(txids.empty());
        }
    }
}

// Such a coin is left out while the answer still reads. That differs from a malformed member: a
// value of 0 drops one coin, a value of -1 refuses the listing.
TEST(CoinListing, CoinsSpentInTheMempoolOrOfNoValueAreNoMoney) {
    struct Case {
        const char* member;
        json value;
    };
    const Case cases[] = {{"isSpentInMempoolTx", true}, {"value", 0}};
    for (const Case& c : cases) {
        json answer = clean_answer();
        answer["result"][0][c.member] = c.value;
        CoinListingPage page;
        ASSERT_TRUE(read_coin_listing(answer, kListed, page)) << c.member;
        ASSERT_EQ(page.coins.size(), 1u);
        EXPECT_EQ(page.coins[0].txid, kTxB);
    }
}

// Transaction, index, value and script must all agree. Most refused cases alter a single part of a
// good coin, so each check is tested by itself.
TEST(CoinListing, ACoinIsTheAddressesOnlyWhereItsTransactionPaysItTheListedValue) {
    ChainTx tx;
    tx.txid = kTxA;
    Bytes listed_script;
    ASSERT_TRUE(hex_to_bytes(kListedScriptHex, listed_script));
    Bytes other_script = listed_script;
    // Byte 3 is the first byte of the address hash, 0x76 turned into 0x77: still a well-formed
    // P2PKH script, but for another address.
    other_script[3] ^= 0x01;
    // Starts with the address's script and goes on after it, and such an output still counts as
    // the address's own.
    Bytes inscribed = listed_script;
    for (std::uint8_t op : {0x00, 0x63, 0x01, 0x61, 0x68})  // OP_FALSE OP_IF <"a"> OP_ENDIF
        inscribed.push_back(op);
    Bytes inside = {0x6a};  // the address's script neither opening nor closing it
    inside.insert(inside.end(), listed_script.begin(), listed_script.end());
    inside.push_back(0x6a);
    // The position in this list is the output index used by the cases. There are five outputs, so
    // index 5 is the first one past the end.
    tx.outputs = {{5000, listed_script},
                  {700, other_script},
                  {0, Bytes{0x00, 0x6a}},
                  {1, inscribed},
                  {9, inside}};
    struct Case {
        std::string what;
        std::string txid;
        std::int32_t vout;
        std::int64_t sats;
        std::string address;
        bool bound;
    };
    const Case cases[] = {
        {"its own output", kTxA, 0, 5000, kListed, true},
        {"its own output, txid in upper case", upper(kTxA), 0, 5000, kListed, true},
        {"another value listed", kTxA, 0, 4999, kListed, false},
        {"an output paying another script", kTxA, 1, 700, kListed, false},
        {"an inscription on the address's script", kTxA, 3, 1, kListed, true},
        {"the address's script inside another", kTxA, 4, 9, kListed, false},
        {"an output the transaction does not have", kTxA, 5, 5000, kListed, false},
        {"a negative index", kTxA, -1, 5000, kListed, false},
        {"another transaction", kTxB, 0, 5000, kListed, false},
        {"another address asked", kTxA, 0, 5000, kAnotherAddress, false},
    };
    for (const Case& c : cases) {
        const Utxo coin{c.txid, c.vout, c.sats, 1};
        EXPECT_EQ(output_pays_address(tx, coin, c.address), c.bound) << c.what;
    }
}

// Text that is no address gives an empty string instead of a hash, so a caller has to check for
// that before using the result.
TEST(CoinListing, TheScriptHashIsThatOfTheAddressesP2pkhScript) {
    EXPECT_EQ(address_script_hash(kListed), kListedScriptHash);
    EXPECT_EQ(address_script_hash("not an address"), "");
}

}  // namespace coin_listing_cases
}  // namespace vn
