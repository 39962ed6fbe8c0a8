// Legacy transaction serialisation, its measuring form and the local txid.
#include "node/wallet/tx_serialize.h"

#include <algorithm>

#include "node/core/digests.h"
#include "node/wallet/wallet_bytes.h"

namespace vn {
namespace {

// Turns inputs and outputs into legacy transaction bytes, either real or in a measuring form where
// a fixed-size placeholder stands for each scriptSig, so the size is known before signing.
// measured_tx_size builds those bytes and counts them, while measured_tx_size_for gets the size by
// arithmetic from the input count alone. Empty bytes mean failure throughout.
constexpr std::uint32_t kTxVersion = 1;
// With every input at the highest sequence number, the lock time has no effect.
constexpr std::uint32_t kFinalSequence = 0xFFFFFFFF;
constexpr std::uint32_t kLockTime = 0;

// The txid's bytes in the order a transaction carries them; false unless the
// display-order hex decodes to exactly 32 bytes.
bool append_internal_txid(Bytes& out, const std::string& txid) {
    Bytes bytes = from_hex(txid);
    if (bytes.size() != 32)
        return false;
    out.insert(out.end(), bytes.rbegin(), bytes.rend());
    return true;
}

bool append_input(Bytes& out, const SpendCoin& input, bool measuring) {
    if (!append_internal_txid(out, input.txid))
        return false;
    append_u32le(out, input.vout);
    if (measuring) {
        // The length goes out as a single byte, which is a valid varint only while the placeholder
        // is shorter than 253 bytes.
        out.push_back(std::uint8_t(kMeasuredScriptSigSize));
        out.insert(out.end(), kMeasuredScriptSigSize, 0);
    } else {
        append_varint(out, input.script_sig.size());
        out.insert(out.end(), input.script_sig.begin(), input.script_sig.end());
    }
    append_u32le(out, kFinalSequence);
    return true;
}

}  // namespace

Bytes serialize_tx(const std::vector<SpendCoin>& inputs, const std::vector<TxOut>& outputs,
                   bool measuring) {
    // This has to precede the reserve below: for a negative output the size function returns -1,
    // which as size_t would be an impossible allocation.
    const bool negative =
        std::any_of(outputs.begin(), outputs.end(), [](const TxOut& o) { return o.sats < 0; });
    if (negative)
        return {};
    Bytes out;
    // The measured size holds a signed P2PKH input's bytes, so one
    // allocation is enough for the wallet's own transactions.
    out.reserve(static_cast<std::size_t>(measured_tx_size_for(inputs.size(), outputs)));
    append_u32le(out, kTxVersion);
    append_varint(out, inputs.size());
    for (const SpendCoin& input : inputs) {
        if (!append_input(out, input, measuring))
            return {};
    }
    append_varint(out, outputs.size());
    for (const TxOut& output : outputs) {
        append_u64le(out, static_cast<std::uint64_t>(output.sats));
        append_varint(out, output.script.size());
        out.insert(out.end(), output.script.begin(), output.script.end());
    }
    append_u32le(out, kLockTime);
    return out;
}

std::int64_t measured_tx_size(const std::vector<SpendCoin>& inputs,
                              const std::vector<TxOut>& outputs) {
    const Bytes raw = serialize_tx(inputs, outputs, true);
    // Empty can only mean failure, because even a transaction without inputs and outputs takes 10
    // bytes.
    return raw.empty() ? -1 : static_cast<std::int64_t>(raw.size());
}

std::int64_t measured_tx_size_for(std::size_t input_count, const std::vector<TxOut>& outputs) {
    // Version, input count, each input (outpoint, length byte, placeholder
    // scriptSig, sequence), output count, each output, lock time.
    constexpr std::size_t kMeasuredInputSize = 32 + 4 + 1 + kMeasuredScriptSigSize + 4;
    // One input and two outputs with 25-byte scripts give 10 + 41 + 2 * 34 = 119 bytes plus the
    // placeholder.
    std::size_t size = 4 + varint_size(input_count) + input_count * kMeasuredInputSize +
                       varint_size(outputs.size()) + 4;
    for (const TxOut& output : outputs) {
        if (output.sats < 0)
            return -1;
        size += 8 + varint_size(output.script.size()) + output.script.size();
    }
    return static_cast<std::int64_t>(size);
}

std::string txid_of_raw_tx(const Bytes& raw) {
    if (raw.empty())
        return {};
    Digest32 hash = digest_sha256d(raw.data(), raw.size());
    // The hash is reversed into display order, the form append_internal_txid expects and turns
    // back.
    std::reverse(hash.begin(), hash.end());
    return to_hex(hash.data(), hash.size());
}

// Copies field by field, so a field added to SpendCoin must be added here too. The private key is
// duplicated through its view, and afterwards both coins hold it.
SpendCoin copy_spend_coin(const SpendCoin& coin) {
    SpendCoin copy;
    copy.txid = coin.txid;
    copy.vout = coin.vout;
    copy.sats = coin.sats;
    copy.height = coin.height;
    copy.script_sig = coin.script_sig;
    copy.priv_hex.assign(coin.priv_hex.view());
    copy.pub_hex = coin.pub_hex;
    copy.hash160 = coin.hash160;
    return copy;
}

}  // namespace vn
