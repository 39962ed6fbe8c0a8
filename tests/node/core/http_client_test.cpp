// The libcurl wrapper against a canned loopback server.
#include "node/core/http_client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "node/core/settings.h"
#include "support/canned_http_server.h"

namespace vn {
namespace {

using test::CannedHttpServer;
using test::CannedResponse;

// Sends real requests through libcurl to a loopback server that answers with queued responses in
// order and keeps the text of the requests it receives. A test pushes its responses before the
// call, then checks the returned HttpResponse and, where the sent bytes matter, the recorded
// requests. Each test gets its own server, and the settings are reset afterwards because
// apply_settings_json changes state that would carry over into the next test. The URL encoding
// test needs neither and stands outside the fixture.
class HttpClientTest : public ::testing::Test {
  protected:
    void TearDown() override { testing::reset_settings_for_tests(); }
    CannedHttpServer server;
};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(HttpClientTest, StatusAndBodyComeBackForEveryStatus) {
    struct Case {
        int status;
        std::string body;
        bool status_ok;
    };
    const Case cases[] = {{200, "{\"a\":1}", true},
                          {204, "", true},
                          {404, "not here", false},
                          {429, "slow down", false},
                          {500, "oops\r\n", false}};
    for (const Case& c : cases) {
        server.push({c.status, c.body, {}});
        HttpResponse r = http_request({.url = server.url("/s")});
        // transport_ok says only that a complete answer arrived: 404 and 500 keep it true with an
        // empty error, and status_ok is what tells them from 200 and 204.
        EXPECT_TRUE(r.transport_ok) << c.status;
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(r.status_ok(), c.status_ok) << c.status;
        EXPECT_TRUE(r.error.empty()) << r.error;
    }
}

TEST_F(HttpClientTest, HeadersAndUserAgentAreSentAsAsked) {
    std::string error;
    // The agent name comes from the settings, not from a field of the request, so it has to be
    // applied before the first call.
    ASSERT_TRUE(apply_settings_json(R"({"user_agent":"Agent/7"})", error)) << error;
    server.push({200, "{}", {}});
    server.push({200, "{}", {}});
    http_request({.url = server.url("/one"), .headers = {"token: abc", "X-Two: 2"}});
    http_request({.url = server.url("/two"), .send_user_agent = false});
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].starts_with("GET /one HTTP/1.1\r\n"));
    EXPECT_TRUE(contains(requests[0], "\r\ntoken: abc\r\n"));
    EXPECT_TRUE(contains(requests[0], "\r\nX-Two: 2\r\n"));
    EXPECT_TRUE(contains(requests[0], "\r\nUser-Agent: Agent/7\r\n"));
    // Turning the agent off must drop the whole header line, not send it with an empty value.
    EXPECT_FALSE(contains(requests[1], "User-Agent:"));
    EXPECT_FALSE(contains(requests[1], "token:"));
}

TEST_F(HttpClientTest, PostSendsTheBodyWithItsExactLength) {
    // The zero byte in the middle catches a length measured as a C string: that would send 7 bytes
    // instead of 11. It is added as a single character because a std::string made from a literal
    // would end at it.
    const std::string body = std::string("{\"x\":\"a") + '\0' + "b\"}";
    server.push({201, "ok", {}});
    HttpResponse r = http_request({.method = HttpMethod::Post,
                                   .url = server.url("/p"),
                                   .headers = {"Content-Type: application/json"},
                                   .body = body});
    EXPECT_EQ(r.status, 201);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].starts_with("POST /p HTTP/1.1\r\n"));
    EXPECT_TRUE(contains(requests[0], "\r\nContent-Type: application/json\r\n"));
    EXPECT_TRUE(requests[0].ends_with("\r\n\r\n" + body));
}

