// The chain feed's request layer: JSON GET and POST on the HTTP client, with
// the bounded back-off on HTTP 429. Stateless; a fresh handle per attempt.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vn {

// GET with at most one header line (empty: none); up to 4 attempts, waiting
// 400, 800, 1200 ms after each 429. True when HTTP 200 brought a JSON body.
// The status of the last attempt goes through `status` when given.
bool http_get_json(const std::string& url, const std::string& header, nlohmann::json& out,
                   long timeout_seconds, long* status = nullptr);

// POST of a JSON body (one attempt, 20 s); true when HTTP 200 brought JSON.
bool http_post_json_body(const std::string& url, const std::string& body, nlohmann::json& out);

// One request description run up to `attempts` times while the answer is 429,
// waiting backoff_ms times the number of 429 answers so far in between.
struct JsonCall {
    bool post = false;
    std::string url;
    std::vector<std::string> headers;
    std::string body;
    std::vector<std::string> resolve;  // host pinning entries, see operator_pin_entries
    long timeout_seconds = 20;
    int attempts = 1;
    long backoff_ms = 400;
};
bool call_json(const JsonCall& call, nlohmann::json& out, long* status = nullptr);

}  // namespace vn
