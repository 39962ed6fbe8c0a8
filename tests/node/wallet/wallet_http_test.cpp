// The wallet's request helpers against a canned loopback server: retries on
// 429 with their back-offs (the sleeper is recorded, not slept), the 404
// flag, error texts, redirects, headers, operator pinning and the kept
// connection.
#include "node/wallet/wallet_http.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "node/core/settings.h"
#include "support/canned_http_server.h"

namespace vn {
namespace {

using test::CannedHttpServer;

// Scripts whole HTTP exchanges against a local server and checks the helpers' verdicts, the
// response and error texts, and the requests that arrived. A test queues its answers first, then
// calls the helper, then reads what the server recorded. Back-offs go to a recording sleeper, so
// exact waits can be compared without spending the time. The keep-alive helper differs from the
// others in that its connection state lives in an object the caller passes in again. kDash is the
// UTF-8 en dash that error texts put between the status and the body.
const std::string kDash = "\xE2\x80\x93";

// A loopback URL on a port nobody listens on.
std::string closed_port_url() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 in the zeroed address makes the system choose a free port, and getsockname then tells
    // which one. The socket never listens and is closed at once, so a later connect to that port
    // is refused.
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x";
}

// Holds one server per test and the output strings that successive calls reuse, so a value left by
// an earlier call is visible to the next check. waits_ also runs on across calls and must be
// cleared before a second sequence is compared.
class WalletHttpTest : public ::testing::Test {
  protected:
    CannedHttpServer server_;
    std::vector<long> waits_;
    std::string response_;
    std::string error_;

