// Text and prompt helpers.
#include "node/shell/text_helpers.h"

#include <iostream>
#include <string>

#include "node/shell/tagged_output.h"
#include "node/wallet/wallet_state.h"

namespace vn {

// Asks the wallet for the handle on each call, keeping no copy, and discards piped input lines,
// never console ones.
std::string current_handle() { return trel_paymail_alias(); }

void drain_reply_line() {
    if (stdout_is_console()) return;
    std::string discarded;
    std::getline(std::cin, discarded);
}

}  // namespace vn
