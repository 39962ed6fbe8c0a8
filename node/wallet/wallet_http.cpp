// The wallet core's request helpers, built on the node's libcurl wrapper.
#include "node/wallet/wallet_http.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "node/core/settings.h"
#include "node/core/text_helpers.h"

namespace vn {
namespace {

// Sends the wallet's GETs and JSON POSTs through the shared libcurl wrapper and turns each answer
// into a success flag, a body and a one-line error. Every request starts in wallet_request and is
// pinned to the operator's host where that applies, and its outcome is judged by take_answer. Only
// the GET and the plain POST repeat a request, and only on a 429, waiting in backoff_sleep with
// doubling delays. The kept-connection POST makes one attempt and leaves its handle and pinning
// with the caller for the next call.
constexpr long kConnectTimeoutSeconds = 8;
constexpr long kKeepAliveTimeoutSeconds = 2;
constexpr int kGetAttempts = 4;
constexpr long kFirstBackoffMs = 400;
constexpr std::size_t kErrorBodyBytes = 120;

std::mutex g_sleeper_mutex;
std::function<void(long)> g_sleeper;

// Copies the replaceable sleeper under the mutex but calls it after the release, so a long wait
// blocks no other thread and a sleeper may install another one without deadlocking on the
// non-recursive mutex.
void backoff_sleep(long ms) {
    std::function<void(long)> sleeper;
    {
        std::lock_guard<std::mutex> hold(g_sleeper_mutex);
        sleeper = g_sleeper;
    }
    if (sleeper) {
        sleeper(ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

// What every wallet request carries: the wallet's User-Agent (sent as its
// own header, since the wrapper's built-in one is the chain feed's) and the
// operator-host pinning.
HttpRequest wallet_request(HttpMethod method, const std::string& url, long timeout_seconds) {
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.timeout_seconds = timeout_seconds;
    request.send_user_agent = false;
    if (!settings().wallet_user_agent.empty())
        request.headers.push_back("User-Agent: " + settings().wallet_user_agent);
    if (method == HttpMethod::Post)
        request.headers.push_back("Content-Type: application/json");
    return request;
}

// Copies what an attempt brought into the caller's texts; true for 2xx.
bool take_answer(HttpResponse& answer, std::string& response, std::string& error, bool accept_404) {
    // The body is handed over before the status is judged, so a caller can also read what a failed
    // answer said, and http_error_text below works from it.
    response = std::move(answer.body);
    // Without a completed transfer there is no status to judge, so the wrapper's own error text is
    // passed on.
    if (!answer.transport_ok) {
        error = answer.error;
        return false;
    }
    if ((answer.status >= 200 && answer.status <= 299) || (accept_404 && answer.status == 404))
        return true;
    error = http_error_text(answer.status, response);
    return false;
}

}  // namespace

const char kHttp429Text[] =
    "HTTP 429 \xE2\x80\x93 WhatsOnChain is rate-limiting. Wait a few seconds and try again.";

bool curl_pin_operator_host(HttpRequest& request) {
    request.resolve = operator_pin_entries(request.url, 443);
    return !request.resolve.empty();
}

std::string http_error_text(long code, std::string_view body) {
    if (code == 429)
        return kHttp429Text;
    const std::string head = "HTTP " + std::to_string(code);
    // The search covers the whole body, not just its start; an HTML page would be noise in a
    // one-line error.
    if (body.empty() || contains(body, "<html") || contains(body, "<HTML") ||
        contains(body, "<!DOCTYPE")) {
        return head;
    }
    // Trimming comes before the cut, so trailing line ends don't use up the limit: 120 characters
    // followed by ten newlines keep all 120.
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r' || body.back() == ' '))
        body.remove_suffix(1);
    if (body.size() > kErrorBodyBytes)
        body = body.substr(0, kErrorBodyBytes);
    return head + " \xE2\x80\x93 " + clean_console_text(body);
}

bool http_get(const std::string& url, std::string& response, std::string& error,
              long timeout_seconds, bool accept_404) {
    HttpRequest request = wallet_request(HttpMethod::Get, url, std::max(timeout_seconds, 2L));
    request.connect_timeout_seconds = kConnectTimeoutSeconds;
    // Redirects are not followed: an answer from another resource is not the
    // one asked for, so a 3xx is a failed read like any other status.
    curl_pin_operator_host(request);
    // k counts the 429 answers already waited out: k = 0, 1, 2 wait 400, 800 and 1600 ms, and a
    // fourth 429 at k = 3 gives up without another wait, 2.8 s of waiting in all.
    for (int k = 0;; ++k) {
        response.clear();
        error.clear();
        HttpResponse answer = http_request(request);
        if (answer.transport_ok && answer.status == 429) {
            response = std::move(answer.body);
            if (k + 1 >= kGetAttempts) {
                error = kHttp429Text;
                return false;
            }
            backoff_sleep(kFirstBackoffMs << k);
            continue;
        }
        return take_answer(answer, response, error, accept_404);
    }
}

// Repeats only after a 429. A transport error returns at once, since a time-out leaves open
// whether the server already acted on the body, and sending it again could post it twice.
bool http_post_json(const std::string& url, const std::string& body, std::string& response,
                    std::string& error, long timeout_seconds, int tries) {
    HttpRequest request = wallet_request(HttpMethod::Post, url, timeout_seconds);
    request.body = body;
    request.connect_timeout_seconds = kConnectTimeoutSeconds;
    curl_pin_operator_host(request);
    for (int n = 0;;) {
        response.clear();
        error.clear();
        HttpResponse answer = http_request(request);
        if (answer.transport_ok && answer.status == 429) {
            response = std::move(answer.body);
            ++n;
            // Checked after the request, so even a `tries` of 0 or 1 sends once. With 3, the waits
            // are 400 and 800 ms and the third 429 ends the loop.
            if (n >= tries) {
                error = kHttp429Text;
                return false;
            }
            backoff_sleep(kFirstBackoffMs << (n - 1));
            continue;
        }
        return take_answer(answer, response, error, false);
    }
}

bool http_post_json_keepalive(KeepAliveHttp& connection, const std::string& url,
                              const std::string& body, std::string& response, std::string& error) {
    response.clear();
    error.clear();
    if (!connection.handle)
        connection.handle.emplace();
    // A handle that failed to initialise is dropped again, so the next call tries to create a new
    // one instead of finding the dead one.
    if (!*connection.handle) {
        connection.handle.reset();
        error = "curl init failed";
        return false;
    }
    HttpRequest request = wallet_request(HttpMethod::Post, url, kKeepAliveTimeoutSeconds);
    request.body = body;
    request.connect_timeout_seconds = kKeepAliveTimeoutSeconds;
    request.tcp_keepalive = true;
    // Pin entries are worked out once and reused while the handle lives; a URL that needs no
    // pinning stores nothing and is checked again on each call.
    if (connection.resolve) {
        request.resolve = *connection.resolve;
    } else if (curl_pin_operator_host(request)) {
        connection.resolve = request.resolve;  // kept with the handle from now on
    }
    HttpResponse answer = http_request_on(*connection.handle, request);
    // A time-out keeps the handle and its pinning, and so does any HTTP error status, because the
    // transfer itself completed.
    if (!answer.transport_ok && answer.curl_code != CURLE_OPERATION_TIMEDOUT) {
        // The connection is broken: the next call connects afresh.
        connection.handle.reset();
        connection.resolve.reset();
    }
    return take_answer(answer, response, error, false);
}

namespace testing {
void set_http_backoff_sleeper_for_tests(std::function<void(long)> sleeper) {
    std::lock_guard<std::mutex> hold(g_sleeper_mutex);
    g_sleeper = std::move(sleeper);
}
}  // namespace testing

}  // namespace vn