    void SetUp() override {
        vn::testing::set_http_backoff_sleeper_for_tests([this](long ms) { waits_.push_back(ms); });
    }
    void TearDown() override {
        // The recording sleeper captures this fixture, so it has to be taken out before the
        // fixture is destroyed.
        vn::testing::set_http_backoff_sleeper_for_tests(nullptr);
        vn::testing::reset_settings_for_tests();
    }
    void push(int status, const std::string& body, int times = 1) {
        for (int i = 0; i < times; ++i)
            server_.push({status, body, {}});
    }
};

TEST(WalletHttpErrorText, OneLineForEveryAnswer) {
    struct Case {
        long code;
        std::string body;
        std::string text;
    };
    // The cut at 120 falls inside the second run: 100 times a and 20 times b remain.
    const std::string long_body = std::string(100, 'a') + std::string(200, 'b');
    // Line breaks and the 0x1f separator become spaces, and blanks at the end are dropped while
    // those at the start stay. Other control characters, such as ESC, BEL and the two-byte C2 9B,
    // each become one U+FFFD, so a server's text cannot steer a terminal. A body with an HTML tag
    // in all lower or all upper case is left out, but mixed case is shown as text. Some literals
    // are split because a hex escape would swallow a following hex digit, such as the f of "four".
    const Case cases[] = {
        {429, "", kHttp429Text},
        {429, "{\"error\":\"slow\"}", kHttp429Text},
        {500, "Internal error\r\n \n", "HTTP 500 " + kDash + " Internal error"},
        {503, "<!DOCTYPE html><p>down</p>", "HTTP 503"},
        {502, "bad <html> gateway", "HTTP 502"},
        {502, "<HTML>x</HTML>", "HTTP 502"},
        {502, "<Html>x</Html>", "HTTP 502 " + kDash + " <Html>x</Html>"},
        {404, "", "HTTP 404"},
        {404, "Not Found", "HTTP 404 " + kDash + " Not Found"},
        {400, long_body, "HTTP 400 " + kDash + " " + long_body.substr(0, 120)},
        {400, "  padded  ", "HTTP 400 " + kDash + "   padded"},
        {500,
         "one\ntwo\rthree\x1f"
         "four\n",
         "HTTP 500 " + kDash + " one two three four"},
        {302, "moved", "HTTP 302 " + kDash + " moved"},
        {500,
         "\x1b]0;pwn\x07 \x1b[2J\xC2\x9B"
         "1m",
         "HTTP 500 " + kDash +
             " \xEF\xBF\xBD]0;pwn\xEF\xBF\xBD \xEF\xBF\xBD[2J\xEF\xBF\xBD"
             "1m"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(http_error_text(c.code, c.body), c.text) << c.code << " " << c.body;
    EXPECT_EQ(std::string(kHttp429Text).size(), 77u);
}

TEST_F(WalletHttpTest, GetRetries429ThreeTimesWithDoublingWaits) {
    // Four refusals use up the first request and its three retries. No wait follows the last one,
    // and its body is still handed to the caller.
    push(429, "slow down", 4);
    EXPECT_FALSE(http_get(server_.url("/a"), response_, error_, 10));
    EXPECT_EQ(server_.requests().size(), 4u);
    EXPECT_EQ(waits_, (std::vector<long>{400, 800, 1600}));
    EXPECT_EQ(error_, kHttp429Text);
    EXPECT_EQ(response_, "slow down");

    waits_.clear();
    // The second 429 leads to the 800 ms wait and the third request succeeds. Waits start again
    // from 400 for a new call, and success clears the error text left by the call before.
    push(429, "", 2);
    push(200, "fine");
    EXPECT_TRUE(http_get(server_.url("/b"), response_, error_, 10));
    EXPECT_EQ(response_, "fine");
    EXPECT_EQ(error_, "");
    EXPECT_EQ(waits_, (std::vector<long>{400, 800}));
}

TEST_F(WalletHttpTest, PostTriesCountRequests) {
    struct Case {
        int tries;
        std::size_t requests;
        std::vector<long> waits;
    };
    // The argument counts requests, not retries, so there is one wait fewer than there are tries:
    // 4 tries wait 400, 800 and 1600.
    const Case cases[] = {{1, 1, {}}, {2, 2, {400}}, {4, 4, {400, 800, 1600}}};
    for (const Case& c : cases) {
        CannedHttpServer server;
        waits_.clear();
        // Five answers are more than any case uses, so the number of requests is limited by the
        // tries and not by an empty queue.
        for (int i = 0; i < 5; ++i)
            server.push({429, "", {}});
        EXPECT_FALSE(http_post_json(server.url("/p"), "{}", response_, error_, 5, c.tries));
        EXPECT_EQ(server.requests().size(), c.requests) << c.tries;
        EXPECT_EQ(waits_, c.waits) << c.tries;
        EXPECT_EQ(error_, kHttp429Text);
    }
}

TEST_F(WalletHttpTest, Accept404OnlyWhenAsked) {
    push(404, "gone", 2);
    // With the flag set a 404 counts as an answer, and its body is the result. The same status
    // without the flag is a failure with an error text, and neither call waits.
    EXPECT_TRUE(http_get(server_.url("/x"), response_, error_, 5, true));
    EXPECT_EQ(response_, "gone");
    EXPECT_FALSE(http_get(server_.url("/x"), response_, error_, 5, false));
    EXPECT_EQ(error_, "HTTP 404 " + kDash + " gone");
    EXPECT_EQ(response_, "gone");  // callers may still read what came back
    EXPECT_TRUE(waits_.empty());
}

TEST_F(WalletHttpTest, OtherFailuresAreNotRetried) {
    push(500, "<html>oops</html>");
    EXPECT_FALSE(http_get(server_.url("/x"), response_, error_, 5));
    EXPECT_EQ(error_, "HTTP 500");
    EXPECT_EQ(server_.requests().size(), 1u);

    EXPECT_FALSE(http_get(closed_port_url(), response_, error_, 5));
    EXPECT_EQ(error_, curl_easy_strerror(CURLE_COULDNT_CONNECT));
    // Four tries are allowed here, yet a refused connection ends the call at once, because only a
    // 429 leads to a retry.
    EXPECT_FALSE(http_post_json(closed_port_url(), "{}", response_, error_, 5, 4));
    EXPECT_EQ(error_, curl_easy_strerror(CURLE_COULDNT_CONNECT));
    EXPECT_TRUE(waits_.empty());
}

TEST_F(WalletHttpTest, RedirectsAreFailedReadsAndNeverFollowed) {
    // An answer from another resource is not the one asked for, on either
    // method: the 3xx is the answer, and the target is never asked.
    server_.push({302, "moved", {"Location: /next"}});
    EXPECT_FALSE(http_get(server_.url("/start"), response_, error_, 5));
    EXPECT_EQ(error_, "HTTP 302 " + kDash + " moved");
    ASSERT_EQ(server_.requests().size(), 1u);

    server_.push({301, "", {"Location: /next"}});
    // The last argument accepts a 404 and nothing else, so the 301 still fails.
    EXPECT_FALSE(http_get(server_.url("/start"), response_, error_, 5, true));
    EXPECT_EQ(error_, "HTTP 301");

    server_.push({302, "moved", {"Location: /next"}});
    EXPECT_FALSE(http_post_json(server_.url("/start"), "{}", response_, error_, 5, 1));
    EXPECT_EQ(error_, "HTTP 302 " + kDash + " moved");
    EXPECT_EQ(server_.requests().size(), 3u);
    for (const std::string& r : server_.requests())
        EXPECT_FALSE(r.starts_with("GET /next ")) << r;
}

TEST_F(WalletHttpTest, RequestsCarryTheWalletUserAgentAndNoApiKey) {
    push(200, "{}", 3);
    KeepAliveHttp connection;
    ASSERT_TRUE(http_get(server_.url("/g"), response_, error_, 5));
    ASSERT_TRUE(http_post_json(server_.url("/p"), R"({"a":1})", response_, error_, 5, 1));
    ASSERT_TRUE(
        http_post_json_keepalive(connection, server_.url("/k"), R"({"b":2})", response_, error_));
    const auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const std::string& r : requests) {
        // The line breaks on both sides make this match a complete header line, not a part of a
        // longer value.
        EXPECT_NE(r.find("\r\nUser-Agent: VelkoNode-Trel/0.1\r\n"), std::string::npos) << r;
        EXPECT_EQ(r.find("token:"), std::string::npos) << r;
    }
    EXPECT_EQ(requests[0].find("Content-Type"), std::string::npos);
    EXPECT_TRUE(requests[1].starts_with("POST /p "));
    EXPECT_NE(requests[1].find("\r\nContent-Type: application/json\r\n"), std::string::npos);
    EXPECT_TRUE(requests[1].ends_with("\r\n\r\n{\"a\":1}"));
    EXPECT_TRUE(requests[2].ends_with("\r\n\r\n{\"b\":2}"));
}

TEST_F(WalletHttpTest, OperatorHostIsPinnedWhereverTheUrlNamesIt) {
    std::string error;
    ASSERT_TRUE(apply_settings_json(
        R"({"operator":{"domain":"op.example","pin_address":"192.0.2.7"}})", error))
        << error;
    struct Case {
        std::string url;
        bool pinned;
    };
    // The domain is looked for in the whole URL text, so a path or query that holds it pins as
    // well, and the comparison is case-sensitive. Pinning too often does no harm to other hosts,
    // because curl applies a resolve entry only to the host and port it names.
    const Case cases[] = {{"https://op.example/oi/submit", true},
                          {"https://www.op.example/x", true},
                          {"https://api.other.test/x?next=op.example", true},
                          {"https://api.other.test/op.example/y", true},
                          {"https://api.other.test/x", false},
                          {"https://OP.EXAMPLE/x", false}};
    for (const Case& c : cases) {
        HttpRequest request{.url = c.url};
        EXPECT_EQ(curl_pin_operator_host(request), c.pinned) << c.url;
        // Entries have curl's host:port:address form, and both the bare and the www name are
        // listed whichever one the URL uses.
        const std::vector<std::string> want =
            c.pinned ? std::vector<std::string>{"op.example:443:192.0.2.7",
                                                "www.op.example:443:192.0.2.7"}
                     : std::vector<std::string>{};
        EXPECT_EQ(request.resolve, want) << c.url;
    }
}

TEST_F(WalletHttpTest, KeptConnectionSurvivesAnswersButNotBrokenConnections) {
    std::string error;
    // The operator domain is set to the loopback address so that the canned server's URLs contain
    // it and the resolve list gets filled.
    ASSERT_TRUE(apply_settings_json(
        R"({"operator":{"domain":"127.0.0.1","pin_address":"127.0.0.1"}})", error));
    KeepAliveHttp connection;
    push(200, "{\"ok\":true}");
    push(500, "busy");
    ASSERT_TRUE(http_post_json_keepalive(connection, server_.url("/s"), "{}", response_, error_));
    EXPECT_EQ(response_, "{\"ok\":true}");
    ASSERT_TRUE(connection.handle.has_value());
    // The raw handle is remembered to prove reuse: after the 500 the same pointer must still be
    // there, since an HTTP error is a complete answer on a working connection.
    CURL* first = connection.handle->get();
    EXPECT_FALSE(http_post_json_keepalive(connection, server_.url("/s"), "{}", response_, error_));
    EXPECT_EQ(error_, "HTTP 500 " + kDash + " busy");
    ASSERT_TRUE(connection.handle.has_value());
    EXPECT_EQ(connection.handle->get(), first);
    ASSERT_TRUE(connection.resolve.has_value());
    EXPECT_EQ(connection.resolve->front(), "127.0.0.1:443:127.0.0.1");

    // A transport failure discards the handle together with its resolve list. The next call has to
    // build both afresh, which the last exchange shows.
    EXPECT_FALSE(http_post_json_keepalive(connection, closed_port_url(), "{}", response_, error_));
    EXPECT_EQ(error_, curl_easy_strerror(CURLE_COULDNT_CONNECT));
    EXPECT_FALSE(connection.handle.has_value());
    EXPECT_FALSE(connection.resolve.has_value());

    push(200, "again");
    EXPECT_TRUE(http_post_json_keepalive(connection, server_.url("/s"), "{}", response_, error_));
    EXPECT_TRUE(connection.handle.has_value());
    EXPECT_TRUE(connection.resolve.has_value());
    EXPECT_TRUE(waits_.empty());  // never retried
}

}  // namespace
}  // namespace vn
