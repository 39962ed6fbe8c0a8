// Transaction documents of every indexer and the record payloads in them: the
// OP_RETURN search, its usability test, the push reader and the message time.
#include "fuzz_support.h"
#include "node/chain/payload_parse.h"
#include "node/core/json_parse.h"

// Feeds the same text first to the readers that take raw text, then, if it parses as JSON, to
// those that take a transaction document. An accepted payload must name the Parlo protocol or,
// from a transaction, be an object.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vn::fuzz::isolate_process();
    const std::string_view text = vn::fuzz::as_text(data, size);
    std::string pushed;
    vn::op_return_push_data(text, pushed);
    nlohmann::json payload;
    if (vn::parse_parlo_payload(text, payload) &&
        payload.value("protocol", std::string()) != vn::kParloProtocol)
        vn::fuzz::invariant_broken();

    const nlohmann::json tx = vn::parse_json_bounded(text);
    if (tx.is_discarded())
        return 0;
    vn::tx_has_op_return(tx);
    // Cleared so that the object check sees what tx_op_return_json wrote, not what
    // parse_parlo_payload left there.
    payload = nullptr;
    if (vn::tx_op_return_json(tx, payload) && !payload.is_object())
        vn::fuzz::invariant_broken();
    vn::message_timestamp(payload, tx);
    if (tx.is_object() && tx.contains("vout") && tx["vout"].is_array()) {
        // Outputs may be of any JSON type, so the key is tested before it is indexed.
        for (const nlohmann::json& output : tx["vout"]) {
            if (!vn::json_has_script_pub_key(output))
                continue;
            vn::script_is_truncated(output["scriptPubKey"]);
            vn::script_has_readable_op_return(output["scriptPubKey"]);
        }
    }
    return 0;
}
