// The wallet's keys for its own addresses and hash160s.
#include "node/wallet/own_keys.h"

#include <array>

#include "node/wallet/bip32.h"
#include "node/wallet/hd_keys.h"
#include "node/wallet/keys.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/utxo_cache.h"

namespace vn {
namespace {

// Returns true only when both steps succeed. The hash160 is decoded from the address just derived,
// so the two always agree. After a false return the key may be partly filled and must not be used.
bool derive_identity(OwnKey& key) {
    const std::array<std::uint32_t, 5> path = {kPurpose | kHardened, kCoinType | kHardened,
                                               kIdentityAccount | kHardened, 0, 0};
    return derive_path_key(path, key.priv_hex, key.pub_hex, key.address) &&
           address_to_hash160(key.address, key.hash160);
}

bool derive_account(std::uint32_t account, std::uint32_t index, OwnKey& key) {
    return derive_account_key(account, index, key.priv_hex, key.pub_hex, key.address) &&
           address_to_hash160(key.address, key.hash160);
}

// An HD wallet can be loaded without its words. Nothing can be derived then, so the searches below
// report no match instead of trying.
bool hd_words_loaded() {
    const TrelWallet& w = trel_wallet();
    return w.hd && !w.mnemonic.empty();
}

// The first derived key of an HD wallet for which `match` holds: accounts
// `first`..`last` with indexes 0..recv[a], then the identity key.
template <typename Match>
bool find_hd_key(std::uint32_t first, std::uint32_t last, Match match, OwnKey& found) {
    if (!hd_words_loaded())
        return false;
    const TrelWallet& w = trel_wallet();
    for (std::uint32_t a = first; a <= last; ++a) {
        // The bound is inclusive: recv[a] = 2 tries indexes 0, 1 and 2. The 64-bit counter can
        // pass the largest 32-bit value, so the loop still ends there.
        for (std::uint64_t i = 0; i <= w.recv[a]; ++i) {
            if (derive_account(a, std::uint32_t(i), found) && match(found))
                return true;
        }
    }
    // On false, `found` keeps whatever the last attempt left in it, so callers read it only after
    // true.
    return derive_identity(found) && match(found);
}

bool current_address_hash(Hash160& hash) {
    const TrelWallet& w = trel_wallet();
    return !w.current_address.empty() && address_to_hash160(w.current_address, hash);
}

}  // namespace

bool find_key_for_address(std::string_view address, SecretString& priv_hex, std::string& pub_hex,
                          Hash160& hash160) {
    // Cleared before the first check, so a failed call never leaves an earlier key behind. The
    // hash160 is different: it is filled for any address that decodes, even one the wallet does
    // not own.
    priv_hex.clear();
    pub_hex.clear();
    if (!address_to_hash160(address, hash160))
        return false;
    const TrelWallet& w = trel_wallet();
    // For an HD wallet this search is final; a miss does not fall through to the single current
    // key below.
    if (w.hd) {
        OwnKey key;
        if (!find_hd_key(
                0, kAccountCount - 1, [&](const OwnKey& k) { return k.address == address; }, key))
            return false;
        priv_hex = std::move(key.priv_hex);
        pub_hex = key.pub_hex;
        return true;
    }
    // Compares the address text, not its hash160.
    if (w.current_priv.empty() || w.current_address != address)
        return false;
    priv_hex.assign(w.current_priv.view());
    pub_hex = w.current_pub;
    return true;
}

std::vector<OwnKey> messenger_and_identity_keys() {
    std::vector<OwnKey> keys;
    if (!hd_words_loaded())
        return keys;
    // An index that fails to derive is skipped, so a position in the result is not its index: with
    // recv 3 and index 1 failing, the list holds indexes 0, 2, 3 and then the identity.
    for (std::uint64_t i = 0; i <= trel_wallet().recv[kChatAccount]; ++i) {
        OwnKey key;
        if (derive_account(kChatAccount, std::uint32_t(i), key))
            keys.push_back(std::move(key));
    }
    OwnKey identity;
    if (derive_identity(identity))
        keys.push_back(std::move(identity));
    return keys;
}

// The comparisons that need no derivation come first; the HD search may derive recv[kChatAccount]
// + 2 keys before it gives up.
bool is_own_hash160(const Hash160& hash160, const std::vector<SpendCoin>& inputs,
                    const std::optional<Hash160>& extra) {
    if (extra && *extra == hash160)
        return true;
    for (const SpendCoin& input : inputs) {
        if (input.hash160 == hash160)
            return true;
    }
    Hash160 current{};
    if (current_address_hash(current) && current == hash160)
        return true;
    // Only scratch space for the search; the matching key is dropped.
    OwnKey key;
    return trel_wallet().hd && find_hd_key(
                                   kChatAccount, kChatAccount,
                                   [&](const OwnKey& k) { return k.hash160 == hash160; }, key);
}

std::string address_for_hash160(const Hash160& hash160) {
    Hash160 current{};
    if (current_address_hash(current) && current == hash160)
        return trel_wallet().current_address;
    OwnKey key;
    if (trel_wallet().hd &&
        find_hd_key(
            kChatAccount, kChatAccount, [&](const OwnKey& k) { return k.hash160 == hash160; }, key))
        return key.address;
    // Last resort, for addresses the search above does not cover. Entries that do not decode are
    // passed over.
    for (const UtxoCacheEntry& entry : utxo_cache()) {
        Hash160 entry_hash{};
        if (address_to_hash160(entry.address, entry_hash) && entry_hash == hash160)
            return entry.address;
    }
    return {};
}

}  // namespace vn
