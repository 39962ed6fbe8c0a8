// The DNS SRV step of the paymail client: "_bsvalias._tcp." + domain asked
// of the system resolver (res_nquery), the answer's SRV records read, and the
// target that the bsvalias rules choose.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vn {

struct SrvRecord {
    int priority = 0;
    int weight = 0;
    int port = 0;
    std::string target;  // as the answer spells it (maybe with a trailing ".")
};

// A domain name by the paymail rules: 3 to 253 characters of ASCII letters,
// digits, "-" and ".", at least one ".", none at either end, no "..".
bool is_valid_domain(std::string_view text);

// A domain the client may reach: a valid domain that is not an IPv4 literal
// of a private, loopback or otherwise non-public range.
bool is_reachable_paymail_domain(std::string_view text);

// The SRV records of a DNS answer message, in answer order; empty for a
// message that does not parse.
std::vector<SrvRecord> parse_srv_answer(const unsigned char* message, std::size_t size);

// The chosen target: records with port 443 and a reachable target (trailing
// dots dropped, lower-cased); lowest priority wins, a later record of equal
// priority replaces an earlier one; weights unused. Empty when none.
std::string pick_bsvalias_target(const std::vector<SrvRecord>& records);

// The SRV target for a paymail domain, or empty. While the settings' test
// network is set (connect-to entries or SRV records), its records answer in
// place of DNS.
std::string srv_lookup_bsvalias(const std::string& domain);

}  // namespace vn
