// The one libcurl wrapper of the node: RAII handles, one request per call,
// TLS peer and host checks on, http/https only, bounded response bodies.
#include "node/core/http_client.h"

#include <curl/curl.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <memory>

#include "node/core/settings.h"

namespace vn {
namespace {

struct BodySink {
    std::string* body;
    std::size_t cap;
    bool too_large = false;
};

// Appends a chunk; refusing a chunk (returning less than given) makes libcurl
// abort the transfer, which is how an oversized answer is stopped early.
size_t curl_append_body(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const size_t n = size * count;
    if (sink->body->size() + n > sink->cap) {
        sink->too_large = true;
        return 0;
    }
    sink->body->append(data, n);
    return n;
}

// A header line holding CR or LF would add header lines of its own (a token
// taken from an answer, say), so such a request is refused.
bool headers_are_single_lines(const std::vector<std::string>& headers) {
    for (const std::string& h : headers) {
        if (h.find_first_of("\r\n") != std::string::npos)
            return false;
    }
    return true;
}

bool url_scheme_allowed(std::string_view url) {
    return url.starts_with("http://") || url.starts_with("https://");
}

// Adds every certificate of the PEM file named by `path` to the trust store of
// the connection's TLS context (libcurl on OpenSSL calls this per connection).
CURLcode add_extra_ca(CURL*, void* ssl_ctx, void* path) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(static_cast<const char*>(path), "r"),
                                                  BIO_free);
    if (!bio)
        return CURLE_SSL_CACERT_BADFILE;
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
    int added = 0;
    while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
        added += X509_STORE_add_cert(store, cert) == 1 ? 1 : 0;
        X509_free(cert);
    }
    return added > 0 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

// The trust options: a pinned CA file alone, or the system store plus the
// test setting's extra CA file.
bool set_trust_options(CURL* h, const HttpRequest& r) {
    if (!r.pinned_ca_file.empty()) {
        bool ok = curl_easy_setopt(h, CURLOPT_CAINFO, r.pinned_ca_file.c_str()) == CURLE_OK;
        return ok && curl_easy_setopt(h, CURLOPT_CAPATH, nullptr) == CURLE_OK;
    }
    const std::string& extra = settings().test_extra_ca_file;
    if (extra.empty())
        return true;
    // The shared CA cache would keep the added certificates for other requests.
    bool ok = curl_easy_setopt(h, CURLOPT_CA_CACHE_TIMEOUT, 0L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, add_extra_ca) == CURLE_OK;
    return ok && curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, extra.c_str()) == CURLE_OK;
}

// Sets every option of one request; false when libcurl refuses one.
bool set_request_options(CURL* h, const HttpRequest& r, const CurlList& headers,
                         const CurlList& resolve, const CurlList& connect_to, BodySink& sink) {
    bool ok = curl_easy_setopt(h, CURLOPT_URL, r.url.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    ok = ok && set_trust_options(h, r);
    if (connect_to.get() != nullptr)
        ok = ok && curl_easy_setopt(h, CURLOPT_CONNECT_TO, connect_to.get()) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, curl_append_body) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink) == CURLE_OK;
    ok = ok && curl_easy_setopt(h, CURLOPT_TIMEOUT, r.timeout_seconds) == CURLE_OK;
    if (r.connect_timeout_seconds > 0)
        ok = ok &&
             curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, r.connect_timeout_seconds) == CURLE_OK;
    if (r.max_redirects > 0) {
        ok = ok && curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
        ok = ok &&
             curl_easy_setopt(h, CURLOPT_MAXREDIRS, static_cast<long>(r.max_redirects)) == CURLE_OK;
    }
    if (r.tcp_keepalive)
        ok = ok && curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L) == CURLE_OK;
    if (r.send_user_agent && !settings().user_agent.empty())
        ok =
            ok && curl_easy_setopt(h, CURLOPT_USERAGENT, settings().user_agent.c_str()) == CURLE_OK;
    if (headers.get() != nullptr)
        ok = ok && curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
    if (resolve.get() != nullptr) {
        ok = ok && curl_easy_setopt(h, CURLOPT_RESOLVE, resolve.get()) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_IPRESOLVE, CURL_IPRESOLVE_V4) == CURLE_OK;
    }
    if (r.method == HttpMethod::Post) {
        ok = ok && curl_easy_setopt(h, CURLOPT_POST, 1L) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                                    static_cast<curl_off_t>(r.body.size())) == CURLE_OK;
        ok = ok && curl_easy_setopt(h, CURLOPT_POSTFIELDS, r.body.data()) == CURLE_OK;
    }
    return ok;
}

