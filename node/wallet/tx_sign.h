// Signing of the wallet's transaction inputs by the Bitcoin SV rule: the
// BIP143 digest with SIGHASH_ALL|SIGHASH_FORKID (0x41), ECDSA on secp256k1
// with s in the low half, and the P2PKH unlocking script.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "node/wallet/coins.h"
#include "node/core/digests.h"

namespace vn {

inline constexpr std::uint32_t kSighashAllForkid = 0x41;

// What the BIP143 digest reads of a transaction, for the SIGHASH_ALL family
// (no ANYONECANPAY, NONE or SINGLE): every input's outpoint and sequence and
// the serialised outputs.
struct SighashInput {
    std::array<std::uint8_t, 32> txid{};  // internal byte order
    std::uint32_t vout = 0;
    std::uint32_t sequence = 0xFFFFFFFF;
};

struct SighashTx {
    std::uint32_t version = 1;
    std::vector<SighashInput> inputs;
    Bytes outputs;  // each output's 8-byte value, CompactSize script length and script
    std::uint32_t lock_time = 0;
};

// The wallet's inputs and outputs in that form; false when an input's txid
// does not decode to 32 bytes or an output's value is negative.
bool sighash_tx_of(const std::vector<SpendCoin>& inputs, const std::vector<TxOut>& outputs,
                   SighashTx& tx);

// The three digests BIP143 shares between the inputs of one transaction:
// hashPrevouts, hashSequence and hashOutputs.
struct ForkidDigests {
    Digest32 prevouts{};
    Digest32 sequence{};
    Digest32 outputs{};
};

ForkidDigests forkid_digests_of(const SighashTx& tx);

// The BIP143 preimage of the input `spent` of `tx`: version, hashPrevouts,
// hashSequence, the input's outpoint, the script code with its CompactSize
// length, the amount, the input's sequence, hashOutputs, lock time and the
// 4-byte sighash type. The _with form takes the shared digests computed once.
Bytes forkid_preimage_with(const SighashTx& tx, const ForkidDigests& digests,
                           const SighashInput& spent, const Bytes& script_code,
                           std::uint64_t amount, std::uint32_t sighash_type);
Bytes forkid_preimage(const SighashTx& tx, const SighashInput& spent, const Bytes& script_code,
                      std::uint64_t amount, std::uint32_t sighash_type);

// Double SHA-256 of that preimage.
Digest32 forkid_sighash(const SighashTx& tx, const SighashInput& spent, const Bytes& script_code,
                        std::uint64_t amount, std::uint32_t sighash_type);

// ECDSA over a 32-byte digest with a key of 64 hex digits, RFC 6979 nonce,
// s in the low half, DER encoded. False (signature empty) for a key that is
// not a valid secret key or any failing library step.
bool ecdsa_sign_low_s(std::string_view priv_hex, const Digest32& digest, Bytes& der);

// A DER signature with s replaced by n - s when s is above half the group
// order n (an s equal to the half stays). False (out empty) when the bytes
// are not a DER signature.
bool der_signature_low_s(const Bytes& der, Bytes& out);

// Signs the inputs of one transaction: the amounts are checked and the
// shared digests computed once by prepare, so each input costs one digest of
// its own preimage and one signature.
class ForkidTxSigner {
  public:
    // False when the amounts fail check_tx_amounts or an input's txid or an
    // output's value does not serialise.
    bool prepare(const std::vector<SpendCoin>& inputs, const std::vector<TxOut>& outputs);

    // Signs `input` (one of the prepared inputs) with SIGHASH_ALL|SIGHASH_FORKID
    // against the P2PKH script of `hash160`, and sets its scriptSig to the push
    // of DER signature + 0x41 and the push of the public key. False, leaving
    // the scriptSig unchanged, when prepare did not succeed, the key does not
    // decode or a library step fails.
    bool sign(SpendCoin& input, const Hash160& hash160, std::string_view priv_hex,
              std::string_view pub_hex) const;

  private:
    SighashTx tx_;
    ForkidDigests digests_;
    bool ready_ = false;
};

// Signs `input` (one of `inputs`; it may be that very element) with
// SIGHASH_ALL|SIGHASH_FORKID against the P2PKH script of `hash160`, and sets
// its scriptSig to the push of DER signature + 0x41 and the push of the
// public key. False, leaving the scriptSig unchanged, when the key does not
// decode, the amounts fail check_tx_amounts (outputs above inputs, a fee
// above the rule) or a library step fails.
bool sign_inputs_forkid(SpendCoin& input, const std::vector<SpendCoin>& inputs,
                        const std::vector<TxOut>& outputs, const Hash160& hash160,
                        std::string_view priv_hex, std::string_view pub_hex);

}  // namespace vn
