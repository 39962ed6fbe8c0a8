// Transactions for the readers' tests, as the services give them: raw bytes
// built byte by byte, their txid, the document WhatsOnChain gives for them
// (every member it lists, values in BSV) and JungleBus's raw answer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "node/core/answer_forms.h"
#include "support/base64_text.h"
#include "support/raw_tx_bytes.h"

namespace vn::test {

// The parent every test transaction spends: 32 bytes of 0xab, which read the
// same either way round.
inline std::string test_parent_txid() {
    std::string txid;
    for (int i = 0; i < 32; ++i)
        txid += "ab";
    return txid;
}

struct TestTx {
    Bytes raw;
    std::string txid;
    nlohmann::json doc;  // WhatsOnChain's document, unmined
};

// WhatsOnChain's document of a transaction raw_tx_with_outputs built.
inline nlohmann::json woc_document_of(const Bytes& raw, const std::vector<RawTxOutput>& outputs) {
    nlohmann::json vout = nlohmann::json::array();
    for (std::size_t n = 0; n < outputs.size(); ++n) {
        const Bytes& script = outputs[n].script;
        const bool data = script.size() >= 2 && (script[0] == 0x6a || script[1] == 0x6a);
        vout.push_back({{"value", static_cast<double>(outputs[n].sats) / 1e8},
                        {"n", n},
                        {"scriptPubKey",
                         {{"asm", ""},
                          {"hex", bytes_to_hex(script)},
                          {"type", data ? "nulldata" : "pubkeyhash"},
                          {"isTruncated", false}}}});
    }
    const std::string txid = txid_of_bytes(raw);
    return {{"txid", txid},
            {"hash", txid},
            {"version", 1},
            {"size", raw.size()},
            {"locktime", 0},
            {"vin", nlohmann::json::array({{{"txid", test_parent_txid()},
                                            {"vout", 0},
                                            {"scriptSig", {{"asm", ""}, {"hex", ""}}},
                                            {"sequence", 4294967295u}}})},
            {"vout", vout}};
}

inline TestTx test_tx(const std::vector<RawTxOutput>& outputs) {
    TestTx tx;
    tx.raw = raw_tx_with_outputs(outputs);
    tx.txid = txid_of_bytes(tx.raw);
    tx.doc = woc_document_of(tx.raw, outputs);
    return tx;
}

// A transaction whose one OP_RETURN output carries the text, beside a
// payment of `sats` (to a key of twenty 0xcd bytes) that makes it unique.
inline TestTx test_record_tx(const std::string& text, std::int64_t sats = 1) {
    Bytes pay = {0x76, 0xa9, 0x14};
    pay.insert(pay.end(), 20, 0xcd);
    pay.insert(pay.end(), {0x88, 0xac});
    return test_tx({{sats, pay}, {0, data_script(text)}});
}

// JungleBus's answer for the transaction: its bytes in Base64.
inline nlohmann::json junglebus_answer_of(const TestTx& tx) {
    return {{"id", tx.txid}, {"transaction", base64(tx.raw)}};
}

}  // namespace vn::test
