// The GET requests of the paymail code: the paymail client's GET (any 2xx)
// and the operator lookups' JSON GET (exactly 200 and a JSON object), both
// with the operator-host pinning, TLS always verified, and the local paymail
// host reached with its own certificate as the only trust anchor.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace vn {

// "https://127.0.0.1:" + the local paymail host's port.
std::string local_paymail_base_url();

// data_dir() + "/paymail_stub_cert.pem": the certificate the local host wrote.
std::string local_paymail_cert_path();

// The host part of an http(s) URL (no port), lower-cased; empty when the URL
// has no plain host (no scheme, or user information before the host).
std::string paymail_url_host(std::string_view url);

struct PaymailGet {
    bool ok = false;    // transfer done and HTTP 200..299
    std::string body;   // whatever the server sent, also on an HTTP failure
    std::string error;  // "curl init failed", libcurl's text, or "HTTP <code>"
};

// GET with a 12 s overall time-out, redirects followed, no user-agent header.
PaymailGet paymail_http_get(const std::string& url);

// GET of a JSON object within timeout_s seconds: true only for HTTP 200 with
// a non-empty body that parses (bounded) as an object, which goes to `out`
// (null otherwise).
bool operator_json_get(const std::string& url, long timeout_s, nlohmann::json& out);

}  // namespace vn
