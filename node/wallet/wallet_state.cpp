// Wallet accessors. No keystore is loaded yet, so no wallet is ever connected.
#include "node/wallet/wallet_state.h"

namespace vn {

std::recursive_mutex& wallet_lock() {
    static std::recursive_mutex* lock = new std::recursive_mutex();
    return *lock;
}

bool trel_hd_connected() { return false; }

std::string trel_paymail_alias() { return {}; }

std::string trel_paymail_address() {
    std::string alias = trel_paymail_alias();
    return alias.empty() ? std::string() : alias + "@";
}

std::string trel_longcode() { return {}; }

std::string trel_identity_pubkey() { return {}; }

bool trel_address_and_paymail(std::string& address, std::string& paymail, bool& hd) {
    address.clear();
    paymail.clear();
    hd = false;
    return false;
}

}  // namespace vn