HttpResponse failed(int code, std::string error) {
    HttpResponse out;
    out.curl_code = code;
    out.error = std::move(error);
    return out;
}

}  // namespace

void CurlEasy::Deleter::operator()(CURL* h) const {
    curl_easy_cleanup(h);
}

CurlEasy::CurlEasy() : handle_(curl_easy_init()) {}

void CurlEasy::reset() {
    handle_.reset();
}

void CurlList::Deleter::operator()(curl_slist* l) const {
    curl_slist_free_all(l);
}

CurlList::CurlList(const std::vector<std::string>& lines) {
    for (const std::string& line : lines)
        append(line);
}

bool CurlList::append(const std::string& line) {
    curl_slist* grown = curl_slist_append(list_.get(), line.c_str());
    if (grown == nullptr)
        return false;
    // On success libcurl returns the same head (or a new one for an empty list).
    (void)list_.release();
    list_.reset(grown);
    return true;
}

HttpResponse http_request_on(CurlEasy& handle, const HttpRequest& request) {
    if (!handle)
        return failed(CURLE_FAILED_INIT, "curl init failed");
    if (!url_scheme_allowed(request.url))
        return failed(CURLE_UNSUPPORTED_PROTOCOL, "unsupported URL scheme");
    if (!headers_are_single_lines(request.headers))
        return failed(CURLE_BAD_FUNCTION_ARGUMENT, "header line with a line break");
    CURL* h = handle.get();
    curl_easy_reset(h);  // keeps live connections, drops every option
    CurlList headers(request.headers);
    CurlList resolve(request.resolve);
    CurlList connect_to(settings().test_connect_to);
    HttpResponse out;
    BodySink sink{&out.body, request.max_response_bytes};
    if (!set_request_options(h, request, headers, resolve, connect_to, sink)) {
        return failed(CURLE_FAILED_INIT, "curl option refused");
    }
    CURLcode code = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    char* redirect = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect != nullptr)
        out.redirect_url = redirect;
    char* content_type = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK &&
        content_type != nullptr)
        out.content_type = content_type;
    // Nothing on the handle may point at this call's lists or sink afterwards.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(h, CURLOPT_RESOLVE, nullptr);
    curl_easy_setopt(h, CURLOPT_CONNECT_TO, nullptr);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, nullptr);
    out.status = status;
    out.curl_code = static_cast<int>(code);
    out.transport_ok = code == CURLE_OK;
    out.body_too_large = sink.too_large;
    if (sink.too_large) {
        out.error = "response body too large";
    } else if (code != CURLE_OK) {
        out.error = curl_easy_strerror(code);
    }
    return out;
}

HttpResponse http_request(const HttpRequest& request) {
    CurlEasy handle;
    return http_request_on(handle, request);
}

std::vector<std::string> operator_pin_entries(std::string_view url, int port) {
    const Settings& s = settings();
    if (s.operator_pin_address.empty() || s.operator_domain.empty())
        return {};
    if (url.find(s.operator_domain) == std::string_view::npos)
        return {};
    const std::string tail = ":" + std::to_string(port) + ":" + s.operator_pin_address;
    return {s.operator_domain + tail, "www." + s.operator_domain + tail};
}

std::string url_encode(std::string_view text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

}  // namespace vn
