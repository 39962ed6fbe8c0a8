// The wallet's key for one of its addresses.
#include "node/wallet/own_keys.h"

#include "node/wallet/keys.h"
#include "node/wallet/trel_wallet.h"

namespace vn {

bool find_key_for_address(std::string_view address, SecretString& priv_hex, std::string& pub_hex,
                          Hash160& hash160) {
    priv_hex.clear();
    pub_hex.clear();
    if (!address_to_hash160(address, hash160))
        return false;
    const TrelWallet& w = trel_wallet();
    if (w.current_priv.empty() || w.current_address != address)
        return false;
    priv_hex.assign(w.current_priv.view());
    pub_hex = w.current_pub;
    return true;
}

}  // namespace vn
