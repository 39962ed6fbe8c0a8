// The destination of "trel pay": a handle of the operator's paymail domain,
// a paymail address of another domain (bsvalias: SRV, capability document,
// P2P destination with its output check, basic destination as fallback) or
// a 1-address, turned into one 1-address or an error text.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vn {

// One output a paymail host asks to be paid.
struct PaymailOutput {
    std::string address;  // a 1-address
    std::int64_t satoshis = 0;
};

// A resolved destination: a 1-address, or the error text (address empty).
struct PayDestination {
    std::string address;
    std::string error;
};

// The entry point of "trel pay". `amount` below 1 is asked as 1;
// `sender_paymail` is the user's own paymail address (may be empty). Called
// without the wallet lock.
PayDestination resolve_pay_destination(const std::string& text, std::int64_t amount,
                                       const std::string& sender_paymail);

// A 1-address, else a handle of the operator's paymail domain.
PayDestination resolve_pay_handle(const std::string& text);

// The operator's service, then the local paymail host.
PayDestination resolve_operator_handle(const std::string& alias);

// The bsvalias client for a paymail address of another domain.
PayDestination bsvalias_resolve(const std::string& alias, const std::string& domain,
                                std::int64_t amount, const std::string& sender_paymail);

// Every "{alias}" replaced by the alias, then every "{domain.tld}" by the domain.
std::string fill_url_template(std::string_view url_template, std::string_view alias,
                              std::string_view domain);

// True for "https://" + exactly `host` (no port, no user part, same case) + "/..." or end.
bool url_is_on_host(std::string_view url, std::string_view host);

// The capability's filled URL when it is a string on the host or the domain.
std::string fill_capability_url(const nlohmann::json& capabilities, const char* id,
                                const std::string& alias, const std::string& domain,
                                const std::string& host);

// The check of a destination answer against the amount.
struct OutputCheck {
    bool ok = false;
    std::vector<PaymailOutput> outputs;
    std::string error;
};
OutputCheck check_p2p_outputs(std::string_view answer, std::int64_t amount);

// The basic destination request body for the sender and amount at `dt_ms`.
std::string basic_destination_body(std::int64_t amount, const std::string& sender_paymail,
                                   std::int64_t dt_ms);

}  // namespace vn
