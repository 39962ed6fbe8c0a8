// A transaction document is the asked transaction only when the bytes it
// stands for hash to the asked txid: a mainnet transaction and the genesis
// coinbase as WhatsOnChain describes them bind; every altered member, a
// document of another txid and raw bytes that do not hash to it do not.
#include "node/chain/tx_doc_bytes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>

#include "../wallet/tx_test_support.h"
#include "node/core/answer_forms.h"
#include "support/test_files.h"

namespace vn {
namespace {

using nlohmann::json;

// Checks the binding of a transaction document to a txid by going from known raw bytes to a
// document and back. woc_document describes the parsed bytes as JSON, and the tests pass that JSON
// to tx_doc_rebuilt_bytes and bind_tx_doc. The first test proves the untouched document binds, so
// in the second a refusal can be put down to the single altered member. The last test gives the
// raw bytes inside the document and looks at the outputs the binding leaves there.
Bytes doc_test_bytes(const std::string& hex) {
    Bytes out;
    // EXPECT rather than ASSERT, because gtest's fatal checks return without a value and so do not
    // compile in a function that returns one.
    EXPECT_TRUE(hex_to_bytes(hex, out));
    return out;
}

// The document WhatsOnChain gives for raw bytes (values in BSV).
json woc_document(const std::string& txid, const Bytes& raw) {
    test::RawTx tx;
    EXPECT_TRUE(test::parse_raw_tx(raw, tx));
    json vin = json::array();
    for (const test::RawInput& in : tx.inputs) {
        // A coinbase input spends no earlier output and carries the index 0xffffffff, so its
        // script goes under "coinbase", with no txid, vout or scriptSig.
        if (in.vout == 0xffffffff) {
            vin.push_back({{"coinbase", bytes_to_hex(in.script)}, {"sequence", in.sequence}});
            continue;
        }
        vin.push_back({{"txid", test::display_txid(in.txid)},
                       {"vout", in.vout},
                       {"scriptSig", {{"asm", ""}, {"hex", bytes_to_hex(in.script)}}},
                       {"sequence", in.sequence}});
    }
    json vout = json::array();
    for (std::size_t n = 0; n < tx.outputs.size(); ++n) {
        // Satoshis become a floating-point amount, 1070000 giving 0.0107, so a rebuild has to get
        // back the exact whole number or the hash differs.
        vout.push_back({{"value", static_cast<double>(tx.outputs[n].sats) / 1e8},
                        {"n", n},
                        {"scriptPubKey",
                         {{"hex", bytes_to_hex(tx.outputs[n].script)}, {"isTruncated", false}}}});
    }
    // No "hex" member is given, which forces the bytes to be rebuilt from the other members. Block
    // height and time are not part of a transaction's bytes and do not affect its txid.
    return {{"txid", txid},      {"hash", txid}, {"version", tx.version},    {"size", raw.size()},
            {"vin", vin},        {"vout", vout}, {"locktime", tx.lock_time}, {"blockheight", 1},
            {"time", 1231006505}};
}

struct Known {
    std::string txid;
    Bytes raw;
};

// The order matters: the tests take the wallet transaction as [0] and the genesis coinbase as [1].
std::vector<Known> known_transactions() {
    std::vector<Known> out;
    const json wallet = test::read_test_json("wallet/raw_transactions.json");
    for (const json& t : wallet["transactions"])
        out.push_back({t["txid"], doc_test_bytes(t["hex"])});
    for (const json& t : test::read_test_json("chain/raw_txs.json")) {
        if (t.value("name", "") == "mainnet genesis coinbase")
            out.push_back({t["txid"], doc_test_bytes(t["hex"])});
    }
    EXPECT_EQ(out.size(), 2u);
    return out;
}

TEST(TxDocBytes, ADocumentOfTheTransactionBindsToItsTxid) {
    for (const Known& k : known_transactions()) {
        SCOPED_TRACE(k.txid);
        // Built anew before the second binding below, since bind_tx_doc may rewrite the document
        // it is given.
        json doc = woc_document(k.txid, k.raw);
        Bytes rebuilt;
        ASSERT_TRUE(tx_doc_rebuilt_bytes(doc, rebuilt));
        EXPECT_EQ(rebuilt, k.raw);
        EXPECT_EQ(txid_of_bytes(rebuilt), k.txid);
        EXPECT_TRUE(bind_tx_doc(k.txid, doc));
        // The asked txid in upper case is the same txid.
        doc = woc_document(k.txid, k.raw);
        std::string upper = k.txid;
        // The cast to unsigned char is needed because std::toupper is undefined for negative
        // values.
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(bind_tx_doc(upper, doc));
    }
}

TEST(TxDocBytes, AnAlteredDocumentIsNotTheAskedTransaction) {
    const std::vector<Known> known = known_transactions();
    // The alterations reach into vout[1], so this must be the transaction with two outputs.
    const Known& tx = known[0];
    const std::string other = known[1].txid;
    struct Case {
        const char* name;
        // Edits a good document in place. In the two "hex" cases the other members still describe
        // the right transaction, so a refusal shows that wrong or unreadable raw bytes are not
        // passed over in favour of those members.
        std::function<void(json&)> alter;
    } cases[] = {
        {"another txid named", [&](json& d) { d["txid"] = other; }},
        {"another hash named", [&](json& d) { d["hash"] = other; }},
        {"txid of another kind", [](json& d) { d["txid"] = 5; }},
        {"txid cut short", [&](json& d) { d["txid"] = tx.txid.substr(1); }},
        {"an output value changed", [](json& d) { d["vout"][0]["value"] = 0.01; }},
        {"an output value as a text", [](json& d) { d["vout"][0]["value"] = "0.0107"; }},
        {"an output value missing", [](json& d) { d["vout"][0].erase("value"); }},
        {"an output script changed",
         [](json& d) { d["vout"][1]["scriptPubKey"]["hex"] = "6a0131"; }},
        {"an output script truncated",
         [](json& d) { d["vout"][1]["scriptPubKey"]["isTruncated"] = true; }},
        {"an output left out", [](json& d) { d["vout"].erase(1); }},
        {"no outputs", [](json& d) { d["vout"] = json::array(); }},
        {"an input left out", [](json& d) { d["vin"].erase(0); }},
        {"an input sequence changed", [](json& d) { d["vin"][0]["sequence"] = 0; }},
        {"an input script missing", [](json& d) { d["vin"][0].erase("scriptSig"); }},
        {"the version as a text", [](json& d) { d["version"] = "1"; }},
        {"the lock time missing", [](json& d) { d.erase("locktime"); }},
        {"raw bytes of another transaction",
         [&](json& d) { d["hex"] = bytes_to_hex(known[1].raw); }},
        {"raw bytes that are no hex", [](json& d) { d["hex"] = "zz"; }},
        {"not an object", [](json& d) { d = json::array(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json doc = woc_document(tx.txid, tx.raw);
        c.alter(doc);
        EXPECT_FALSE(bind_tx_doc(tx.txid, doc));
    }
    // Here the document is good and only the asked txid is malformed.
    json doc = woc_document(tx.txid, tx.raw);
    EXPECT_FALSE(bind_tx_doc("not a txid", doc));
}

// A document that carries the raw bytes is read from them: its outputs are
// those of the bytes, whatever it said.
TEST(TxDocBytes, RawBytesThatHashToTheTxidGiveTheOutputs) {
    // A copy, because the vector returned here is gone at the end of the statement.
    const Known tx = known_transactions()[0];
    // The single output has no value, and version, inputs and lock time are absent, so only "hex"
    // can give the transaction.
    json doc{{"txid", tx.txid},
             {"hex", bytes_to_hex(tx.raw)},
             {"vout", json::array({{{"scriptPubKey", {{"hex", "6a"}}}}})}};
    ASSERT_TRUE(bind_tx_doc(tx.txid, doc));
    // Two outputs where the document named one show that vout was replaced; the check also guards
    // the indexing below.
    ASSERT_EQ(doc["vout"].size(), 2u);
    EXPECT_EQ(doc["vout"][0]["scriptPubKey"]["hex"],
              "76a91420bb5c3bfaef0231dc05190e7f1c8e22e098991e88ac");
}

}  // namespace
}  // namespace vn
