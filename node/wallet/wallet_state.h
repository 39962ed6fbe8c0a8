// The selected wallet as the rest of VNS sees it: the wallet lock and the
// accessors for connection state, handle and addresses.
#pragma once

#include <mutex>
#include <string>

namespace vn {

// Process-wide recursive mutex guarding the in-memory wallet.
std::recursive_mutex& wallet_lock();

// True when a wallet is bound, loads, and is an HD wallet.
bool trel_hd_connected();

// The user's handle: the wallet's paymail alias; empty without a wallet.
std::string trel_paymail_alias();

// alias + "@" + the paymail domain; empty when the alias is empty.
std::string trel_paymail_address();

// The current messenger address (the "longcode"); empty without a wallet.
std::string trel_longcode();

// Identity public key (66 hex digits); empty without a wallet.
std::string trel_identity_pubkey();

// Current wallet address, paymail address and HD flag (set false first).
// False when no current address could be had.
bool trel_address_and_paymail(std::string& address, std::string& paymail, bool& hd);

}  // namespace vn
