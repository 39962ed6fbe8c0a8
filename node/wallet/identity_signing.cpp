// Signed messages through libsecp256k1 (its recovery module for the compact
// form) and the derived keys of the loaded HD wallet.
#include "node/wallet/identity_signing.h"

#include <openssl/evp.h>
#include <secp256k1_recovery.h>

#include <array>
#include <cstring>
#include <mutex>

#include "node/wallet/bip32.h"
#include "node/wallet/hd_keys.h"
#include "node/wallet/keys.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_bytes.h"
#include "node/wallet/wallet_state.h"

namespace vn {
namespace {

// Signs texts and hands out the wallet's purpose-bound keys. A text is first reduced to the
// signed-message digest, the digest is signed into r and s, and the bytes leave as Base64; the
// compact form adds a header byte from which a verifier can recover the public key. The key-level
// signers work on a hex key alone and touch no wallet state. The functions that use the loaded
// wallet take the wallet lock, fetch their key through derive_wallet_key and explain a failure in
// the error text.
constexpr char kMessageMagic[] = "Bitcoin Signed Message:\n";
// Recovery ids 0 to 3 thus give header bytes 31 to 34.
constexpr int kCompactHeaderBase = 31;  // 27 + 4: the key is compressed

std::string base64_of(const std::uint8_t* data, std::size_t size) {
    // Both signature sizes come to 88 characters: (65 + 2) / 3 and (64 + 2) / 3 are 22 groups of
    // four. EVP_EncodeBlock also writes a closing zero byte, which lands on the string's own
    // terminator.
    std::string out(4 * ((size + 2) / 3), '\0');
    int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return out;
}

// The 32 key bytes of 64 hex digits, when they form a valid secret key.
bool decode_secret_key(std::string_view priv_hex, SecretArray<32>& key) {
    // The length is tested on the text before decoding, and the last check refuses zero and values
    // at or above the group order.
    return priv_hex.size() == 64 && decode_hex_exact(priv_hex, key.data(), key.size()) &&
           secp256k1_ec_seckey_verify(secp_context(), key.data()) == 1;
}

// Compares the serialized forms, because the bytes inside secp256k1_pubkey are the library's
// private layout and are not meant to be compared directly.
bool same_point(const secp256k1_pubkey& a, const secp256k1_pubkey& b) {
    std::uint8_t sa[33], sb[33];
    std::size_t la = sizeof sa, lb = sizeof sb;
    return secp256k1_ec_pubkey_serialize(secp_context(), sa, &la, &a, SECP256K1_EC_COMPRESSED) &&
           secp256k1_ec_pubkey_serialize(secp_context(), sb, &lb, &b, SECP256K1_EC_COMPRESSED) &&
           std::memcmp(sa, sb, sizeof sa) == 0;
}

// r and s of a low-S signature (libsecp256k1 signs low S only) of one digest.
bool sign_digest_plain(const SecretArray<32>& key, const Digest32& digest, std::uint8_t (&rs)[64]) {
    secp256k1_ecdsa_signature sig;
    // The null nonce function selects the library's default, RFC 6979, so the same key and digest
    // give the same signature each time.
    return secp256k1_ecdsa_sign(secp_context(), &sig, digest.data(), key.data(), nullptr,
                                nullptr) == 1 &&
           secp256k1_ecdsa_signature_serialize_compact(secp_context(), rs, &sig) == 1;
}

// The key at m/44'/236'/<account>'/0/0 of the loaded words, under the wallet
// lock the caller holds. The error is "Trel HD wallet not connected" without
// a connected HD wallet, else `underived` when the key cannot be had.
bool derive_wallet_key(std::uint32_t account, const char* underived, SecretString& priv_hex,
                       std::string& pub_hex, std::string& address, std::string& error) {
    // Returns before the key outputs are touched, so a caller that passes its own outputs through
    // has to clear them beforehand.
    if (!trel_hd_connected()) {
        error = "Trel HD wallet not connected";
        return false;
    }
    const std::array<std::uint32_t, 5> path = {kPurpose | kHardened, kCoinType | kHardened,
                                               account | kHardened, 0, 0};
    // From here a failure means that the key could not be had, so the caller's own wording is
    // reported.
    if (trel_wallet().mnemonic.empty() || !derive_path_key(path, priv_hex, pub_hex, address)) {
        error = underived;
        return false;
    }
    return true;
}

// Clears the error as well, so an error text has to be set after this call, not before it.
void clear_outputs(std::string& pub_hex, SecretString& priv_hex, std::string& error) {
    pub_hex.clear();
    priv_hex.clear();
    error.clear();
}

}  // namespace

Digest32 signed_message_digest(std::string_view text) {
    // The magic and the text's length, then the text hashed where it stands:
    // record checks compute this digest for every record.
    std::uint8_t head[1 + sizeof kMessageMagic + 9];
    std::size_t size = 0;
    // sizeof counts the terminating zero, which is not part of the message; without it the magic
    // is 24 bytes, the 0x18 that goes first.
    head[size++] = static_cast<std::uint8_t>(sizeof kMessageMagic - 1);
    std::memcpy(head + size, kMessageMagic, sizeof kMessageMagic - 1);
    size += sizeof kMessageMagic - 1;
    // The length prefix grows with the text: 5 bytes of text take a one-byte prefix and a head of
    // 26 bytes, 300 bytes take three and a head of 28. The buffer leaves room for the longest
    // prefix, nine bytes.
    size += write_varint(head + size, text.size());
    return digest_sha256d_joined(head, size, reinterpret_cast<const std::uint8_t*>(text.data()),
                                 text.size());
}

bool recover_pubkey(const Digest32& digest, const std::uint8_t* r, const std::uint8_t* s,
                    int recovery_id, secp256k1_pubkey& point) {
    // The id is checked here because libsecp256k1 treats one outside 0 to 3 as a misuse of its
    // interface, which by default aborts the process, rather than as a plain failure.
    if (r == nullptr || s == nullptr || recovery_id < 0 || recovery_id > 3)
        return false;
    std::uint8_t rs[64];
    std::memcpy(rs, r, 32);
    std::memcpy(rs + 32, s, 32);
    secp256k1_ecdsa_recoverable_signature sig;
    return secp256k1_ecdsa_recoverable_signature_parse_compact(secp_context(), &sig, rs,
                                                               recovery_id) == 1 &&
           secp256k1_ecdsa_recover(secp_context(), &point, &sig, digest.data()) == 1;
}

bool sign_message_compact(std::string_view priv_hex, std::string_view text,
                          std::string& signature) {
    signature.clear();
    const Digest32 digest = signed_message_digest(text);
    SecretArray<32> key;
    if (!decode_secret_key(priv_hex, key))
        return false;
    secp256k1_pubkey own;
    secp256k1_ecdsa_recoverable_signature sig;
    if (!secp256k1_ec_pubkey_create(secp_context(), &own, key.data()) ||
        !secp256k1_ecdsa_sign_recoverable(secp_context(), &sig, digest.data(), key.data(), nullptr,
                                          nullptr)) {
        return false;
    }
    std::uint8_t out[65];
    int recovery_id = -1;
    // The signature goes in after the header byte: r fills bytes 1 to 32 and s bytes 33 to 64,
    // which is why the check below reads from out + 1 and out + 33.
    secp256k1_ecdsa_recoverable_signature_serialize_compact(secp_context(), out + 1, &recovery_id,
                                                            &sig);
    // The recovery id must lead back to our own key; anything else would be a
    // signature that verifiers attribute to a stranger.
    secp256k1_pubkey recovered;
    if (!recover_pubkey(digest, out + 1, out + 33, recovery_id, recovered) ||
        !same_point(recovered, own)) {
        return false;
    }
    // With recovery id 1 the header is 32. It is written only after the recovery check has passed.
    out[0] = static_cast<std::uint8_t>(kCompactHeaderBase + recovery_id);
    signature = base64_of(out, sizeof out);
    return !signature.empty();
}

bool sign_message_plain(std::string_view priv_hex, std::string_view text, std::string& signature) {
    signature.clear();
    SecretArray<32> key;
    if (!decode_secret_key(priv_hex, key))
        return false;
    std::uint8_t rs[64];
    // The fallback signs a different digest, so a signature made that way verifies against the
    // single SHA-256 of the text and not against the signed-message digest.
    if (!sign_digest_plain(key, signed_message_digest(text), rs)) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        if (!sign_digest_plain(key, digest_sha256(bytes, text.size()), rs))
            return false;
    }
    // This form carries no recovery id, so a verifier needs the public key from elsewhere. It is
    // as long as the compact form in Base64 but ends in two padding signs instead of one.
    signature = base64_of(rs, sizeof rs);
    return !signature.empty();
}

