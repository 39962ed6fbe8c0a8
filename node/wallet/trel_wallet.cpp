// The wallet state and its reset.
#include "node/wallet/trel_wallet.h"

#include <mutex>

#include "node/wallet/wallet_state.h"

namespace vn {

// Holds the single wallet object, created on first use and handed out by reference. Callers lock
// before touching it; selected_wallet_id takes the lock itself and returns a copy that stays valid
// after release.
TrelWallet& trel_wallet() {
    // Never destroyed: detached threads may still hold the lock at exit.
    static TrelWallet* wallet = new TrelWallet();
    return *wallet;
}

std::string selected_wallet_id() {
    // The mutex is recursive, so a thread that already holds the wallet lock can call this without
    // deadlocking.
    std::lock_guard<std::recursive_mutex> hold(wallet_lock());
    return trel_wallet().wallet_id;
}

void clear_loaded_wallet(TrelWallet& wallet) {
    wallet.hd = false;
    wallet.backup = false;
    wallet.mnemonic.clear();
    wallet.seed.wipe();
    wallet.seed_valid = false;
    wallet.master_key.wipe();
    wallet.master_chain_code.wipe();
    wallet.master_valid = false;
    wallet.recv.fill(0);
    wallet.show = 0;
    wallet.current_priv.clear();
    wallet.current_pub.clear();
    wallet.current_address.clear();
    wallet.identity_pub.clear();
    wallet.identity_address.clear();
    wallet.paymail_alias.clear();
    wallet.ord_avatar.clear();
    wallet.owned_ords.clear();
    wallet.contacts.clear();
}

}  // namespace vn
