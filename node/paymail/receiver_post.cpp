// Receive-URL checks and the pinned POST to a paymail receiver. The URL comes
// from another host's capability document, so it is outside input: without
// these checks any paymail host could make this node POST to its own
// loopback services or to the user's local network.
#include "node/paymail/receiver_post.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <mutex>
#include <utility>

#include "node/core/http_client.h"

namespace vn {
namespace {

// Takes a receive URL from text to a finished POST, or stops on the way. post_to_receiver has the
// URL parsed into host and port, resolves the host to IPv4 texts, tests each text against the
// refused ranges and sends to the first one. A stage that fails returns false or an empty list,
// and nothing after it runs. Two process-wide hooks behind one mutex can replace the lookup and
// the send; the parsing and the address test run either way.
constexpr std::size_t kMaxUrlBytes = 2048;
constexpr std::size_t kMaxHostBytes = 253;
constexpr std::size_t kMaxReceiverAnswerBytes = 64 * 1024;
constexpr long kReceiverTimeoutSeconds = 12;
constexpr long kReceiverConnectSeconds = 8;

using Resolver = std::function<std::vector<std::string>(const std::string&)>;
using Transport = std::function<bool(const std::string&, const std::string&, const std::string&)>;

std::mutex& hook_lock() {
    static std::mutex lock;
    return lock;
}
Resolver& resolver_hook() {
    static Resolver hook;
    return hook;
}
Transport& transport_hook() {
    static Transport hook;
    return hook;
}

template <typename Fn>
Fn copy_hook(const Fn& hook) {
    // The lock covers only the copy. The caller runs its copy after the mutex is released, so a
    // slow hook blocks nobody, and a hook that sets another hook does not deadlock on this
    // non-recursive mutex.
    std::lock_guard<std::mutex> hold(hook_lock());
    return hook;
}

bool host_char_ok(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.';
}

// Only the text is lowered, so the prefix must be given in lower case or it can never match.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

bool parse_port(std::string_view digits, int& port) {
    if (digits.empty() || digits.size() > 5)
        return false;
    int value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    // Leading zeros are fine ("00443" gives 443), but 0 and 65536 are not. The output is written
    // only after this test.
    if (value < 1 || value > 65535)
        return false;
    port = value;
    return true;
}

// `a` in host byte order.
bool is_public_ipv4(std::uint32_t a) {
    struct Range {
        std::uint32_t net;
        int bits;
    };
    static constexpr std::array<Range, 15> kRefused{{
        {0x00000000u, 8},   // "this network", unspecified
        {0x0A000000u, 8},   // private
        {0x64400000u, 10},  // shared address space (carrier NAT)
        {0x7F000000u, 8},   // loopback
        {0xA9FE0000u, 16},  // link-local
        {0xAC100000u, 12},  // private
        {0xC0000000u, 24},  // protocol assignments
        {0xC0000200u, 24},  // documentation
        {0xC0A80000u, 16},  // private
        {0xC6120000u, 15},  // benchmarking
        {0xC6336400u, 24},  // documentation
        {0xCB007100u, 24},  // documentation
        {0xE0000000u, 4},   // multicast
        {0xF0000000u, 4},   // reserved, broadcast
        {0xFFFFFFFFu, 32},  // broadcast
    }};
    for (const Range& r : kRefused) {
        // For 10 bits the mask is 0xFFC00000, so 0x64640101 masks to 0x64400000 and is refused as
        // shared space. Each net in the table must have its host bits zero, or it would never
        // match. The zero case avoids a shift by 32, which is undefined for a 32-bit value.
        std::uint32_t mask = r.bits == 0 ? 0 : ~std::uint32_t{0} << (32 - r.bits);
        if ((a & mask) == r.net)
            return false;
    }
    return true;
}

// Expects 16 bytes in network order, as in6_addr holds them.
bool is_public_ipv6(const std::uint8_t* b) {
    static constexpr std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    // Without this branch a mapped loopback or private address would match none of the tests below
    // and count as public.
    if (std::equal(kMappedPrefix, kMappedPrefix + 12, b)) {
        // ::ffff:a.b.c.d is the IPv4 address a.b.c.d.
        std::uint32_t v4 = (std::uint32_t{b[12]} << 24) | (std::uint32_t{b[13]} << 16) |
                           (std::uint32_t{b[14]} << 8) | b[15];
        return is_public_ipv4(v4);
    }
    if (std::all_of(b, b + 12, [](std::uint8_t x) { return x == 0; }))
        return false;  // ::, ::1 and the retired IPv4-compatible form
    if (b[0] == 0xFF)
        return false;  // multicast
    // The mask drops the lowest bit, so first bytes 0xFC and 0xFD both match.
    if ((b[0] & 0xFE) == 0xFC)
        return false;  // unique-local
    // The top two bits of the second byte split the 0xFE block: 0x80 to 0xBF is matched here, 0xC0
    // to 0xFF by the next test.
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80)
        return false;  // link-local
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0)
        return false;  // site-local (deprecated)
    if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0x0D && b[3] == 0xB8)
        return false;  // documentation
    return true;
}

