// HD keys of the loaded wallet, with the seed and master caches in TrelWallet.
#include "node/wallet/hd_keys.h"

#include <algorithm>

#include "node/paymail/paymail_names.h"
#include "node/wallet/bip32.h"
#include "node/wallet/bip39.h"
#include "node/wallet/keys.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_bytes.h"

namespace vn {
namespace {

// Turns the loaded words into keys in stages: words to seed, seed to master key, master along a
// five-level path to a leaf, leaf to public key and address. The seed and master stay in the
// shared TrelWallet, each behind its own valid flag, so later derivations start from the master.
// The account and change helpers only check their arguments and build a path for derive_path_key.
// refresh_wallet_keys runs on top of them and stores the results in the same wallet record.
void clear_key_outputs(SecretString& priv_hex, std::string& pub_hex, std::string& address) {
    priv_hex.clear();
    pub_hex.clear();
    address.clear();
}

// Wipes the cached secrets and lowers their flags together, so that no flag vouches for wiped
// bytes.
void forget_caches(TrelWallet& w) {
    w.seed.wipe();
    w.seed_valid = false;
    w.master_key.wipe();
    w.master_chain_code.wipe();
    w.master_valid = false;
}

// Makes sure the master key of the loaded words is cached.
bool ensure_master(TrelWallet& w) {
    // Tested before the flags, so a wallet without words yields no key even if a cache is still
    // marked valid.
    if (w.mnemonic.empty())
        return false;
    if (!w.seed_valid) {
        // BIP39 with the empty passphrase, over the words exactly as stored.
        if (!mnemonic_seed(w.mnemonic.view(), "", w.seed))
            return false;
        w.seed_valid = true;
    }
    if (!w.master_valid) {
        // Built in a local first; the cached key and chain code change only once the derivation
        // has succeeded.
        ExtendedKey master;
        if (!master_key_from_seed(w.seed.data(), w.seed.size(), master)) {
            forget_caches(w);
            return false;
        }
        w.master_key.copy_from(master.key);
        w.master_chain_code.copy_from(master.chain_code);
        w.master_valid = true;
    }
    return true;
}

// Hardens the first three levels only: account 1, chain 0, index 7 gives m/44'/236'/1'/0/7.
std::array<std::uint32_t, 5> bip44_path(std::uint32_t account, std::uint32_t chain,
                                        std::uint32_t index) {
    return {kPurpose | kHardened, kCoinType | kHardened, account | kHardened, chain, index};
}

}  // namespace

bool derive_path_key(const std::array<std::uint32_t, 5>& path, SecretString& priv_hex,
                     std::string& pub_hex, std::string& address) {
    clear_key_outputs(priv_hex, pub_hex, address);
    TrelWallet& w = trel_wallet();
    if (!ensure_master(w))
        return false;
    ExtendedKey master;
    master.key.copy_from(w.master_key);
    master.chain_code.copy_from(w.master_chain_code);
    ExtendedKey leaf;
    if (!derive_path(master, path, leaf))
        return false;
    std::uint8_t pub[33];
    if (!pubkey_from_key_bytes(leaf.key.data(), pub))
        return false;
    pub_hex = to_hex(pub, sizeof pub);
    address = address_from_pubkey(pub_hex);
    // The public key is already set at this point, so failure has to clear it again. The private
    // key is written last, after everything that can fail.
    if (address.empty()) {
        clear_key_outputs(priv_hex, pub_hex, address);
        return false;
    }
    priv_hex = private_key_hex(leaf.key.data());
    return true;
}

bool derive_account_key(std::uint32_t account, std::uint32_t index, SecretString& priv_hex,
                        std::string& pub_hex, std::string& address) {
    clear_key_outputs(priv_hex, pub_hex, address);
    // An index with the top bit set would silently become a hardened child.
    if (account >= kAccountCount || (index & kHardened))
        return false;
    return derive_path_key(bip44_path(account, 0, index), priv_hex, pub_hex, address);
}

bool derive_ord_change_key(std::uint32_t index, SecretString& priv_hex, std::string& pub_hex,
                           std::string& address) {
    clear_key_outputs(priv_hex, pub_hex, address);
    if (index & kHardened)
        return false;
    return derive_path_key(bip44_path(kOrdinalsAccount, 1, index), priv_hex, pub_hex, address);
}

bool refresh_wallet_keys() {
    TrelWallet& w = trel_wallet();
    if (!w.hd)
        return !w.current_address.empty();
    // Shows no address beyond the receive index: show 9 with recv 4 becomes 4.
    w.show = std::min(w.show, w.recv[kChatAccount]);

    SecretString priv;
    std::string pub;
    std::string address;
    if (!derive_account_key(kChatAccount, w.show, priv, pub, address))
        return false;
    // The cached balance belongs to the previous address, so it is reset only when the address
    // really changes.
    if (address != w.current_address)
        w.cached_balance = -1;
    w.current_priv = std::move(priv);
    w.current_pub = pub;
    w.current_address = address;

    // Goes straight to the path because derive_account_key accepts accounts 0 to 5 only, and the
    // identity account is 100.
    if (!derive_path_key(bip44_path(kIdentityAccount, 0, 0), priv, pub, address))
        return false;
    // Only the public half of the identity key is kept; signing derives the private key anew.
    priv.clear();
    w.identity_pub = pub;
    w.identity_address = address;

    // A failure here leaves the ordinals address as it was and does not change the result.
    if (derive_account_key(kOrdinalsAccount, w.recv[kOrdinalsAccount], priv, pub, address)) {
        priv.clear();
        if (!w.identity_pub.empty() && !address.empty())
            set_paymail_ord_address(address);
    }
    return true;
}

}  // namespace vn
