// The one way a transaction reaches another user's paymail host: a JSON POST
// to an https receive URL whose host resolves only to public addresses, with
// the connection pinned to the address that was checked.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vn {

// The parts of an https URL that the check and the pinning need.
struct ReceiverUrl {
    std::string host;  // lower case; a name or a dotted IPv4 literal
    int port = 443;
};

// Accepts only "https://host[:port]/..." with a plain host name or IPv4
// literal (no user part, no IPv6 literal, no blanks or control bytes), at
// most 2048 bytes. False for anything else.
bool parse_receiver_url(std::string_view url, ReceiverUrl& out);

// True for a public unicast IPv4 or IPv6 address in text form. Loopback,
// private (RFC 1918, unique-local, shared 100.64/10), link-local, unspecified,
// multicast, broadcast and reserved ranges are refused, IPv4-mapped IPv6
// addresses by their IPv4 part; so is text that is no address.
bool is_public_ip_text(std::string_view address);

// POSTs the JSON body to the URL (12 s, one attempt, no redirects) when the
// URL parses and its host resolves to public addresses only; the request is
// pinned to the first of them. False when refused or when the POST failed.
bool post_to_receiver(const std::string& url, const std::string& body);

namespace testing {
// Replaces name resolution (host -> IPv4 texts); nullptr restores getaddrinfo.
void set_receiver_resolver_for_tests(
    std::function<std::vector<std::string>(const std::string&)> fn);
// Replaces the HTTP POST after the checks passed: (url, body, pinned address).
void set_receiver_transport_for_tests(
    std::function<bool(const std::string&, const std::string&, const std::string&)> fn);
}  // namespace testing

}  // namespace vn