std::vector<std::string> resolve_ipv4(const std::string& host) {
    // An empty hook converts to false and the real lookup runs. What a hook returns still goes
    // through the address test in post_to_receiver.
    if (Resolver hook = copy_hook(resolver_hook()))
        return hook(host);
    addrinfo hints{};
    hints.ai_family = AF_INET;  // the pinned request resolves IPv4 only
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return {};
    // Frees the whole list on every way out, including an exception while the texts are stored.
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> owner(found, &freeaddrinfo);
    std::vector<std::string> out;
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        if (a->ai_family != AF_INET || a->ai_addr == nullptr)
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* sin = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        if (inet_ntop(AF_INET, &sin->sin_addr, text, sizeof text) != nullptr)
            out.emplace_back(text);
    }
    return out;
}

// Does no checking itself: the address must already have passed is_public_ip_text, and target must
// come from the same URL.
bool send_pinned_post(const std::string& url, const ReceiverUrl& target, const std::string& address,
                      const std::string& body) {
    if (Transport hook = copy_hook(transport_hook()))
        return hook(url, body, address);
    HttpRequest request;
    request.method = HttpMethod::Post;
    request.url = url;
    request.headers = {"Content-Type: application/json"};
    request.body = body;
    request.timeout_seconds = kReceiverTimeoutSeconds;
    request.connect_timeout_seconds = kReceiverConnectSeconds;
    // A redirect would lead to a host that went through neither the URL check nor the address
    // test.
    request.max_redirects = 0;
    // The entry is host, port and address joined by colons. It ties the name in the URL to the
    // checked address, since a second lookup could give a different one. The port has to be the
    // URL's own port for the entry to apply.
    request.resolve = {target.host + ":" + std::to_string(target.port) + ":" + address};
    request.max_response_bytes = kMaxReceiverAnswerBytes;
    return http_request(request).status_ok();
}

}  // namespace

bool parse_receiver_url(std::string_view url, ReceiverUrl& out) {
    constexpr std::string_view kScheme = "https://";
    if (url.size() > kMaxUrlBytes || !starts_with_ignoring_case(url, kScheme))
        return false;
    for (char c : url) {
        // Covers the path and query as well as the host. The cast keeps bytes from 0x80 up from
        // turning negative where char is signed, so they are not taken for control bytes.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            return false;
    }
    std::string_view rest = url.substr(kScheme.size());
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    std::string_view host = authority;
    int port = 443;
    std::size_t colon = authority.find(':');
    // The first colon splits host and port. In "user:pw@host" the port text would be "pw@host",
    // which parse_port refuses.
    if (colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        if (!parse_port(authority.substr(colon + 1), port))
            return false;
    }
    if (host.empty() || host.size() > kMaxHostBytes || host.front() == '.' || host.front() == '-')
        return false;
    // Only names and dotted IPv4: "@" (a user part) and "[" (IPv6) fail here.
    if (!std::all_of(host.begin(), host.end(), host_char_ok))
        return false;
    // Reached only when every check has passed, so a refused URL leaves the output untouched.
    out.host.clear();
    for (char c : host)
        out.host.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    out.port = port;
    return true;
}

bool is_public_ip_text(std::string_view address) {
    std::string text(address);
    in_addr v4{};
    // inet_pton takes only the full four-part dotted form. The result is in network order, while
    // the range table is in host order, hence ntohl.
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1)
        return is_public_ipv4(ntohl(v4.s_addr));
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1)
        return is_public_ipv6(v6.s6_addr);
    return false;
}

bool post_to_receiver(const std::string& url, const std::string& body) {
    ReceiverUrl target;
    if (!parse_receiver_url(url, target))
        return false;
    std::vector<std::string> addresses = resolve_ipv4(target.host);
    // Every address must be public: a name that also resolves inside the
    // network could be answered with the inside address on the next lookup.
    if (addresses.empty() ||
        !std::all_of(addresses.begin(), addresses.end(),
                     [](const std::string& a) { return is_public_ip_text(a); }))
        return false;
    return send_pinned_post(url, target, addresses.front(), body);
}

namespace testing {

void set_receiver_resolver_for_tests(
    std::function<std::vector<std::string>(const std::string&)> fn) {
    // Same mutex as copy_hook, so a hook is never copied half replaced. A request that already has
    // its copy goes on with the old one.
    std::lock_guard<std::mutex> hold(hook_lock());
    resolver_hook() = std::move(fn);
}

void set_receiver_transport_for_tests(
    std::function<bool(const std::string&, const std::string&, const std::string&)> fn) {
    std::lock_guard<std::mutex> hold(hook_lock());
    transport_hook() = std::move(fn);
}

}  // namespace testing
}  // namespace vn
