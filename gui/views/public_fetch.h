// Downloads for what chat messages point at (preview pages, avatars): only
// http and https URLs whose host resolves to a public IPv4 address, with the
// connection pinned to the checked address, redirects followed by hand and
// checked again (never from https to http), a body cap and time-outs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vn {

struct PublicFetchLimits {
    std::size_t max_bytes = 400000;  // body cap
    bool cut_at_cap = true;          // true: keep the first max_bytes; false: fail
    long timeout_seconds = 8;        // the whole request, per hop
    int max_redirects = 5;
};

struct PublicFetchResult {
    bool received = false;  // an answer arrived (any status)
    long status = 0;
    std::string body;
    std::string content_type;
    bool cut = false;  // the body reached the cap
    std::string error;
};

// True for an IPv4 address (host byte order) that is none of: this network,
// private, shared (CGNAT), loopback, link-local, IETF protocol, documentation,
// benchmarking, 6to4 relay, multicast, reserved, broadcast.
bool is_public_ipv4(std::uint32_t address);

// One GET under the rules above. With the test-only setting
// test_network.allow_private_fetch, non-public addresses are allowed.
PublicFetchResult fetch_public_url(const std::string& url, const PublicFetchLimits& limits);

}  // namespace vn
