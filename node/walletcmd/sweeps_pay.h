// Commands that move coins on the user's request: the sweep of an outside
// key into the wallet, the return sweep, the spike record and payments.
#pragma once

#include <cstdint>
#include <string>

namespace vn {

std::string trel_sweep_wif(const std::string& key);
std::string trel_sweep();
std::string trel_spike();

// Pays `sats` (at least 1) to a handle, paymail address or plain address.
void trel_pay(const std::string& destination, std::int64_t sats);

}  // namespace vn