TEST_F(HttpClientTest, OversizedBodyIsCutOffAndReported) {
    server.push({200, std::string(5000, 'x'), {}});
    HttpResponse r = http_request({.url = server.url("/big"), .max_response_bytes = 1000});
    EXPECT_FALSE(r.transport_ok);
    // This flag tells a body over the limit from other transport failures, which leave
    // transport_ok false as well.
    EXPECT_TRUE(r.body_too_large);
    EXPECT_LE(r.body.size(), 1000u);
    EXPECT_EQ(r.error, "response body too large");

    // The limit itself is still allowed: 1000 bytes under a limit of 1000 are a full success.
    server.push({200, std::string(1000, 'y'), {}});
    HttpResponse exact = http_request({.url = server.url("/fits"), .max_response_bytes = 1000});
    EXPECT_TRUE(exact.status_ok());
    EXPECT_EQ(exact.body.size(), 1000u);
}

TEST_F(HttpClientTest, OnlyHttpAndHttpsUrlsAreRequested) {
    for (const std::string url :
         {"file:///etc/passwd", "ftp://127.0.0.1/x", "", "HTTPX://a", "gopher://a"}) {
        HttpResponse r = http_request({.url = url});
        EXPECT_FALSE(r.transport_ok) << url;
        EXPECT_EQ(r.status, 0) << url;
        EXPECT_FALSE(r.error.empty()) << url;
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientTest, HeaderLinesWithLineBreaksAreRefused) {
    // A line break inside a header line would start a further header in the request, and a lone CR
    // or LF is refused like the pair. The good line "A: 1" stands first, so a check of the first
    // line alone would fail here.
    for (const std::string header : {"token: a\r\nX-Injected: 1", "token: a\nb", "token: a\r"}) {
        HttpResponse r = http_request({.url = server.url("/h"), .headers = {"A: 1", header}});
        EXPECT_FALSE(r.transport_ok);
        EXPECT_EQ(r.error, "header line with a line break");
    }
    // The refusal must come before anything is sent, the good header line included.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HttpClientTest, RefusedConnectionIsATransportError) {
    int closed_port = 0;
    {
        CannedHttpServer gone;
        // The port is read while the server lives. Leaving the block destroys the server, so the
        // request below should find no listener there.
        closed_port = gone.port();
    }
    HttpResponse r = http_request(
        {.url = "http://127.0.0.1:" + std::to_string(closed_port) + "/", .timeout_seconds = 5});
    EXPECT_FALSE(r.transport_ok);
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(r.error.empty());
}

TEST_F(HttpClientTest, RedirectsAreFollowedOnlyWhenAsked) {
    server.push({302, "moved", {"Location: /target"}});
    HttpResponse plain = http_request({.url = server.url("/from")});
    EXPECT_EQ(plain.status, 302);
    EXPECT_EQ(plain.body, "moved");
    // Not followed, but named, so that a caller may follow it by its own rule.
    EXPECT_EQ(plain.redirect_url, server.url("/target"));

    server.push({302, "moved", {"Location: /target"}});
    server.push({200, "here", {}});
    HttpResponse followed = http_request({.url = server.url("/from"), .max_redirects = 3});
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "here");
    EXPECT_TRUE(server.requests().back().starts_with("GET /target "));

    // A chain longer than the request allows ends as a transport error.
    server.push({302, "moved", {"Location: /one"}});
    server.push({302, "moved", {"Location: /two"}});
    server.push({200, "too far", {}});
    // One redirect is allowed: the step from /from to /one uses it up, and the second 302 would
    // need another, so the request ends before the 200 is fetched.
    HttpResponse capped = http_request({.url = server.url("/from"), .max_redirects = 1});
    EXPECT_FALSE(capped.transport_ok);
    EXPECT_EQ(capped.curl_code, CURLE_TOO_MANY_REDIRECTS);
    EXPECT_NE(capped.body, "too far");
}

// A server that takes the connection and never answers: the request's own
// time limit ends it. The listener is closed at the end, which resets the
// connection, so a client without a limit fails the test instead of hanging.
TEST_F(HttpClientTest, SilentServerEndsAtTheTimeLimit) {
    const int silent = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&addr), len), 0);
    // accept is never called. The system completes the handshake for a listening socket by itself,
    // so the client connects, sends its request and then waits for an answer.
    ASSERT_EQ(listen(silent, 4), 0);
    // The address was bound with port 0, which lets the system pick a free one, so the real port
    // must be read back before the URL is built.
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/";

    const auto start = std::chrono::steady_clock::now();
    // The request runs on its own thread so that this one can watch the time. The launch policy
    // matters: a deferred task would not start before get, and wait_for would never report it as
    // ready.
    auto pending = std::async(std::launch::async,
                              [&url] { return http_request({.url = url, .timeout_seconds = 1}); });
    const bool ended = pending.wait_for(std::chrono::seconds(15)) == std::future_status::ready;
    // Must come before get, which blocks until the request returns, however long that takes.
    close(silent);
    const HttpResponse r = pending.get();
    EXPECT_TRUE(ended) << "no time limit: the request waited until the listener closed";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    EXPECT_FALSE(r.transport_ok);
    // A connection reset by the close above would give another code, so this one shows that the
    // request's own limit ended it.
    EXPECT_EQ(r.curl_code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(r.status, 0);
}

