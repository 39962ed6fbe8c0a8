// JSON requests of the chain feed, retried only on HTTP 429.
#include "node/chain/chain_http.h"

#include <chrono>
#include <thread>

#include "node/core/http_client.h"
#include "node/core/json_parse.h"

namespace vn {
namespace {

using nlohmann::json;

// One attempt; the parsed document only when HTTP 200 brought a JSON body.
bool attempt_json(const JsonCall& call, json& out, long& status) {
    HttpRequest request;
    request.method = call.post ? HttpMethod::Post : HttpMethod::Get;
    request.url = call.url;
    request.headers = call.headers;
    request.body = call.body;
    request.resolve = call.resolve;
    request.timeout_seconds = call.timeout_seconds;
    // The chain feed's requests go out without a User-Agent, as they always did.
    request.send_user_agent = false;
    HttpResponse response = http_request(request);
    // Set before the checks below, because call_json decides on a retry from the status of a
    // failed attempt.
    status = response.status;
    if (!response.transport_ok || response.status != 200 || response.body.empty())
        return false;
    json parsed = parse_json_bounded(response.body);
    if (parsed.is_discarded())
        return false;
    // Written only on success, so a failed attempt leaves the null that call_json put there.
    out = std::move(parsed);
    return true;
}

}  // namespace

bool call_json(const JsonCall& call, json& out, long* status) {
    out = nullptr;
    int rate_limited = 0;
    // No condition here: the loop ends only through the returns below, so at least one request
    // goes out even when attempts is 0.
    for (int attempt = 1;; ++attempt) {
        long code = 0;
        bool ok = attempt_json(call, out, code);
        if (status != nullptr)
            *status = code;
        if (ok)
            return true;
        // A transport failure, another status or a 200 with an unreadable body ends the call at
        // once. With 4 attempts, a fourth 429 returns without a further wait.
        if (code != 429 || attempt >= call.attempts)
            return false;
        ++rate_limited;
        // Blocks the calling thread: at 400 ms and 4 attempts the waits add up to 2.4 s, on top of
        // the requests themselves.
        std::this_thread::sleep_for(std::chrono::milliseconds(call.backoff_ms * rate_limited));
    }
}

bool http_get_json(const std::string& url, const std::string& header, json& out,
                   long timeout_seconds, long* status) {
    JsonCall call{.url = url, .timeout_seconds = timeout_seconds, .attempts = 4, .backoff_ms = 400};
    if (!header.empty())
        call.headers.push_back(header);
    return call_json(call, out, status);
}

bool http_post_json_body(const std::string& url, const std::string& body, json& out) {
    // attempts keeps its default of 1, so a 429 fails straight away and the body is never sent
    // twice by this loop.
    return call_json({.post = true,
                      .url = url,
                      .headers = {"Content-Type: application/json"},
                      .body = body,
                      .timeout_seconds = 20},
                     out);
}

}  // namespace vn
