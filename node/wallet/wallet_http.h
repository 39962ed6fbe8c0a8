// The wallet core's HTTP requests (WhatsOnChain, ARC, the ordinals API and the
// operator's host) on the node's one libcurl wrapper: a GET and a JSON POST
// with their bounded 429 retries, a JSON POST on a kept connection, the
// operator-host pinning, and the one-line error text of a failed answer.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "node/core/http_client.h"

namespace vn {

// A reusable connection for one endpoint. Not locked: its owner serialises
// its use. Both members are created on first use and dropped together when a
// transport error other than a time-out breaks the connection.
struct KeepAliveHttp {
    std::optional<CurlEasy> handle;
    std::optional<std::vector<std::string>> resolve;  // the pinning kept with the handle
};

// Pins the operator's host name (and "www." + it) to its configured address
// on port 443 when the URL contains that host name anywhere; the entries go
// into the request, which then resolves IPv4 only. True when it pinned.
bool curl_pin_operator_host(HttpRequest& request);

// One-line error text of a failed answer: the fixed rate-limit text for 429;
// "HTTP <code>" for an empty or HTML body; otherwise "HTTP <code> – " and the
// body with trailing LF, CR and blanks removed, cut to 120 bytes, and cleaned
// by clean_console_text (it reaches standard output).
std::string http_error_text(long code, std::string_view body);

// The rate-limit text (77 bytes, with an EN DASH).
extern const char kHttp429Text[];

// GET with up to 4 attempts while the answer is 429 (waits 400, 800, 1600 ms);
// time-out max(timeout, 2) s, connect 8 s, up to 5 redirects followed. True
// for 2xx, and for 404 when accept_404. `response` keeps the last body.
bool http_get(const std::string& url, std::string& response, std::string& error,
              long timeout_seconds, bool accept_404 = false);

// JSON POST; `tries` requests at most while the answer is 429 (waits 400,
// 800, 1600 ms, ...). Time-out exactly `timeout_seconds`, connect 8 s,
// redirects not followed. True for 2xx.
bool http_post_json(const std::string& url, const std::string& body, std::string& response,
                    std::string& error, long timeout_seconds, int tries);

// JSON POST on the kept connection: 2 s time-outs, TCP keep-alive, one
// attempt. True for 2xx.
bool http_post_json_keepalive(KeepAliveHttp& connection, const std::string& url,
                              const std::string& body, std::string& response, std::string& error);

namespace testing {
// Replaces the back-off sleep of the retries (nullptr: really sleep).
void set_http_backoff_sleeper_for_tests(std::function<void(long ms)> sleeper);
}  // namespace testing

}  // namespace vn
