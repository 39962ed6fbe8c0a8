// The one libcurl wrapper of the node: RAII easy handles and header lists, a
// request description (method, headers, time-outs, pinning, body cap) and a
// plain result (status, body, error text). No exceptions, no shared state.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

typedef void CURL;
struct curl_slist;

namespace vn {

// Owner of one libcurl easy handle. Kept across calls it keeps its connection
// cache, so a caller that wants connection reuse holds one of these.
class CurlEasy {
  public:
    CurlEasy();  // creates the handle; get() is null when libcurl refused
    CurlEasy(CurlEasy&&) noexcept = default;
    CurlEasy& operator=(CurlEasy&&) noexcept = default;
    CURL* get() const { return handle_.get(); }
    explicit operator bool() const { return handle_ != nullptr; }
    void reset();  // releases the handle (drops its connections)

  private:
    struct Deleter {
        void operator()(CURL* h) const;
    };
    std::unique_ptr<CURL, Deleter> handle_;
};

// Owner of a libcurl string list (header lines, resolve entries).
class CurlList {
  public:
    CurlList() = default;
    explicit CurlList(const std::vector<std::string>& lines);
    CurlList(CurlList&&) noexcept = default;
    CurlList& operator=(CurlList&&) noexcept = default;
    // False when libcurl could not allocate the entry.
    bool append(const std::string& line);
    curl_slist* get() const { return list_.get(); }

  private:
    struct Deleter {
        void operator()(curl_slist* l) const;
    };
    std::unique_ptr<curl_slist, Deleter> list_;
};

enum class HttpMethod { Get, Post };

// Bodies above this are refused unless a request names its own cap.
inline constexpr std::size_t kDefaultMaxResponseBytes = 16u * 1024u * 1024u;

struct HttpRequest {
    HttpMethod method = HttpMethod::Get;
    std::string url;                   // http:// or https:// only
    std::vector<std::string> headers;  // whole lines, "Name: value"
    std::string body;                  // POST body, sent with its exact length
    long timeout_seconds = 20;         // whole request; 0 = no limit
    long connect_timeout_seconds = 0;  // 0 = libcurl's default
    bool send_user_agent = true;       // settings().user_agent
    int max_redirects = 0;             // 0 = redirects are not followed
    bool tcp_keepalive = false;
    // CURLOPT_RESOLVE entries ("host:port:address"); resolution is then IPv4 only.
    std::vector<std::string> resolve;
    std::size_t max_response_bytes = kDefaultMaxResponseBytes;
    // When set, this PEM file is the only trust anchor of the request (the
    // system store is not used): pins a self-signed server certificate.
    std::string pinned_ca_file;
};

struct HttpResponse {
    bool transport_ok = false;  // libcurl finished the transfer
    int curl_code = 0;          // CURLcode; 0 on success
    long status = 0;            // HTTP status; 0 when none was received
    std::string body;           // what was received (also on HTTP errors)
    std::string error;          // libcurl's description when !transport_ok
    bool body_too_large = false;
    std::string redirect_url;  // the Location a 3xx answer points at, when not followed
    std::string content_type;  // the Content-Type header of the answer, when one was sent

    bool status_ok() const { return transport_ok && status >= 200 && status <= 299; }
};

// Every request also takes the test-only overrides of the settings: the
// CONNECT_TO entries, and the extra CA file beside the system store (not for
// a request with a pinned CA file).

// One request on a fresh handle that is released afterwards.
HttpResponse http_request(const HttpRequest& request);

// One request on a kept handle: its options are reset first, its connections
// stay, so consecutive calls reuse the connection to the same host.
HttpResponse http_request_on(CurlEasy& handle, const HttpRequest& request);

// The resolve entries that pin the operator's host (and "www." + host) to
// settings().operator_pin_address on the given port; empty when no pin address
// is set or the URL does not name the operator's host.
std::vector<std::string> operator_pin_entries(std::string_view url, int port = 443);

// Percent-encodes every byte except ASCII letters, digits and - . _ ~.
std::string url_encode(std::string_view text);

}  // namespace vn
