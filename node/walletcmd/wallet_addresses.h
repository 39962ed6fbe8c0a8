// The wallet's addresses and balance as the "trel" commands show them, the
// paymail claim, the ordinals receive address and the ordinal avatars the
// paymail side reads, and the status refresh run on the command thread.
#pragma once

#include <cstdint>
#include <string>

namespace vn {

std::string trel_address();
std::string trel_address_new();
std::string trel_address_prev();
std::string trel_balance();

// Makes `index` (at most recv[1]) the longcode index of the loaded HD wallet
// and saves it; prints "address-use" and the paymail line. True when saved.
bool select_longcode_index(std::uint32_t index);

// Claims the alias as the wallet's paymail name.
std::string trel_claim(const std::string& alias);

// m/44'/236'/5'/0/recv[5] of the loaded HD wallet; empty without one. Takes
// the wallet lock itself.
std::string ord_receive_address_locked();

// The "ord_avatar" string of the current wallet's file; empty when none.
// Caller holds the wallet lock.
std::string read_wallet_ord_avatar();

// The wallet's ordinal avatar, refreshed from its file. Takes the wallet lock.
std::string trel_ord_avatar();

// The ordinal avatar of the first registry wallet whose paymail alias (any
// case, "@"/"$" and domain ignored), longcode or identity address the key
// names; empty when none. Takes no wallet lock.
std::string registry_ord_avatar(const std::string& key);

// The wallet status refresh, run on the calling thread; prints its own lines.
void trel_status_now();

}  // namespace vn
