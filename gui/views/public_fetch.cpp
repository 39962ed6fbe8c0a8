// The public-address download: resolve, check every candidate address, pin
// the connection to the first public one through CURLOPT_RESOLVE, and follow
// redirects one hop at a time so each new host is checked the same way.
#include "gui/views/public_fetch.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <QUrl>

#include <memory>

#include "node/core/http_client.h"
#include "node/core/settings.h"

namespace vn {
namespace {

// Lets unique_ptr give the list from getaddrinfo back through freeaddrinfo, the release call that
// belongs to it.
struct AddrInfoFree {
    void operator()(addrinfo* a) const { freeaddrinfo(a); }
};

// What pin_target hands to fetch_public_url. An empty error means address is set; otherwise the
// target must not be used.
struct PinnedTarget {
    std::string host;  // as in the URL (brackets removed)
    int port = 0;
    std::string address;  // dotted IPv4 the connection is pinned to
    bool https = false;
    std::string error;
};

// Compares the top bits of both values. For base 0x64400000 and 10 bits the mask is 0xFFC00000:
// 0x64640101 masks to the base and matches, 0x64800001 does not. Zero bits get their own case
// because shifting a 32-bit value by 32 is undefined.
bool in_block(std::uint32_t a, std::uint32_t base, int bits) {
    const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
    return (a & mask) == (base & mask);
}

// Splits the URL and picks the address to pin; error set when refused.
PinnedTarget pin_target(const std::string& url) {
    PinnedTarget t;
    const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        u.host().isEmpty()) {
        t.error = "not an http or https URL";
        return t;
    }
    t.https = scheme == QLatin1String("https");
    t.host = u.host(QUrl::FullyEncoded).toStdString();
    t.port = u.port(t.https ? 443 : 80);
    addrinfo hints{};
    hints.ai_family = AF_INET;  // the pinned connection is IPv4 (see the HTTP wrapper)
    // One socket type keeps getaddrinfo from listing the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* raw = nullptr;
    if (getaddrinfo(t.host.c_str(), nullptr, &hints, &raw) != 0 || raw == nullptr) {
        t.error = "host not found";
        return t;
    }
    // Owns the list from here on, so the returns inside the loop free it too; the chosen address
    // has been copied out as text by then.
    std::unique_ptr<addrinfo, AddrInfoFree> list(raw);
    const bool allow_private = settings().test_allow_private_fetch;
    for (addrinfo* a = list.get(); a != nullptr; a = a->ai_next) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
        // The socket address holds network byte order, while the block table is written in host
        // order.
        const std::uint32_t host_order = ntohl(in->sin_addr.s_addr);
        if (!allow_private && !is_public_ipv4(host_order))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        t.address = text;
        return t;
    }
    t.error = "host has no public address";
    return t;
}

std::string resolve_redirect(const std::string& base, const std::string& location) {
    return QUrl(QString::fromStdString(base))
        .resolved(QUrl(QString::fromStdString(location)))
        .toString(QUrl::FullyEncoded)
        .toStdString();
}

}  // namespace

// Compares the address with each refused block in turn; one match is enough to refuse it.
bool is_public_ipv4(std::uint32_t a) {
    static const struct {
        std::uint32_t base;
        int bits;
    } kRefused[] = {
        {0x00000000, 8},  {0x0A000000, 8},  {0x64400000, 10}, {0x7F000000, 8},  {0xA9FE0000, 16},
        {0xAC100000, 12}, {0xC0000000, 24}, {0xC0000200, 24}, {0xC0586300, 24}, {0xC0A80000, 16},
        {0xC6120000, 15}, {0xC6336400, 24}, {0xCB007100, 24}, {0xE0000000, 4},  {0xF0000000, 4},
    };
    for (const auto& block : kRefused) {
        if (in_block(a, block.base, block.bits))
            return false;
    }
    return true;
}

PublicFetchResult fetch_public_url(const std::string& url, const PublicFetchLimits& limits) {
    PublicFetchResult out;
    std::string current = url;
    bool was_https = false;
    // The first request counts as hop 0, so max_redirects of 5 allows six requests. Time-outs
    // start anew on each hop.
    for (int hop = 0; hop <= limits.max_redirects; ++hop) {
        const PinnedTarget target = pin_target(current);
        if (!target.error.empty()) {
            out.error = target.error;
            return out;
        }
        // Compares with the hop before, so a chain may start on http and move up to https, but not
        // back down.
        if (was_https && !target.https) {
            out.error = "redirect from https to http refused";
            return out;
        }
        was_https = target.https;
        HttpRequest request;
        request.url = current;
        request.headers = {"Accept: text/html,application/json,image/*,*/*"};
        request.timeout_seconds = limits.timeout_seconds;
        request.connect_timeout_seconds = limits.timeout_seconds;
        // The entry reads host:port:address and applies only to a connection with that same host
        // and port. The URL keeps the host name, and the connection goes to the address just
        // checked instead of a second lookup's answer.
        request.resolve = {target.host + ":" + std::to_string(target.port) + ":" + target.address};
        request.max_response_bytes = limits.max_bytes;
        HttpResponse answer = http_request(request);
        // A 3xx answer without a redirect target falls through and is returned like any other
        // status.
        if (answer.status >= 300 && answer.status <= 399 && !answer.redirect_url.empty()) {
            current = resolve_redirect(current, answer.redirect_url);
            continue;
        }
        // Tested before transport_ok, so a body cut at the cap counts as received whatever the
        // transport flag says.
        if (answer.body_too_large) {
            if (!limits.cut_at_cap) {
                out.error = "body too large";
                return out;
            }
            answer.body.resize(std::min(answer.body.size(), limits.max_bytes));
            out.cut = true;
        } else if (!answer.transport_ok) {
            out.error = answer.error;
            return out;
        }
        out.received = true;
        out.status = answer.status;
        out.body = std::move(answer.body);
        out.content_type = std::move(answer.content_type);
        return out;
    }
    // Reached when the last permitted hop still answers with a redirect.
    out.error = "too many redirects";
    return out;
}

}  // namespace vn