TEST_F(HttpClientTest, KeptHandleServesConsecutiveRequests) {
    CurlEasy handle;
    ASSERT_TRUE(handle);
    server.push({200, "first", {}});
    server.push({200, "second", {}});
    EXPECT_EQ(http_request_on(handle, {.url = server.url("/1"), .headers = {"A: 1"}}).body,
              "first");
    // libcurl keeps the options of a handle from one transfer to the next, so the header list and
    // method of the first call have to be cleared before this POST is set up on the same handle.
    HttpResponse second =
        http_request_on(handle, {.method = HttpMethod::Post, .url = server.url("/2"), .body = "b"});
    EXPECT_EQ(second.body, "second");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_FALSE(contains(requests[1], "A: 1")) << "options of an earlier call must not leak";
}

TEST_F(HttpClientTest, OperatorPinEntriesFollowTheSettings) {
    struct Case {
        std::string pin;
        std::string url;
        std::vector<std::string> expected;
    };
    // The entries have the host:port:address form of libcurl's CURLOPT_RESOLVE, with 443 as the
    // port when none is given. The domain anywhere in the URL is enough, even in the query of
    // another host; the entries then have no effect on that request, since each applies only to
    // the host it names.
    const Case cases[] = {
        {"", "https://op.example/oi/x", {}},
        {"10.1.2.3",
         "https://op.example/oi/x",
         {"op.example:443:10.1.2.3", "www.op.example:443:10.1.2.3"}},
        {"10.1.2.3",
         "https://other.example/?u=op.example",
         {"op.example:443:10.1.2.3", "www.op.example:443:10.1.2.3"}},
        {"10.1.2.3", "https://other.example/x", {}},
    };
    for (const Case& c : cases) {
        std::string error;
        ASSERT_TRUE(apply_settings_json(
            R"({"operator":{"domain":"op.example","pin_address":")" + c.pin + "\"}}", error));
        EXPECT_EQ(operator_pin_entries(c.url), c.expected) << c.url;
    }
}

TEST_F(HttpClientTest, PinnedHostNameReachesThePinnedAddress) {
    std::string error;
    ASSERT_TRUE(apply_settings_json(
        R"({"operator":{"domain":"pinned.invalid","pin_address":"127.0.0.1"}})", error));
    // Names under .invalid are reserved and do not resolve, so the request can reach the server
    // only through the pin.
    const std::string url = "http://pinned.invalid:" + std::to_string(server.port()) + "/oi/ping";
    server.push({200, "pong", {}});
    // libcurl applies an entry only to the port written in it, so the server's own port is passed
    // in place of the default 443.
    HttpResponse r =
        http_request({.url = url, .resolve = operator_pin_entries(url, server.port())});
    EXPECT_TRUE(r.status_ok()) << r.error;
    EXPECT_EQ(r.body, "pong");
}

TEST(UrlEncode, KeepsUnreservedAndEscapesTheRest) {
    // Each byte is escaped by itself with upper-case digits: the two UTF-8 bytes c3 a9 become
    // %C3%A9, and a space becomes %20, not a plus. The explicit length of 2 keeps the leading zero
    // byte in its test string.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {"a+b/c=", "a%2Bb%2Fc%3D"},
        {" %&?#", "%20%25%26%3F%23"},
        {std::string("\x00\xff", 2), "%00%FF"},
        {"\xc3\xa9", "%C3%A9"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(url_encode(in), out) << out;
}

}  // namespace
}  // namespace vn
