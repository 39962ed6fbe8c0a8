// Paymail names registry. Nothing is registered yet.
#include "node/paymail/paymail_names.h"

namespace vn {

std::string avatar_url_for_handle(const std::string&) { return {}; }

void paymail_labels_for_pubkey(const std::string&, std::vector<std::string>& labels) {
    labels.clear();
}

void set_paymail_ord_address(const std::string&) {}

}  // namespace vn
