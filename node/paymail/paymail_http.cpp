// Paymail GETs on the node's libcurl wrapper. The local paymail host's
// certificate is self-signed: instead of switching verification off for
// 127.0.0.1, the certificate file it wrote is the request's only trust
// anchor, so no other process holding the port can answer in its place.
#include "node/paymail/paymail_http.h"

#include "node/paymail/paymail_host.h"

#include "node/core/data_dir.h"
#include "node/core/http_client.h"
#include "node/core/json_parse.h"
#include "node/core/settings.h"
#include "node/core/text_helpers.h"

namespace vn {
namespace {

constexpr long kPaymailGetTimeout = 12;
constexpr std::size_t kMaxPaymailAnswer = 1u << 20;

HttpRequest paymail_request(const std::string& url, long timeout_s) {
    HttpRequest request;
    request.url = url;
    request.timeout_seconds = timeout_s;
    // Redirects are not followed: an answer from another resource is not the
    // one asked for (a 3xx fails the read).
    request.resolve = operator_pin_entries(url);
    request.max_response_bytes = kMaxPaymailAnswer;
    const std::string host = paymail_url_host(url);
    if (host == "127.0.0.1" || host == "localhost")
        request.pinned_ca_file = local_paymail_cert_path();
    return request;
}

}  // namespace

std::string local_paymail_base_url() {
    // The port the host bound (the setting may be 0: the system picked one).
    const int bound = paymail_stub_port();
    return "https://127.0.0.1:" +
           std::to_string(bound != 0 ? bound : settings().local_paymail_port);
}

std::string local_paymail_cert_path() {
    return data_dir() + "/paymail_stub_cert.pem";
}

std::string paymail_url_host(std::string_view url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos)
        return {};
    std::string_view rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (rest.find('@') != std::string_view::npos)
        return {};
    return to_lower_copy(rest.substr(0, rest.find(':')));
}

PaymailGet paymail_http_get(const std::string& url) {
    HttpRequest request = paymail_request(url, kPaymailGetTimeout);
    request.send_user_agent = false;
    HttpResponse response = http_request(request);
    PaymailGet out;
    out.body = std::move(response.body);
    if (!response.transport_ok)
        out.error = response.error;
    else if (!response.status_ok())
        out.error = "HTTP " + std::to_string(response.status);
    out.ok = out.error.empty();
    return out;
}

bool operator_json_get(const std::string& url, long timeout_s, nlohmann::json& out) {
    out = nullptr;
    const HttpResponse response = http_request(paymail_request(url, timeout_s));
    if (!response.transport_ok || response.status != 200 || response.body.empty())
        return false;
    nlohmann::json parsed = parse_json_bounded(response.body);
    if (!parsed.is_object())
        return false;
    out = std::move(parsed);
    return true;
}

}  // namespace vn