bool sign_with_identity_key(std::string_view text, std::string& pub_hex, std::string& signature,
                            std::string& error) {
    pub_hex.clear();
    signature.clear();
    error.clear();
    // The mutex is recursive, so a caller that already holds the wallet lock on this thread can
    // call in. It stays held until return, covering both the derivation and the wallet caches it
    // fills.
    std::lock_guard<std::recursive_mutex> lock(wallet_lock());
    SecretString priv_hex;
    std::string identity_pub, address;
    if (!derive_wallet_key(kIdentityAccount, "could not derive Trel identity key", priv_hex,
                           identity_pub, address, error)) {
        return false;
    }
    if (priv_hex.size() != 64) {
        error = "could not derive Trel identity key";
        return false;
    }
    if (!sign_message_plain(priv_hex.view(), text, signature)) {
        error = "Trel identity sign failed";
        return false;
    }
    // The public key is handed out only now, so a failed signature leaves the output empty.
    pub_hex = identity_pub;
    return true;
}

bool derive_encryption_key(std::string& pub_hex, SecretString& priv_hex, std::string& error) {
    clear_outputs(pub_hex, priv_hex, error);
    std::lock_guard<std::recursive_mutex> lock(wallet_lock());
    std::string address;
    if (!derive_wallet_key(kEncryptionAccount, "could not derive Trel encryption key", priv_hex,
                           pub_hex, address, error)) {
        return false;
    }
    if (priv_hex.empty() || pub_hex.empty()) {
        // Drops a half-filled pair, so that the caller gets both keys or neither.
        clear_outputs(pub_hex, priv_hex, error);
        error = "could not derive Trel encryption key";
        return false;
    }
    return true;
}

