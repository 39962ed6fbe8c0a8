// The small display commands about the wallet's keys: the account list and
// the WIF export of one key, with the account table they share.
#pragma once

#include <string>

namespace vn {

// "trel accounts": the identity and the six accounts at their receive
// indexes, console only; one error line without a wallet.
void trel_accounts();

// "trel wif" with the text after "trel wif " (empty for the current key):
// the WIF as console text or, on the GUI pipe, as the "[VN-TREL]" wif line.
void trel_wif(const std::string& rest);

}  // namespace vn
