// The local paymail host's router as a function of the request text: every
// row of its route table with exact bodies, the response framing, the path
// and URL-decoding rules, and the quota's role limits.
#include "node/paymail/paymail_stub_route.h"

#include <gtest/gtest.h>

#include "node/paymail/paymail_host.h"
#include "stub_route_cases.h"

namespace vn {
namespace {

// Status and body of a whole response.
void split_response(const std::string& response, int& status, std::string& body) {
    // "HTTP/1.1 " is nine characters long, so the three digits at offset 9 are the status:
    // "HTTP/1.1 400 Bad Request" gives 400. The body starts four bytes after the first blank
    // line's CR LF CR LF. The response must hold both parts, since neither search is checked here.
    status = std::stoi(response.substr(9, 3));
    body = response.substr(response.find("\r\n\r\n") + 4);
}

TEST(PaymailStubRoute, EveryRowOfTheTable) {
    stubtest::StubWorld world;
    for (const stubtest::RouteCase& c : stubtest::route_cases(25443)) {
        int status = 0;
        std::string body;
        const std::string response = paymail_stub_route(stubtest::request_text(c));
        // Status and body are compared apart, so a failing row tells whether the route or only its
        // text changed; the body must match to the byte, spaces included.
        split_response(response, status, body);
        EXPECT_EQ(status, c.status) << c.method << " " << c.target;
        EXPECT_EQ(body, c.answer) << c.method << " " << c.target;
        // No answer lets a web page read the handle and keys across origins.
        EXPECT_EQ(response.find("Access-Control-Allow-Origin"), std::string::npos)
            << c.method << " " << c.target;
    }
}

TEST(PaymailStubRoute, ResponseFramingAndBadRequestLines) {
    stubtest::StubWorld world;
    EXPECT_EQ(paymail_stub_route("GET\r\n\r\n"),
              "HTTP/1.1 400 Bad Request\r\n"
              "Content-Type: application/json; charset=utf-8\r\n"
              "Content-Length: 23\r\n"
              "Connection: close\r\n"
              "Cache-Control: no-store\r\n\r\n"
              R"({"error":"bad request"})");
    // rfind with position 0 is a prefix test, so whichever 4xx status is chosen passes. In the
    // last text the valid GET stands on the second line and must not be served, because only the
    // first line is the request line.
    for (const char* request : {"", "\r\n", "   \t ", "GET", "\x01\x02 \r\nGET / HTTP/1.1"}) {
        const std::string response = paymail_stub_route(request);
        EXPECT_EQ(response.rfind("HTTP/1.1 4", 0), 0u) << request;
    }
    // Without CR LF the whole text is the request line.
    EXPECT_NE(paymail_stub_route("GET /.well-known/bsvalias").find("200 OK"), std::string::npos);
    // The same path answers 404 to POST and 405 to DELETE, so the method alone decides between the
    // two.
    EXPECT_NE(paymail_stub_route("POST /x").find("404 Not Found"), std::string::npos);
    EXPECT_NE(paymail_stub_route("DELETE /x").find("405 Method Not Allowed"), std::string::npos);
    EXPECT_EQ(paymail_stub_route("GET /x").find("Access-Control-Allow-Origin"), std::string::npos);
}

TEST(PaymailStubRoute, UrlDecoding) {
    // Decoding is done once: "%2540" becomes "%40" and not "@". An escape that is cut short or has
    // no hex digits stays as written, and both cases of hex digits work, "%4a%4A" giving "JJ". The
    // NUL result needs an explicit length of 2, because a plain literal would end at the NUL.
    const std::pair<std::string, std::string> cases[] = {
        {"a%40b", "a@b"}, {"%2540", "%40"}, {"a+b", "a b"},   {"%zz%4", "%zz%4"},
        {"%", "%"},       {"%4", "%4"},     {"%4a%4A", "JJ"}, {"%00x", std::string("\0x", 2)},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(url_decode(in), out) << in;
}

TEST(PaymailStubRoute, PaymailPaths) {
    struct Case {
        std::string text;
        bool ok;
        std::string alias, domain, pubkey;
    };
    // Accepted forms lose outer spaces and a leading "$" and are put in lower case. The first
    // slash ends the domain and the rest is the key, later slashes included: "alice%40x.io/k/more"
    // gives "k/more". A path with an empty alias or an empty domain is refused.
    const Case cases[] = {
        {"Alice@VelkoNode.io", true, "alice", "velkonode.io", ""},
        {" $Bob @ x.io /02ab", true, "bob", "x.io", "02ab"},
        {"alice%40x.io/k/more", true, "alice", "x.io", "k/more"},
        {"@x.io", false, "", "", ""},
        {"alice@", false, "", "", ""},
        {"alice", false, "", "", ""},
        {"", false, "", "", ""},
        {"  @@x", false, "", "", ""},
    };
    for (const Case& c : cases) {
        // The outputs start with old text to show that alias and domain are overwritten even on
        // refusal, where both must come back empty. The key is only compared for accepted paths,
        // so callers can't count on it after a refusal.
        std::string alias = "stale", domain = "stale", pubkey = "stale";
        EXPECT_EQ(parse_paymail_path(c.text, alias, domain, pubkey), c.ok) << c.text;
        EXPECT_EQ(alias, c.alias) << c.text;
        EXPECT_EQ(domain, c.domain) << c.text;
        if (c.ok) {
            EXPECT_EQ(pubkey, c.pubkey) << c.text;
        }
    }
    std::string alias, domain;
    // Segments before the address are skipped, and the address is the one in front of the closing
    // "id"; without that closing segment the path is refused.
    EXPECT_TRUE(parse_paymail_id_path("/a/b/Carol%40X.io/id", alias, domain));
    EXPECT_EQ(alias, "carol");
    EXPECT_EQ(domain, "x.io");
    EXPECT_FALSE(parse_paymail_id_path("/carol@x.io", alias, domain));
}

TEST(PaymailStubRoute, QuotaFollowsTheRoleCapturedAtStart) {
    stubtest::StubWorld world;
    StubHostSources sources;
    // The key leads to two labels, which is where "used": 2 in the answer comes from; the names
    // file written below is empty and adds nothing to it.
    sources.identity_pubkey = [] { return stubtest::kAliceKey; };
    sources.labels_for_pubkey = [](const std::string&) {
        return std::vector<std::string>{"alice", "alice2"};
    };
    vn::testing::set_stub_host_sources_for_tests(sources);
    write_file_text(world.data_dir() + "/velkonode_paymail.json",
                    R"({"host_role": "ARCHITECT", "names": {}})");
    load_paymail_names();
    // The label limit stays the one of start-up until the role is captured again.
    std::string answer = paymail_stub_route("GET /api/paymail/quota HTTP/1.1\r\n\r\n");
    EXPECT_NE(answer.find("\"limit\": 20"), std::string::npos) << answer;
    EXPECT_NE(answer.find("\"role\": \"architect\""), std::string::npos) << answer;
    EXPECT_NE(answer.find("\"used\": 2"), std::string::npos) << answer;
    // Capturing again moves the limit from 20 to -1 for the architect role, although the file
    // hasn't changed since it was loaded. A file without a role gives the role "default" and the
    // limit 10.
    capture_stub_host_role();
    answer = paymail_stub_route("GET /api/paymail/quota HTTP/1.1\r\n\r\n");
    EXPECT_NE(answer.find("\"limit\": -1"), std::string::npos) << answer;
    write_file_text(world.data_dir() + "/velkonode_paymail.json", R"({"names": {}})");
    load_paymail_names();
    capture_stub_host_role();
    answer = paymail_stub_route("GET /api/paymail/quota HTTP/1.1\r\n\r\n");
    EXPECT_NE(answer.find("\"limit\": 10"), std::string::npos) << answer;
    EXPECT_NE(answer.find("\"role\": \"default\""), std::string::npos) << answer;
}

// A POST whose head and body together are `total` bytes, of which only the
// first `sent` have arrived.
std::string post_of_size(std::size_t total, std::size_t sent) {
    // Five zeros hold the place of the length, so the head has its final 42 bytes before the
    // number is known. For a total of 100 the body is 58 bytes and the field becomes "00058". The
    // total must be at least 42, and a body length of over five digits would overwrite text in
    // front of the zeros.
    std::string head = "POST / HTTP/1.1\r\nContent-Length: 00000\r\n\r\n";
    const std::string length = std::to_string(total - head.size());
    head.replace(head.find("00000") + 5 - length.size(), length.size(), length);
    std::string text = head + std::string(total - head.size(), 'x');
    return text.substr(0, sent);
}

TEST(PaymailStubRoute, RequestCompleteness) {
    const std::size_t most = kStubMaxRequestBytes;
    struct Case {
        std::string text;
        StubRequestState state;
    };
    // A length that is no number counts as no body, while one too big for 64 bits must be refused
    // and not wrap round to a small one. Sending 60 bytes gets past the 42-byte head, so the
    // announced length is already known. The GET rows have 23 bytes around their filler, so most -
    // 23 letters make exactly the largest request.
    const Case cases[] = {
        {"GET / HTTP/1.1\r\n", StubRequestState::incomplete},
        {"GET / HTTP/1.1\r\n\r\n", StubRequestState::complete},
        {"POST / HTTP/1.1\r\nContent-Length: 10\r\n\r\n12345", StubRequestState::incomplete},
        {"POST / HTTP/1.1\r\ncontent-LENGTH :  10 \r\n\r\n1234567890", StubRequestState::complete},
        {"POST / HTTP/1.1\r\nContent-Length: abc\r\n\r\n", StubRequestState::complete},
        {"POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n",
         StubRequestState::too_large},
        {"POST / HTTP/1.1\r\nContent-Length: 16385\r\n\r\n", StubRequestState::too_large},
        {"GET / HTTP/1.1\r\nX: " + std::string(17000, 'a'), StubRequestState::too_large},
        // A request of exactly the largest size is served; one byte more is
        // refused as soon as its length is announced.
        {post_of_size(most, most), StubRequestState::complete},
        {post_of_size(most, 60), StubRequestState::incomplete},
        {post_of_size(most + 1, 60), StubRequestState::too_large},
        {"GET / HTTP/1.1\r\nX: " + std::string(most - 23, 'a') + "\r\n\r\n",
         StubRequestState::complete},
        {"GET / HTTP/1.1\r\nX: " + std::string(most - 22, 'a') + "\r\n\r\n",
         StubRequestState::too_large},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stub_request_state(c.text), c.state) << c.text.substr(0, 80);
    std::string value;
    // The header name must match as a whole, so "X-Content-Length" is passed over, and the first
    // of two equal headers wins: 7, not 9. A line without a colon is no header.
    EXPECT_TRUE(find_content_length(
        "GET /\r\nX-Content-Length: 1\r\nContent-Length: 7\r\nContent-Length: 9", value));
    EXPECT_EQ(value, "7");
    EXPECT_FALSE(find_content_length("GET /\r\nContent-Length 7", value));
}

}  // namespace
}  // namespace vn
