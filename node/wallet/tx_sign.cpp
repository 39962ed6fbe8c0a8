// BIP143 FORKID digests, low-S ECDSA through libsecp256k1 and the P2PKH
// unlocking scripts of the wallet's inputs.
#include "node/wallet/tx_sign.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "node/core/secret.h"
#include "node/wallet/keys.h"
#include "node/wallet/tx_fee.h"
#include "node/wallet/wallet_bytes.h"

namespace vn {
namespace {

// Signs P2PKH inputs by reducing coins and outputs to the fields the BIP143 digest reads, hashing
// what the inputs share once, and then hashing one short preimage per input. ForkidTxSigner keeps
// the reduced transaction and its shared digests between calls, so prepare must return true before
// sign can work. The free functions take the same path, but build the digests anew on each call
// unless they are handed in. Hex keys are decoded into fixed buffers, and a DER length of 0 is the
// failure signal passed up to the callers.
constexpr std::size_t kMaxDerSize = 72;
constexpr std::size_t kMaxPubKeySize = 65;

Digest32 sha256d(const Bytes& bytes) {
    return digest_sha256d(bytes.data(), bytes.size());
}

void append_outpoint(Bytes& out, const SighashInput& input) {
    out.insert(out.end(), input.txid.begin(), input.txid.end());
    append_u32le(out, input.vout);
}

// Writes into a buffer sized beforehand, so that the per-input preimage needs
// no heap buffer.
class FixedWriter {
  public:
    // Holds just the next write position and knows no end: the buffer must already have room for
    // everything that will be written, and must outlive the writer.
    explicit FixedWriter(std::uint8_t* at) : at_(at) {}
    void bytes(const std::uint8_t* data, std::size_t size) {
        // An empty script code comes as a null pointer, which memcpy may not take.
        if (size == 0)
            return;
        std::memcpy(at_, data, size);
        at_ += size;
    }
    // Shifting out the low byte first makes the result independent of the machine's byte order:
    // 0x41 with size 4 becomes 41 00 00 00.
    void little_endian(std::uint64_t value, int size) {
        for (int i = 0; i < size; ++i)
            *at_++ = std::uint8_t(value >> (8 * i));
    }
    // The ranges here must agree with varint_size, which forkid_preimage_with uses to size the
    // buffer. A count of 252 takes one byte, while 253 becomes FD FD 00.
    void compact_size(std::uint64_t count) {
        if (count < 0xFD) {
            little_endian(count, 1);
        } else if (count <= 0xFFFF) {
            little_endian(0xFD, 1);
            little_endian(count, 2);
        } else if (count <= 0xFFFFFFFF) {
            little_endian(0xFE, 1);
            little_endian(count, 4);
        } else {
            little_endian(0xFF, 1);
            little_endian(count, 8);
        }
    }

