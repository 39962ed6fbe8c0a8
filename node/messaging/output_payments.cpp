// Transaction outputs as payments, from documents and from raw bytes.
#include "node/messaging/output_payments.h"

#include <algorithm>

#include "node/chain/raw_tx.h"
#include "node/core/json_members.h"
#include "node/core/base58.h"
#include "node/wallet/keys.h"

namespace vn {
namespace {

using nlohmann::json;

// Amounts at or beyond this many satoshis (either sign) are no payment: they
// count as 0 on both roads.
constexpr std::int64_t kPaymentBoundSats = 9'000'000'000'000'000'000;

std::int64_t bounded_sats(std::int64_t sats) {
    return sats > -kPaymentBoundSats && sats < kPaymentBoundSats ? sats : 0;
}

// BSV to satoshis as the books round them: value × 10^8 + 0.5, truncated.
std::int64_t bsv_to_sats(double value) {
    constexpr auto bound = static_cast<double>(kPaymentBoundSats);
    const double sats = value * 100000000.0 + 0.5;
    if (!(sats > -bound && sats < bound))
        return 0;
    return static_cast<std::int64_t>(sats);
}

// The address of a plain P2PKH lock, else empty.
std::string p2pkh_address(std::span<const std::uint8_t> script) {
    const std::span<const std::uint8_t> hash = p2pkh_pubkey_hash(script);
    return hash.empty() ? std::string()
                        : base58check_encode(kAddressVersion, hash.data(), hash.size());
}

// The output's address. When the document carries the script's "hex", the
// script decides, as it does on the raw road: an indexer that names an address
// for other locks (an inscription on a P2PKH key) would otherwise weigh the
// same transaction differently from its bytes. Without the hex:
// scriptPubKey.addresses[0], else scriptPubKey.address.
std::string document_output_address(const json& output) {
    auto script = output.find("scriptPubKey");
    if (script == output.end() || !script->is_object())
        return {};
    Bytes script_bytes;
    if (const std::string* hex = first_string_member(*script, {"hex"});
        hex != nullptr && hex_to_byte_vector(*hex, script_bytes))
        return p2pkh_address(script_bytes);
    auto addresses = script->find("addresses");
    if (addresses != script->end() && addresses->is_array() && !addresses->empty() &&
        addresses->front().is_string())
        return addresses->front().get<std::string>();
    return first_string_or_empty(*script, {"address"});
}

// The transaction a document carries as "hex" when none of its outputs has a
// "value": a document made from a raw answer, whose amounts are in the bytes.
bool carried_transaction(const json& tx, const json& vout, Bytes& raw) {
    const std::string* hex = first_string_member(tx, {"hex"});
    if (hex == nullptr)
        return false;
    const bool no_amounts = std::none_of(vout.begin(), vout.end(), [](const json& output) {
        return output.is_object() && output.contains("value");
    });
    return no_amounts && hex_to_byte_vector(*hex, raw);
}

}  // namespace

OutputPayments output_payments(const json& tx) {
    OutputPayments payments;
    if (!tx.is_object())
        return payments;
    auto vout = tx.find("vout");
    if (vout == tx.end() || !vout->is_array())
        return payments;
    Bytes raw;
    if (carried_transaction(tx, *vout, raw))
        return raw_output_payments(raw);
    for (const json& output : *vout) {
        if (!output.is_object())
            continue;
        auto value = output.find("value");
        if (value == output.end() || !value->is_number())
            continue;
        payments.push_back({bsv_to_sats(value->get<double>()), document_output_address(output)});
    }
    return payments;
}

OutputPayments raw_output_payments(std::span<const std::uint8_t> raw_tx) {
    OutputPayments payments;
    RawTxOutputScripts outputs(raw_tx);
    payments.reserve(outputs.size());
    std::span<const std::uint8_t> script;
    std::int64_t value = 0;
    while (outputs.next(script, value)) {
        payments.push_back({bounded_sats(value), p2pkh_address(script)});
    }
    return payments;
}

OutputPayments output_payments(const FetchedTx& tx) {
    return tx.raw_answer ? raw_output_payments(tx.raw_tx) : output_payments(tx.doc);
}

}  // namespace vn
