// Taking a websocket address apart: the scheme, host, port and target, with
// plain ws:// kept to loopback hosts. Kept out of websocket.cpp, which the
// test build compiles without UndefinedBehaviorSanitizer, so that this
// parsing of outside text keeps every check.
#include "platform/websocket.h"

#include <boost/asio/ip/address.hpp>

namespace vn {
namespace {

namespace asio = boost::asio;
using error_code = boost::system::error_code;

bool is_loopback_host(const std::string& host) {
    if (host == "localhost")
        return true;
    error_code ec;
    const asio::ip::address address = asio::ip::make_address(host, ec);
    return !ec && address.is_loopback();
}

bool is_port(std::string_view text) {
    // Five digits at most keep the value at or below 99999, so the sum cannot overflow before the
    // range check. Leading zeros are let through: "00080" counts as 80.
    if (text.empty() || text.size() > 5)
        return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value >= 1 && value <= 65535;
}

// Only the text is folded, and only A to Z, so the prefix has to be given in lower case.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// Splits "host", "host:port", "[v6]" or "[v6]:port".
bool split_authority(std::string_view authority, WebSocketUrl& out) {
    std::string_view host = authority;
    std::string_view port;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return false;
        // For "[::1]:8080" the bracket closes at 4, so the host is the 3 characters "::1" and the
        // rest is ":8080".
        host = authority.substr(1, close - 1);
        std::string_view rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (!rest.starts_with(':'))
                return false;
            port = rest.substr(1);
            if (port.empty())
                return false;
        }
    } else {
        const std::size_t colon = authority.rfind(':');
        if (colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
            // "host:" is refused here, so past this point an empty port means that none was named.
            if (port.empty())
                return false;
        }
    }
    if (host.empty() || (!port.empty() && !is_port(port)))
        return false;
    out.host = std::string(host);
    // Left empty otherwise, which tells parse_websocket_url to fill in the default of the scheme.
    if (!port.empty())
        out.port = std::string(port);
    return true;
}

}  // namespace

bool parse_websocket_url(std::string_view url, WebSocketUrl& out, std::string& error) {
    // Clears what an earlier parse left, above all an old port that would pass for a named one.
    // After a failure the fields may be partly filled, so they count only when the result is true.
    out = WebSocketUrl{};
    for (char c : url) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
        // text would be refused as control characters.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
            error = "websocket address holds a blank or control character";
            return false;
        }
    }
    std::string_view rest;
    if (starts_with_nocase(url, "wss://")) {
        out.tls = true;
        rest = url.substr(6);
    } else if (starts_with_nocase(url, "ws://")) {
        out.tls = false;
        rest = url.substr(5);
    } else {
        error = "websocket address must begin with wss:// or ws://";
        return false;
    }
    // The authority ends at the first of these, so an "@" or ":" in the path or query plays no
    // part in the host check.
    const std::size_t end = rest.find_first_of("/?#");
    const std::string_view authority = rest.substr(0, end);
    if (authority.find('@') != std::string_view::npos || !split_authority(authority, out)) {
        error = "websocket address has a bad host or port";
        return false;
    }
    if (out.port.empty())
        out.port = out.tls ? "443" : "80";
    std::string_view target = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    target = target.substr(0, target.find('#'));
    out.target = target.empty() ? "/" : (target.starts_with('/') ? "" : "/") + std::string(target);
    // Needs the host as split_authority left it, since the brackets of an IPv6 literal are already
    // gone.
    if (!out.tls && !is_loopback_host(out.host)) {
        error = "plain ws:// is allowed only to a loopback host";
        return false;
    }
    return true;
}

}  // namespace vn
