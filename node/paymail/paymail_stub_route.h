// What the local paymail host answers: the router over the request text and
// the answer documents (capabilities, PKI, public profile, address, payment
// destination, quota and labels). The router reads only the request line; it
// never touches a socket, so it can be driven by any text.
#pragma once

#include <string>
#include <string_view>

namespace vn {

// The whole HTTP response for one request text.
std::string paymail_stub_route(std::string_view request);

// "%" + two hex digits becomes that byte ("%" without them stays); "+"
// becomes a space; every other byte is copied.
std::string url_decode(std::string_view text);

// "<paymail>[/<pubkey>]": the paymail part decoded once more, split at its
// first "@" (which must not be its first byte and must be followed by
// something); alias in stub form, domain trimmed and lower-cased. Outputs are
// cleared first; true when alias and domain are both non-empty.
bool parse_paymail_path(std::string_view text, std::string& alias, std::string& domain,
                        std::string& pubkey);

// ".../<paymail>/id": the paymail after the last "/", split as above.
bool parse_paymail_id_path(std::string_view path, std::string& alias, std::string& domain);

// Answer bodies (two-space indent, keys in order); empty when the stub view
// has no such name (or, for the destination, no usable address).
std::string paymail_stub_capabilities();
std::string paymail_stub_pki(const std::string& alias);
std::string paymail_stub_profile(const std::string& alias);
std::string paymail_stub_destination(const std::string& alias);

}  // namespace vn
