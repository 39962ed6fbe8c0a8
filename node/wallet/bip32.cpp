// BIP32 CKDpriv over HMAC-SHA512 and secp256k1 tweak-add.
#include "node/wallet/bip32.h"

#include <cstring>

#include "node/core/digests.h"
#include "node/wallet/keys.h"

namespace vn {
namespace {

void put_u32be(std::uint8_t* out, std::uint32_t value) {
    out[0] = std::uint8_t(value >> 24);
    out[1] = std::uint8_t(value >> 16);
    out[2] = std::uint8_t(value >> 8);
    out[3] = std::uint8_t(value);
}

}  // namespace

bool master_key_from_seed(const std::uint8_t* seed, std::size_t size, ExtendedKey& out) {
    static constexpr char kSeedKey[] = "Bitcoin seed";
    SecretArray<64> i;
    // The sizeof minus 1 drops the literal's terminating zero, so the HMAC key is exactly the 12
    // characters.
    bool ok = hmac_sha512(reinterpret_cast<const std::uint8_t*>(kSeedKey), sizeof kSeedKey - 1,
                          seed, size, i.data()) &&
              secp256k1_ec_seckey_verify(secp_context(), i.data()) == 1;
    if (ok) {
        std::memcpy(out.key.data(), i.data(), 32);
        std::memcpy(out.chain_code.data(), i.data() + 32, 32);
    } else {
        // Clears whatever the caller's object held before, so a failed call can't leave an older
        // key that looks like the result.
        out.wipe();
    }
    return ok;
}

bool derive_child(const ExtendedKey& parent, std::uint32_t index, ExtendedKey& child) {
    // 33 bytes of key material followed by the 4-byte index.
    SecretArray<37> data;
    if (index & kHardened) {
        // The zero byte pads the 32-byte private key to the length of a compressed public key, so
        // the index starts at offset 33 in both branches.
        data[0] = 0x00;
        std::memcpy(data.data() + 1, parent.key.data(), 32);
    } else if (!pubkey_from_key_bytes(parent.key.data(), data.data())) {
        child.wipe();
        return false;
    }
    // The index goes in with its top bit kept, high byte first: 0x80000001 becomes 80 00 00 01.
    put_u32be(data.data() + 33, index);
    SecretArray<64> i;
    bool ok = hmac_sha512(parent.chain_code.data(), 32, data.data(), data.size(), i.data());
    if (ok) {
        // child = IL + parent (mod n); libsecp256k1 refuses IL >= n and a
        // zero result, the two cases in which BIP32 skips the index.
        SecretArray<32> key;
        // The tweak changes its key in place, so it runs on a copy and the parent stays intact.
        key.copy_from(parent.key);
        ok = secp256k1_ec_seckey_tweak_add(secp_context(), key.data(), i.data()) == 1;
        if (ok) {
            child.key.copy_from(key);
            std::memcpy(child.chain_code.data(), i.data() + 32, 32);
        }
    }
    if (!ok)
        child.wipe();
    return ok;
}

bool derive_path(const ExtendedKey& start, std::span<const std::uint32_t> path, ExtendedKey& out) {
    ExtendedKey current;
    // Working on a copy lets `out` be the same object as `start`. An empty path returns the start
    // key unchanged.
    current.copy_from(start);
    for (std::uint32_t index : path) {
        ExtendedKey next;
        if (!derive_child(current, index, next)) {
            out.wipe();
            return false;
        }
        current.copy_from(next);  // `next` wipes itself at the end of the turn
    }
    out.copy_from(current);
    return true;
}

}  // namespace vn
