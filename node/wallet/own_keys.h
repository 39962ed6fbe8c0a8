// Finding the wallet's own key for one of its addresses, so that coins paid
// to it (change read back from the change file) can be spent.
#pragma once

#include <string>
#include <string_view>

#include "node/wallet/coins.h"
#include "node/wallet/secret.h"

namespace vn {

// True when the wallet holds the key of the address: its private and public
// key hex and its hash160 are filled. Caller holds the wallet lock.
// For now only the current Trel address is searched; the HD account and
// identity addresses join with the transaction code.
bool find_key_for_address(std::string_view address, SecretString& priv_hex, std::string& pub_hex,
                          Hash160& hash160);

}  // namespace vn
