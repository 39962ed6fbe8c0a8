// Keys and addresses: libsecp256k1 for the curve, OpenSSL for the hashes.
#include "node/wallet/keys.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "node/core/base58.h"
#include "node/core/digests.h"
#include "node/wallet/wallet_bytes.h"

namespace vn {
namespace {

// Converts between the forms of a key: private key text (hex or WIF) to 32 bytes, those to a
// compressed public key, that to a hash160 and a Base58Check address. An address leads back only
// as far as its hash160, which is what a locking script needs. Curve work goes through one
// process-wide libsecp256k1 context, created on first use. Parsing and conversion report bad input
// through their results, while a context that cannot be set up ends the process.
bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The two ends differ: line breaks are trimmed only at the back, where a pasted or file-read key
// tends to carry them, while spaces and tabs go from both.
std::string_view trim_key_text(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty()) {
        char c = text.back();
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            break;
        text.remove_suffix(1);
    }
    return text;
}

secp256k1_context* make_context() {
    secp256k1_context* ctx = secp256k1_context_create(SECP256K1_CONTEXT_NONE);
    if (ctx == nullptr)
        std::abort();
    // Blinding against side channels; without fresh randomness the context
    // still works, only unblinded.
    std::uint8_t seed[32];
    if (RAND_bytes(seed, sizeof seed) == 1) {
        if (secp256k1_context_randomize(ctx, seed) != 1)
            std::abort();
    }
    // A plain memset before the buffer goes out of scope could be optimized away; OPENSSL_cleanse
    // is not.
    OPENSSL_cleanse(seed, sizeof seed);
    return ctx;
}

}  // namespace

const secp256k1_context* secp_context() {
    // Initialization of a local static runs once even when threads race to it, and the context is
    // kept until the process ends.
    static secp256k1_context* ctx = make_context();
    return ctx;
}

SecretString private_key_hex(const std::uint8_t* key) {
    std::string hex = to_hex(key, 32);
    return SecretString(std::move(hex));
}

SecretString to_wif(const std::uint8_t* key) {
    SecretArray<33> payload;
    std::memcpy(payload.data(), key, 32);
    // The trailing 0x01 is the WIF mark for a key whose public key is used in compressed form.
    payload[32] = 0x01;
    return SecretString(base58check_encode(kWifVersion, payload.data(), payload.size()));
}

bool parse_private_key(std::string_view text, SecretString& key_hex, std::string& error) {
    key_hex.clear();
    error.clear();
    text = trim_key_text(text);
    if (text.empty()) {
        error = "empty key";
        return false;
    }
    // Hex is tried first, and 64 characters that are not all hex digits fall through to the WIF
    // decoder. Only the digits are checked here; the range of the key is checked when its public
    // key is made.
    if (text.size() == 64) {
        bool all_hex = true;
        for (char c : text)
            all_hex = all_hex && is_hex_digit(c);
        if (all_hex) {
            std::string lower(text);
            for (char& c : lower)
                c = (c >= 'A' && c <= 'F') ? char(c - 'A' + 'a') : c;
            key_hex = SecretString(std::move(lower));
            return true;
        }
    }
    std::uint8_t version = 0;
    SecretBytes payload;
    if (!base58check_decode(text, version, payload)) {
        error = "not a valid WIF or 64-char hex private key";
        return false;
    }
    if (version != kWifVersion) {
        error = "WIF version is not mainnet";
        return false;
    }
    // Both WIF forms end as the same 64 digits: the 33-byte payload loses its mark, the 32-byte
    // one passes as it is. A 33-byte payload ending in another byte keeps its size and is refused
    // below.
    if (payload.size() == 33 && payload[32] == 0x01)
        payload.truncate(32);
    if (payload.size() != 32) {
        error = "WIF payload size is wrong";
        return false;
    }
    key_hex = private_key_hex(payload.data());
    return true;
}

bool pubkey_from_key_bytes(const std::uint8_t* key, std::uint8_t* out) {
    secp256k1_pubkey point;
    // Refuses zero and every scalar at or above the group order.
    if (secp256k1_ec_pubkey_create(secp_context(), &point, key) != 1)
        return false;
    std::size_t length = 33;
    return secp256k1_ec_pubkey_serialize(secp_context(), out, &length, &point,
                                         SECP256K1_EC_COMPRESSED) == 1 &&
           length == 33;
}

bool pubkey_from_priv(std::string_view priv_hex, std::string& pub_hex) {
    pub_hex.clear();
    SecretArray<32> key;
    if (!decode_hex_exact(priv_hex, key.data(), key.size()))
        return false;
    std::uint8_t pub[33];
    if (!pubkey_from_key_bytes(key.data(), pub))
        return false;
    pub_hex = to_hex(pub, sizeof pub);
    return true;
}

std::string address_from_pubkey(std::string_view pub_hex) {
    std::uint8_t pub[33];
    // Exactly 33 bytes are accepted, so an uncompressed key of 65 bytes gives an empty address.
    if (!decode_hex_exact(pub_hex, pub, sizeof pub))
        return {};
    Digest20 hash = digest_hash160(pub, sizeof pub);
    return base58check_encode(kAddressVersion, hash.data(), hash.size());
}

Bytes p2pkh_script(const std::array<std::uint8_t, 20>& hash160) {
    // OP_DUP OP_HASH160 <20 bytes> OP_EQUALVERIFY OP_CHECKSIG, filled in place.
    Bytes script(25);
    script[0] = 0x76;
    script[1] = 0xa9;
    // Pushes the next 20 bytes (0x14), which fill positions 3 to 22.
    script[2] = 0x14;
    std::copy(hash160.begin(), hash160.end(), script.begin() + 3);
    script[23] = 0x88;
    script[24] = 0xac;
    return script;
}

bool address_to_hash160(std::string_view address, std::array<std::uint8_t, 20>& hash160) {
    hash160.fill(0);
    if (address.size() < 26 || address.size() > 35)
        return false;
    SecretBytes all;
    // The 25 bytes are one version byte, the 20-byte hash and a four-byte checksum.
    if (!base58_decode(address, all) || all.size() != 25 || all[0] != kAddressVersion) {
        return false;
    }
    // The checksum is the first four bytes of the double SHA-256 over version and hash, 21 bytes
    // together. The hash is copied out only once it matches, so a mistyped address leaves the
    // output zeroed.
    Digest32 check = digest_sha256d(all.data(), 21);
    if (std::memcmp(check.data(), all.data() + 21, 4) != 0)
        return false;
    std::memcpy(hash160.data(), all.data() + 1, 20);
    return true;
}

}  // namespace vn
