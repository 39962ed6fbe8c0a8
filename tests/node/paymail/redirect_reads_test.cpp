// The paymail and identity reads on a server that redirects: an answer from
// another resource is not the one asked for, so every 3xx is a failed read
// and the redirect's target is never asked.
#include <gtest/gtest.h>

#include <functional>

#include "node/paymail/identity_checks.h"
#include "node/paymail/identity_records.h"
#include "node/paymail/paymail_http.h"
#include "support/canned_http_server.h"

namespace vn {
namespace {

using nlohmann::json;
using test::CannedHttpServer;

TEST(RedirectReads, EveryStatusOfThreeHundredFailsAndTheTargetIsNotAsked) {
    struct Read {
        const char* name;
        std::function<bool(const std::string&)> succeeds;
    };
    const Read reads[] = {
        {"paymail_http_get", [](const std::string& url) { return paymail_http_get(url).ok; }},
        {"operator_json_get",
         [](const std::string& url) {
             json out;
             return operator_json_get(url, 5, out);
         }},
        {"vn_id_http_get",
         [](const std::string& url) {
             json out;
             return vn_id_http_get(url, out, 5) == kIdYes;
         }},
    };
    for (const Read& read : reads) {
        for (int status : {301, 302, 303, 307, 308}) {
            CannedHttpServer server;
            server.push({status, "", {"Location: " + server.url("/other")}});
            server.push({200, R"({"pubkey":"02aa"})", {"Content-Type: application/json"}});
            EXPECT_FALSE(read.succeeds(server.url("/asked"))) << read.name << " " << status;
            ASSERT_EQ(server.requests().size(), 1u) << read.name << " " << status;
            EXPECT_TRUE(server.requests()[0].starts_with("GET /asked ")) << read.name;
        }
        // The same server's plain answer reads.
        CannedHttpServer server;
        server.push({200, R"({"pubkey":"02aa"})", {"Content-Type: application/json"}});
        EXPECT_TRUE(read.succeeds(server.url("/asked"))) << read.name;
    }
}

}  // namespace
}  // namespace vn
