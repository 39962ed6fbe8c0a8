// JungleBus access tokens from the fake: the subscription token is renewed
// through the refresh route, a failed refresh keeps the first token, and an
// unusable token answer gives none.
#include "node/chain/junglebus_token.h"

#include <gtest/gtest.h>

#include "chain_fixture.h"
#include "support/canned_http_server.h"

namespace vn::test {
namespace {

using nlohmann::json;

class JungleBusTokenTest : public ChainFakeTest {
  protected:
    // Asks the fake's REST data route whether the token is live.
    bool token_works(const std::string& token) const {
        HttpResponse r = http_request(
            {.url = settings().junglebus_origin + "/v1/transaction/get/" + std::string(64, '0'),
             .headers = {"token: " + token}});
        return r.status == 404;  // known token, unknown transaction
    }
    void fail_with_body(const std::string& route, int status, const std::string& body) const {
        fake().control_post("/fail", {{"route", route}, {"status", status}, {"body", body}});
    }
};

TEST_F(JungleBusTokenTest, TheSubscriptionTokenIsRefreshed) {
    std::string token = "stale";
    ASSERT_TRUE(junglebus_stream_token("sub-1", token));
    EXPECT_FALSE(token.empty());
    EXPECT_TRUE(token_works(token));
    EXPECT_EQ(fake().count("junglebus.token"), 1);
    EXPECT_EQ(fake().count("junglebus.refresh"), 1);
}

TEST_F(JungleBusTokenTest, AFailedOrEmptyRefreshKeepsTheFirstToken) {
    const struct {
        const char* name;
        int status;
        const char* body;
    } cases[] = {{"server error", 500, "{}"},
                 {"no token member", 200, R"({"ok":true})"},
                 {"empty token", 200, R"({"token":""})"},
                 {"not JSON", 200, "token"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fail_with_body("junglebus.refresh", c.status, c.body);
        std::string token;
        ASSERT_TRUE(junglebus_stream_token("sub-1", token));
        EXPECT_TRUE(token_works(token));
    }
}

TEST_F(JungleBusTokenTest, AnUnusableTokenAnswerGivesNoToken) {
    const struct {
        const char* name;
        int status;
        const char* body;
    } cases[] = {{"server error", 500, R"({"token":"abc"})"},
                 {"no token member", 200, R"({"id":"x"})"},
                 {"token not a string", 200, R"({"token":5})"},
                 {"empty token", 200, R"({"token":""})"},
                 {"an array", 200, R"(["abc"])"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fail_with_body("junglebus.token", c.status, c.body);
        std::string token = "left over";
        EXPECT_FALSE(junglebus_stream_token("sub-1", token));
        EXPECT_EQ(token, "");
    }
    EXPECT_EQ(fake().count("junglebus.refresh"), 0);
}

// Against a canned service: the token is asked for the first subscription, in
// a body marked as JSON; the refresh route is called with the first token, and
// the renewed token it answers is the one kept for the REST client's header.
TEST(JungleBusTokenCanned, TheRenewedTokenOfTheFirstSubscriptionIsKept) {
    CannedHttpServer server;
    std::string error;
    ASSERT_TRUE(
        apply_settings_json(json{{"junglebus", {{"origin", server.url("/jb")}}}}.dump(), error))
        << error;
    vn::testing::set_junglebus_token_for_tests("");
    server.push({200, R"({"token":"first-token"})", {}});
    server.push({200, R"({"token":"renewed-token"})", {}});
    EXPECT_EQ(junglebus_token_header(), "token: renewed-token");
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[0].starts_with("POST /jb/v1/user/subscription-token HTTP/1.1"))
        << requests[0];
    EXPECT_TRUE(
        requests[0].ends_with(json{{"id", settings().junglebus_subscription_ids.front()}}.dump()))
        << requests[0];
    EXPECT_NE(requests[0].find("\r\nContent-Type: application/json\r\n"), std::string::npos)
        << requests[0];
    EXPECT_TRUE(requests[1].starts_with("GET /jb/v1/user/refresh-token HTTP/1.1")) << requests[1];
    EXPECT_NE(requests[1].find("\r\ntoken: first-token\r\n"), std::string::npos) << requests[1];
    vn::testing::set_junglebus_token_for_tests("");
    vn::testing::reset_settings_for_tests();
}

}  // namespace
}  // namespace vn::test
