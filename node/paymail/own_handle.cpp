// The user's own handles, read from the bound wallet and the names registry.
#include "node/paymail/own_handle.h"

#include <vector>

#include "node/core/text_helpers.h"
#include "node/paymail/paymail_names.h"
#include "node/wallet/wallet_state.h"

namespace vn {

std::string current_handle() {
    return trel_paymail_alias();
}

bool is_own_handle(std::string_view handle) {
    const std::string mine = current_handle();
    if (!clean_handle(handle).empty() && same_handle(handle, mine))
        return true;
    std::vector<std::string> aliases;
    paymail_labels_for_pubkey(trel_identity_pubkey(), aliases);
    return is_own_handle_given(handle, mine, aliases);
}

}  // namespace vn
