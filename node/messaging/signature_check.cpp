// Signature checks of records. Verification goes through libsecp256k1; the
// signed-message digest is the one the wallet signs with.
#include "node/core/hash_hex.h"
#include "node/messaging/signature_check.h"

#include <secp256k1.h>

#include "node/messaging/pki_lookup.h"
#include "node/messaging/record_fields.h"
#include "node/core/digests.h"
#include "node/wallet/identity_signing.h"
#include "node/wallet/keys.h"

namespace vn {
namespace {

bool parse_pubkey(const Bytes& bytes, secp256k1_pubkey& point) {
    if (bytes.size() != 33 && bytes.size() != 65)
        return false;
    return secp256k1_ec_pubkey_parse(secp_context(), &point, bytes.data(), bytes.size()) == 1;
}

// The r|s of a 64-byte signature, or of a 65-byte one behind its header
// byte, with s moved to the low half: libsecp256k1 verifies only low-s
// signatures, and records signed elsewhere may carry a high s, which is just
// as valid a signature.
bool parse_rs_low(const Bytes& signature, secp256k1_ecdsa_signature& sig) {
    const std::uint8_t* rs = signature.data() + (signature.size() == 65 ? 1 : 0);
    if (!secp256k1_ecdsa_signature_parse_compact(secp_context(), &sig, rs))
        return false;
    secp256k1_ecdsa_signature_normalize(secp_context(), &sig, &sig);
    return true;
}

}  // namespace

bool hex_decode(std::string_view text, Bytes& out) {
    out.clear();
    std::string t = trim_copy(text);
    std::string_view v = t;
    if (v.size() >= 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X'))
        v.remove_prefix(2);
    if (!hex_to_bytes(v, out)) {
        out.clear();
        return false;
    }
    return true;
}

bool base64_decode_lenient(std::string_view text, Bytes& out) {
    return base64_decode_skipping(text, is_space_byte, out);
}

std::string pubkey_compressed_hex(const Bytes& pubkey) {
    if (pubkey.size() == 33 && (pubkey[0] == 2 || pubkey[0] == 3)) {
        return hex_lower(pubkey.data(), pubkey.size());
    }
    if (pubkey.size() != 65 || pubkey[0] != 4)
        return {};
    secp256k1_pubkey point;
    if (!parse_pubkey(pubkey, point))
        return {};
    std::uint8_t out[33];
    std::size_t size = sizeof out;
    if (!secp256k1_ec_pubkey_serialize(secp_context(), out, &size, &point,
                                       SECP256K1_EC_COMPRESSED)) {
        return {};
    }
    return hex_lower(out, size);
}

bool is_compressed_key_hex(std::string_view text) {
    if (text.size() != 66 || text[0] != '0' || (text[1] != '2' && text[1] != '3'))
        return false;
    // Every digit is looked at, without a branch per digit and in byte
    // arithmetic the compiler turns into vector compares: the key of every
    // record checked passes here, nearly always in this form.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    std::uint8_t bad = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t c = bytes[i];
        const auto not_digit = static_cast<std::uint8_t>(static_cast<std::uint8_t>(c - '0') > 9);
        const auto not_af = static_cast<std::uint8_t>(static_cast<std::uint8_t>(c - 'a') > 5);
        bad |= static_cast<std::uint8_t>(not_digit & not_af);
    }
    return bad == 0;
}

bool ecdsa_verify_rs(const std::array<std::uint8_t, 32>& digest, const Bytes& signature,
                     const Bytes& pubkey) {
    if (signature.size() != 64 && signature.size() != 65)
        return false;
    secp256k1_pubkey point;
    secp256k1_ecdsa_signature sig;
    return parse_pubkey(pubkey, point) && parse_rs_low(signature, sig) &&
           secp256k1_ecdsa_verify(secp_context(), &sig, digest.data(), &point) == 1;
}

bool verify_bsm_signature(std::string_view message, std::string_view pubkey_hex,
                          std::string_view signature_b64) {
    // The key and the signature are parsed once for the three digests; the
    // key of a known signer comes parsed from its key answer.
    secp256k1_pubkey point;
    if (!known_identity_point(pubkey_hex, point)) {
        Bytes pubkey;
        if (!hex_decode(pubkey_hex, pubkey) || !parse_pubkey(pubkey, point))
            return false;
    }
    return verify_bsm_signature(message, point, signature_b64);
}

bool verify_bsm_signature(std::string_view message, const secp256k1_pubkey& point,
                          std::string_view signature_b64) {
    thread_local Bytes signature;  // reused: one decode per record checked
    if (!base64_decode_lenient(signature_b64, signature))
        return false;
    if (signature.size() != 64 && signature.size() != 65)
        return false;
    secp256k1_ecdsa_signature sig;
    if (!parse_rs_low(signature, sig))
        return false;
    const auto holds = [&](const Digest32& digest) {
        return secp256k1_ecdsa_verify(secp_context(), &sig, digest.data(), &point) == 1;
    };
    if (holds(signed_message_digest(message)))
        return true;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(message.data());
    return holds(digest_sha256(bytes, message.size())) ||
           holds(digest_sha256d(bytes, message.size()));
}

}  // namespace vn