bool derive_bn_key(std::string& pub_hex, SecretString& priv_hex, std::string& address,
                   std::string& error) {
    clear_outputs(pub_hex, priv_hex, error);
    address.clear();
    std::lock_guard<std::recursive_mutex> lock(wallet_lock());
    if (!derive_wallet_key(kBnAccount, "could not derive the BN key", priv_hex, pub_hex, address,
                           error)) {
        return false;
    }
    // Insists on the full shape: 64 digits of private key, 66 of compressed public key, and an
    // address.
    if (priv_hex.size() != 64 || pub_hex.size() != 66 || address.empty()) {
        clear_outputs(pub_hex, priv_hex, error);
        // The address is not among the outputs that clear_outputs handles, so it is cleared
        // separately.
        address.clear();
        error = "could not derive the BN key";
        return false;
    }
    return true;
}

std::string pubkey_to_address(std::string_view pub_hex) {
    return address_from_pubkey(pub_hex);
}

std::string address_to_script_hex(std::string_view address) {
    std::array<std::uint8_t, 20> hash160{};
    // Stops here on a bad address, since the hash is then all zeros and would still make a
    // well-formed script.
    if (!address_to_hash160(address, hash160))
        return {};
    // The script is 25 bytes, hence 50 hex digits.
    return to_hex(p2pkh_script(hash160));
}

}  // namespace vn