  private:
    std::uint8_t* at_;
};

// The terms stand in the order write_forkid_preimage writes them; 36 is the outpoint, a 32-byte
// txid and a 4-byte vout. A 25-byte script code with a one-byte length gives 182. A field changed
// there must be changed here too.
constexpr std::size_t forkid_preimage_size(std::size_t script_code_size, std::size_t length_size) {
    return 4 + 32 + 32 + 36 + length_size + script_code_size + 8 + 4 + 32 + 4 + 4;
}

// The order and widths are fixed by the digest rule, and another order would give a signature that
// does not verify. The script code comes as pointer and size so that both a stack array and a
// Bytes can be passed.
void write_forkid_preimage(FixedWriter& out, const SighashTx& tx, const ForkidDigests& digests,
                           const SighashInput& spent, const std::uint8_t* script_code,
                           std::size_t script_code_size, std::uint64_t amount,
                           std::uint32_t sighash_type) {
    out.little_endian(tx.version, 4);
    out.bytes(digests.prevouts.data(), digests.prevouts.size());
    out.bytes(digests.sequence.data(), digests.sequence.size());
    out.bytes(spent.txid.data(), spent.txid.size());
    out.little_endian(spent.vout, 4);
    out.compact_size(script_code_size);
    out.bytes(script_code, script_code_size);
    out.little_endian(amount, 8);
    out.little_endian(spent.sequence, 4);
    out.bytes(digests.outputs.data(), digests.outputs.size());
    out.little_endian(tx.lock_time, 4);
    out.little_endian(sighash_type, 4);
}

bool sighash_input_of(const SpendCoin& coin, SighashInput& out) {
    std::array<std::uint8_t, 32> txid;
    if (!decode_hex_exact(coin.txid, txid.data(), txid.size()))
        return false;
    // The coin holds its txid in display order, while the digest takes the internal order, which
    // is the reverse. Decoding goes to a local array first, so a bad txid leaves `out` untouched.
    std::reverse_copy(txid.begin(), txid.end(), out.txid.begin());
    out.vout = coin.vout;
    // The same sequence that serialize_tx writes; if the two differed, the signature would not
    // match the transaction sent.
    out.sequence = 0xFFFFFFFF;
    return true;
}

// The 32 key bytes of 64 hex digits, when they form a valid secret key.
bool decode_signing_key(std::string_view priv_hex, SecretArray<32>& key) {
    // The checks run left to right, so the library sees the key only once all 32 bytes are
    // decoded. It refuses zero and values at or above the group order.
    return priv_hex.size() == 64 && decode_hex_exact(priv_hex, key.data(), key.size()) &&
           secp256k1_ec_seckey_verify(secp_context(), key.data()) == 1;
}

// DER of the signature into out[kMaxDerSize]; its length, 0 on failure.
std::size_t serialize_der_into(const secp256k1_ecdsa_signature& sig, std::uint8_t* out) {
    // Goes in as the room available and comes back as the length written. 72 is enough: 6 bytes of
    // tags and lengths plus two integers of at most 33 bytes.
    std::size_t size = kMaxDerSize;
    if (secp256k1_ecdsa_signature_serialize_der(secp_context(), out, &size, &sig) != 1)
        return 0;
    return size;
}

bool serialize_der(const secp256k1_ecdsa_signature& sig, Bytes& der) {
    // The buffer is stretched to the largest size first because the serialiser writes through a
    // raw pointer, then cut to the real length. A failure cuts it to nothing.
    der.assign(kMaxDerSize, 0);
    const std::size_t size = serialize_der_into(sig, der.data());
    der.resize(size);
    return !der.empty();
}

// The low-s DER signature of the digest into out[kMaxDerSize]; its length, 0
// when the key is not a valid secret key or a library step fails.
std::size_t sign_low_s_into(std::string_view priv_hex, const Digest32& digest, std::uint8_t* out) {
    SecretArray<32> key;
    if (!decode_signing_key(priv_hex, key))
        return 0;
    // The default nonce function is RFC 6979: a nonce derived from the key and
    // the digest, so no weak random source can ever reveal the key.
    secp256k1_ecdsa_signature sig;
    if (secp256k1_ecdsa_sign(secp_context(), &sig, digest.data(), key.data(), nullptr, nullptr) !=
        1)
        return 0;
    // libsecp256k1 already signs with low s; the normalisation states the rule.
    secp256k1_ecdsa_signature low;
    // The return value tells whether s was changed, not whether the call failed, so it is not
    // tested.
    secp256k1_ecdsa_signature_normalize(secp_context(), &low, &sig);
    return serialize_der_into(low, out);
}

// OP_DUP OP_HASH160 <hash160> OP_EQUALVERIFY OP_CHECKSIG, the script code an
// input of the wallet signs against.
std::array<std::uint8_t, kP2pkhScriptSize> p2pkh_script_code(const Hash160& hash160) {
    // 0x14 pushes the 20 hash bytes, which fill positions 3 to 22; the last two opcodes follow at
    // 23 and 24.
    std::array<std::uint8_t, kP2pkhScriptSize> script{0x76, 0xa9, 0x14};
    std::copy(hash160.begin(), hash160.end(), script.begin() + 3);
    script[23] = 0x88;
    script[24] = 0xac;
    return script;
}

}  // namespace

bool sighash_tx_of(const std::vector<SpendCoin>& inputs, const std::vector<TxOut>& outputs,
                   SighashTx& tx) {
    // Starts from the defaults so that nothing of an earlier transaction stays in a reused object.
    // After a false return `tx` may be partly filled and must not be hashed.
    tx = SighashTx{};
    tx.inputs.reserve(inputs.size());
    for (const SpendCoin& coin : inputs) {
        SighashInput input;
        if (!sighash_input_of(coin, input))
            return false;
        tx.inputs.push_back(input);
    }
    for (const TxOut& output : outputs) {
        // Tested before the cast, which would turn -1 into the largest 64-bit amount.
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
    // The outpoints are already hashed, so the buffer is reused; four bytes per input fit in the
    // room reserved for 36.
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
    // Sized exactly, as the writer neither grows the buffer nor trims it afterwards.
    Bytes out(forkid_preimage_size(script_code.size(), varint_size(script_code.size())));
    FixedWriter writer(out.data());
    write_forkid_preimage(writer, tx, digests, spent, script_code.data(), script_code.size(),
                          amount, sighash_type);
    return out;
}

Bytes forkid_preimage(const SighashTx& tx, const SighashInput& spent, const Bytes& script_code,
                      std::uint64_t amount, std::uint32_t sighash_type) {
    // Hashes all inputs and outputs again on each call. When many inputs of one transaction are
    // needed, forkid_preimage_with avoids work that grows with the square of their number.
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
    // sign_low_s_into needs the full 72 bytes to write to; the resize then keeps its length, or 0
    // on failure.
    der.assign(kMaxDerSize, 0);
    der.resize(sign_low_s_into(priv_hex, digest, der.data()));
    return !der.empty();
}

bool ForkidTxSigner::prepare(const std::vector<SpendCoin>& inputs,
                             const std::vector<TxOut>& outputs) {
    // Cleared before anything can fail, so that after a failed prepare sign refuses instead of
    // mixing old digests with a half-filled tx_.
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
    // A negative amount would wrap in the cast below. tx_ holds no scriptSigs, so signing one
    // input does not disturb the digests of the others, and they can be signed in any order.
    if (!ready_ || input.sats < 0 || !sighash_input_of(input, spent))
        return false;
    // Public keys are 33 bytes (65 uncompressed); nothing longer is a key.
    std::array<std::uint8_t, kMaxPubKeySize> pub;
    // Halving drops an odd digit, hence the separate test for an even length. The size is held
    // against the array before anything is decoded into it.
    const std::size_t pub_size = pub_hex.size() / 2;
    if (pub_hex.empty() || pub_hex.size() % 2 != 0 || pub_size > pub.size() ||
        !decode_hex_exact(pub_hex, pub.data(), pub_size))
        return false;
    // The preimage of a P2PKH input has a fixed size: it is built on the stack.
    const std::array<std::uint8_t, kP2pkhScriptSize> script_code = p2pkh_script_code(hash160);
    // One length byte is enough because the script code is shorter than 253 bytes.
    std::array<std::uint8_t, forkid_preimage_size(kP2pkhScriptSize, 1)> preimage;
    FixedWriter writer(preimage.data());
    write_forkid_preimage(writer, tx_, digests_, spent, script_code.data(), script_code.size(),
                          static_cast<std::uint64_t>(input.sats), kSighashAllForkid);
    const Digest32 digest = digest_sha256d(preimage.data(), preimage.size());
    // One byte more than the longest DER form, for the sighash type appended behind it.
    std::array<std::uint8_t, kMaxDerSize + 1> signature;
    const std::size_t der_size = sign_low_s_into(priv_hex, digest, signature.data());
    if (der_size == 0)
        return false;
    signature[der_size] = std::uint8_t(kSighashAllForkid);
    Bytes script_sig;
    // Both pushes stay at or below 75 bytes (at most 73 and 65), so each takes a single length
    // byte. A 71-byte signature with a compressed key gives 2 + 71 + 1 + 33 = 107, the size the
    // measuring form assumes.
    script_sig.reserve(2 + der_size + 1 + pub_size);
    append_push_data(script_sig, signature.data(), der_size + 1);
    append_push_data(script_sig, pub.data(), pub_size);
    // Set only after the last step that can return false, which keeps the old scriptSig on
    // failure.
    input.script_sig = std::move(script_sig);
    return true;
}

bool sign_inputs_forkid(SpendCoin& input, const std::vector<SpendCoin>& inputs,
                        const std::vector<TxOut>& outputs, const Hash160& hash160,
                        std::string_view priv_hex, std::string_view pub_hex) {
    ForkidTxSigner signer;
    // prepare copies what it needs out of `inputs`, so `input` may be an element of that vector.
    // Each call repeats the shared hashing; to sign several inputs, keep one ForkidTxSigner.
    return signer.prepare(inputs, outputs) && signer.sign(input, hash160, priv_hex, pub_hex);
}

}  // namespace vn
