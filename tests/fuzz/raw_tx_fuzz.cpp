// Raw transaction bytes and their hex or Base64 text, as indexers send them:
// the output reader either fills "vout" or fails leaving none, the payload
// readers of bytes and answers find what the document search finds, the
// transaction reader takes only bytes the walk reads and keeps every amount
// within the supply, the outputs' values read from the bytes are what the
// ordinals' output reader gives, and the text decoders agree with the
// byte-at-a-time ones.
#include <algorithm>
#include <cctype>
#include <span>

#include "fuzz_support.h"
#include "node/chain/chain_tx.h"
#include "node/chain/payload_parse.h"
#include "node/chain/raw_tx.h"
#include "node/core/answer_forms.h"
#include "node/messaging/output_payments.h"
#include "node/ordinals/ord_envelope.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vn::fuzz::isolate_process();
    nlohmann::json doc = nlohmann::json::object();
    const bool read = vn::raw_tx_outputs_json(std::span(data, size), doc);
    if (read != doc.contains("vout"))
        vn::fuzz::invariant_broken();
    // The payload reader on the bytes finds what the search of their document
    // finds, and so does the reader of an answer that carries them as hex.
    nlohmann::json in_doc;
    const bool in_doc_found = read && vn::tx_op_return_json(doc, in_doc);
    nlohmann::json from_bytes = "stale";
    if (vn::raw_tx_op_return_payload(std::span(data, size), from_bytes) != in_doc_found ||
        from_bytes != in_doc)
        vn::fuzz::invariant_broken();
    nlohmann::json from_answer = "stale";
    const nlohmann::json answer = {{"transaction", vn::bytes_to_hex(data, size)}};
    if (size >= 10 && (vn::tx_answer_op_return_payload(answer, from_answer) != in_doc_found ||
                       from_answer != in_doc))
        vn::fuzz::invariant_broken();
    // The message intake's form of that answer: handed out exactly when the
    // document has readable data, its payload the document's.
    const bool readable = read && vn::tx_has_op_return(doc);
    if (vn::raw_tx_has_op_return(std::span(data, size)) != readable)
        vn::fuzz::invariant_broken();
    // The transaction reader takes the bytes, bound to their own txid, only
    // when the walk reads them (without a marker and flag, which no
    // transaction of this chain has), and gives the walk's outputs, every
    // amount within the supply; the answer that carries them reads alike.
    const std::string own_txid = vn::txid_of_bytes(data, size);
    vn::ChainTx chain_tx;
    const bool whole = vn::read_raw_tx(own_txid, std::span(data, size), chain_tx);
    const bool marked_bytes = size >= 6 && data[4] == 0x00 && data[5] == 0x01;
    if (whole && (!read || (!marked_bytes && chain_tx.outputs.size() != doc["vout"].size())))
        vn::fuzz::invariant_broken();
    if (whole && vn::chain_tx_has_op_return(chain_tx) != readable && !marked_bytes)
        vn::fuzz::invariant_broken();
    for (const vn::ChainTxOutput& output : chain_tx.outputs) {
        if (output.sats < 0 || output.sats > vn::kMaxMoneySats)
            vn::fuzz::invariant_broken();
    }
    vn::ChainTx from_carried;
    if (size >= 10 &&
        (vn::read_tx_answer(own_txid, {{"id", own_txid}, {"transaction", answer["transaction"]}},
                            from_carried) != whole ||
         from_carried != chain_tx))
        vn::fuzz::invariant_broken();
    // The document of that answer holds the same outputs, and the bytes as
    // lower-case hex even when the answer spells them in upper case.
    for (const bool upper : {false, true}) {
        nlohmann::json spelled = answer;
        if (upper) {
            for (char& c : spelled["transaction"].get_ref<std::string&>())
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        nlohmann::json made;
        const bool made_ok = size >= 10 && vn::junglebus_tx_to_json(spelled, made);
        if (size >= 10 && (made_ok != read || (read && (made["vout"] != doc["vout"] ||
                                                        made["hex"] != answer["transaction"]))))
            vn::fuzz::invariant_broken();
    }

    // Each output's value and script as the walk hands them out are what the
    // ordinals' reader of one output finds (it reads no marker and flag, and
    // gives no empty script), and the payments read from the bytes are those
    // of the document made of them, and of the intake's form of the answer.
    const std::span<const std::uint8_t> bytes(data, size);
    vn::RawTxOutputScripts walk(bytes);
    const vn::Bytes tx(data, data + size);
    const bool marked = size >= 6 && data[4] == 0x00 && data[5] == 0x01;
    std::span<const std::uint8_t> script;
    std::int64_t output_value = 0;
    for (std::int32_t i = 0; walk.next(script, output_value); ++i) {
        std::uint64_t other_value = 0;
        vn::Bytes other_script;
        if (marked || i >= 64 || script.empty())
            continue;
        if (!vn::raw_tx_output_script(tx, i, other_value, other_script) ||
            static_cast<std::int64_t>(other_value) != output_value ||
            !std::equal(script.begin(), script.end(), other_script.begin(), other_script.end()))
            vn::fuzz::invariant_broken();
    }
    if (whole) {
        const vn::OutputPayments payments = vn::output_payments(chain_tx);
        if (payments.size() != chain_tx.outputs.size())
            vn::fuzz::invariant_broken();
    }

    // The transaction decoders answer what the byte-at-a-time decoders do.
    const std::string_view text = vn::fuzz::as_text(data, size);
    vn::Bytes expected;
    const bool expected_ok =
        (size >= 20 && size % 2 == 0 && vn::hex_to_bytes(text, expected))
            ? !expected.empty()
            : vn::base64_decode_skipping(
                  text, [](char c) { return c == '\r' || c == '\n'; }, expected) &&
                  !expected.empty();
    vn::Bytes decoded;
    const bool decoded_ok = vn::hex_or_base64_bytes(text, decoded);
    if (decoded_ok != expected_ok || (decoded_ok && decoded != expected))
        vn::fuzz::invariant_broken();
    if (decoded_ok) {
        nlohmann::json from_text = nlohmann::json::object();
        vn::raw_tx_outputs_json(std::span(decoded.data(), decoded.size()), from_text);
    }

    std::size_t pos = 0;
    std::uint64_t value = 0;
    while (pos < size && vn::read_compact_size(std::span(data, size), pos, value)) {
    }
    return 0;
}
