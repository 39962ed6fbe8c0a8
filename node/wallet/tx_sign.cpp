// BIP143 FORKID digests, low-S ECDSA through libsecp256k1 and the P2PKH
// unlocking scripts of the wallet's inputs.
#include "node/wallet/tx_sign.h"

#include <algorithm>
#include <string>

#include "node/core/secret.h"
#include "node/wallet/keys.h"
#include "node/wallet/tx_fee.h"
#include "node/wallet/wallet_bytes.h"

namespace vn {
namespace {

constexpr std::size_t kMaxDerSize = 72;

Digest32 sha256d(const Bytes& bytes) {
    return digest_sha256d(bytes.data(), bytes.size());
}

void append_outpoint(Bytes& out, const SighashInput& input) {
    out.insert(out.end(), input.txid.begin(), input.txid.end());
    append_u32le(out, input.vout);
}

void append_digest(Bytes& out, const Digest32& digest) {
    out.insert(out.end(), digest.begin(), digest.end());
}

bool sighash_input_of(const SpendCoin& coin, SighashInput& out) {
    Bytes txid = from_hex(coin.txid);
    if (txid.size() != out.txid.size())
        return false;
    std::reverse_copy(txid.begin(), txid.end(), out.txid.begin());
    out.vout = coin.vout;
    out.sequence = 0xFFFFFFFF;
    return true;
}

// The 32 key bytes of 64 hex digits, when they form a valid secret key.
bool decode_signing_key(std::string_view priv_hex, SecretArray<32>& key) {
    return priv_hex.size() == 64 && decode_hex_exact(priv_hex, key.data(), key.size()) &&
           secp256k1_ec_seckey_verify(secp_context(), key.data()) == 1;
}

bool serialize_der(const secp256k1_ecdsa_signature& sig, Bytes& der) {
    der.assign(kMaxDerSize, 0);
    std::size_t size = der.size();
    if (secp256k1_ecdsa_signature_serialize_der(secp_context(), der.data(), &size, &sig) != 1) {
        der.clear();
        return false;
    }
    der.resize(size);
    return !der.empty();
}

}  // namespace

bool sighash_tx_of(const std::vector<SpendCoin>& inputs, const std::vector<TxOut>& outputs,
                   SighashTx& tx) {
    tx = SighashTx{};
    for (const SpendCoin& coin : inputs) {
        SighashInput input;
        if (!sighash_input_of(coin, input))
            return false;
        tx.inputs.push_back(input);
    }
    for (const TxOut& output : outputs) {
        if (output.sats < 0)
            return false;
        append_u64le(tx.outputs, static_cast<std::uint64_t>(output.sats));
        append_varint(tx.outputs, output.script.size());
        tx.outputs.insert(tx.outputs.end(), output.script.begin(), output.script.end());
    }
    return true;
}

ForkidDigests forkid_digests_of(const SighashTx& tx) {
    Bytes all;
    all.reserve(tx.inputs.size() * 36);
    for (const SighashInput& input : tx.inputs)
        append_outpoint(all, input);
    ForkidDigests digests;
    digests.prevouts = sha256d(all);
    all.clear();
    for (const SighashInput& input : tx.inputs)
        append_u32le(all, input.sequence);
    digests.sequence = sha256d(all);
    digests.outputs = sha256d(tx.outputs);
    return digests;
}

Bytes forkid_preimage_with(const SighashTx& tx, const ForkidDigests& digests,
                           const SighashInput& spent, const Bytes& script_code,
                           std::uint64_t amount, std::uint32_t sighash_type) {
    Bytes out;
    out.reserve(4 + 32 + 32 + 36 + 9 + script_code.size() + 8 + 4 + 32 + 4 + 4);
    append_u32le(out, tx.version);
    append_digest(out, digests.prevouts);
    append_digest(out, digests.sequence);
    append_outpoint(out, spent);
    append_varint(out, script_code.size());
    out.insert(out.end(), script_code.begin(), script_code.end());
    append_u64le(out, amount);
    append_u32le(out, spent.sequence);
    append_digest(out, digests.outputs);
    append_u32le(out, tx.lock_time);
    append_u32le(out, sighash_type);
    return out;
}

Bytes forkid_preimage(const SighashTx& tx, const SighashInput& spent, const Bytes& script_code,
                      std::uint64_t amount, std::uint32_t sighash_type) {
    return forkid_preimage_with(tx, forkid_digests_of(tx), spent, script_code, amount,
                                sighash_type);
}

Digest32 forkid_sighash(const SighashTx& tx, const SighashInput& spent, const Bytes& script_code,
                        std::uint64_t amount, std::uint32_t sighash_type) {
    return sha256d(forkid_preimage(tx, spent, script_code, amount, sighash_type));
}

bool der_signature_low_s(const Bytes& der, Bytes& out) {
    out.clear();
    secp256k1_ecdsa_signature sig;
    if (der.empty() ||
        secp256k1_ecdsa_signature_parse_der(secp_context(), &sig, der.data(), der.size()) != 1)
        return false;
    secp256k1_ecdsa_signature low;
    secp256k1_ecdsa_signature_normalize(secp_context(), &low, &sig);
    return serialize_der(low, out);
}

bool ecdsa_sign_low_s(std::string_view priv_hex, const Digest32& digest, Bytes& der) {
    der.clear();
    SecretArray<32> key;
    if (!decode_signing_key(priv_hex, key))
        return false;
    // The default nonce function is RFC 6979: a nonce derived from the key and
    // the digest, so no weak random source can ever reveal the key.
    secp256k1_ecdsa_signature sig;
    if (secp256k1_ecdsa_sign(secp_context(), &sig, digest.data(), key.data(), nullptr, nullptr) !=
        1)
        return false;
    // libsecp256k1 already signs with low s; the normalisation states the rule.
    secp256k1_ecdsa_signature low;
    secp256k1_ecdsa_signature_normalize(secp_context(), &low, &sig);
    return serialize_der(low, der);
}

bool ForkidTxSigner::prepare(const std::vector<SpendCoin>& inputs,
                             const std::vector<TxOut>& outputs) {
    ready_ = false;
    std::string amounts_error;
    if (!check_tx_amounts(inputs, outputs, amounts_error) || !sighash_tx_of(inputs, outputs, tx_))
        return false;
    digests_ = forkid_digests_of(tx_);
    ready_ = true;
    return true;
}

bool ForkidTxSigner::sign(SpendCoin& input, const Hash160& hash160, std::string_view priv_hex,
                          std::string_view pub_hex) const {
    SighashInput spent;
    if (!ready_ || input.sats < 0 || !sighash_input_of(input, spent))
        return false;
    const Bytes pub = from_hex(pub_hex);
    if (pub.empty())
        return false;
    const Digest32 digest =
        sha256d(forkid_preimage_with(tx_, digests_, spent, p2pkh_script(hash160),
                                     static_cast<std::uint64_t>(input.sats), kSighashAllForkid));
    Bytes signature;
    if (!ecdsa_sign_low_s(priv_hex, digest, signature))
        return false;
    signature.push_back(std::uint8_t(kSighashAllForkid));
    Bytes script_sig;
    script_sig.reserve(2 + signature.size() + pub.size());
    append_push_data(script_sig, signature);
    append_push_data(script_sig, pub);
    input.script_sig = std::move(script_sig);
    return true;
}

bool sign_inputs_forkid(SpendCoin& input, const std::vector<SpendCoin>& inputs,
                        const std::vector<TxOut>& outputs, const Hash160& hash160,
                        std::string_view priv_hex, std::string_view pub_hex) {
    ForkidTxSigner signer;
    return signer.prepare(inputs, outputs) && signer.sign(input, hash160, priv_hex, pub_hex);
}

}  // namespace vn
