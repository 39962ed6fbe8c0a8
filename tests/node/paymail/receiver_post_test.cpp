// The receive-URL rules of the paymail notification: https only, a plain
// host, and every resolved address public; a POST that passes is pinned to
// the checked address.
#include "node/paymail/receiver_post.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vn {
namespace {

// Each URL is parsed into a fresh ReceiverUrl. For a refused URL the test checks the refusal
// alone, so it fixes nothing about what the parser leaves in its output then.
TEST(ReceiverPost, UrlForms) {
    struct Case {
        std::string url;
        bool ok;
        // The host as the parser must return it, in lower case: Pay.Example.COM has to come back
        // as pay.example.com.
        std::string host;
        // The port after the default is filled in: 443 when the URL names none, 8443 when it says
        // so. Ports 0 and 70000 fall outside 1 to 65535 and are refused, as is a colon with no
        // digits after it.
        int port;
    };
    // The row with a line break matters because, copied into a request, it would start a header
    // line of its own. The 3000-letter host is far longer than any DNS name may be.
    const Case cases[] = {
        {"https://pay.example.com/api/receive-tx/alice", true, "pay.example.com", 443},
        {"HTTPS://Pay.Example.COM:8443/r?x=1", true, "pay.example.com", 8443},
        {"https://203.0.114.7/r", true, "203.0.114.7", 443},
        {"http://pay.example.com/r", false, "", 0},
        {"ftp://pay.example.com/r", false, "", 0},
        {"https://user@pay.example.com/r", false, "", 0},
        {"https://[::1]/r", false, "", 0},
        {"https://pay.example.com:0/r", false, "", 0},
        {"https://pay.example.com:70000/r", false, "", 0},
        {"https://pay.example.com:/r", false, "", 0},
        {"https:///r", false, "", 0},
        {"https://pay.example.com/a b", false, "", 0},
        {"https://pay.example.com/\r\nX: y", false, "", 0},
        {"https://" + std::string(3000, 'a') + "/r", false, "", 0},
    };
    for (const Case& c : cases) {
        ReceiverUrl parsed;
        // A wrong verdict ends the whole test here, so the fields of a failed parse are never
        // compared.
        ASSERT_EQ(parse_receiver_url(c.url, parsed), c.ok) << c.url;
        if (c.ok) {
            EXPECT_EQ(parsed.host, c.host) << c.url;
            EXPECT_EQ(parsed.port, c.port) << c.url;
        }
    }
}

TEST(ReceiverPost, OnlyPublicAddresses) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"93.184.216.34", true},
        {"8.8.8.8", true},
        {"127.0.0.1", false},
        {"127.255.0.9", false},
        {"10.1.2.3", false},
        {"172.16.0.1", false},
        {"172.31.255.255", false},
        {"172.32.0.1", true},
        {"192.168.1.1", false},
        {"169.254.169.254", false},
        {"100.64.0.1", false},
        {"0.0.0.0", false},
        {"224.0.0.1", false},
        {"255.255.255.255", false},
        {"2606:4700::1111", true},
        {"::1", false},
        {"::", false},
        {"fe80::1", false},
        {"fd00::5", false},
        {"::ffff:127.0.0.1", false},
        {"::ffff:8.8.8.8", true},
        {"localhost", false},
        {"", false},
    };
    for (const auto& [address, is_public] : cases)
        EXPECT_EQ(is_public_ip_text(address), is_public) << address;
}

// Each refused IPv4 block at its first and last address, with the addresses
// just outside it: a block cut short lets a paymail host point this node at a
// network it must not reach, one drawn too wide refuses public hosts.
TEST(ReceiverPost, RefusedBlocksEndAtTheirBoundaries) {
    struct Block {
        const char* first;
        const char* last;
        const char* before;  // public, just below the block; "" when none
        const char* after;   // public, just above it; "" when none
    };
    const Block blocks[] = {
        {"0.0.0.0", "0.255.255.255", "", "1.0.0.0"},
        {"10.0.0.0", "10.255.255.255", "9.255.255.255", "11.0.0.0"},
        {"100.64.0.0", "100.127.255.255", "100.63.255.255", "100.128.0.0"},
        {"127.0.0.0", "127.255.255.255", "126.255.255.255", "128.0.0.0"},
        {"169.254.0.0", "169.254.255.255", "169.253.255.255", "169.255.0.0"},
        {"172.16.0.0", "172.31.255.255", "172.15.255.255", "172.32.0.0"},
        {"192.0.0.0", "192.0.0.255", "191.255.255.255", "192.0.1.0"},
        {"192.0.2.0", "192.0.2.255", "192.0.1.255", "192.0.3.0"},
        {"192.168.0.0", "192.168.255.255", "192.167.255.255", "192.169.0.0"},
        {"198.18.0.0", "198.19.255.255", "198.17.255.255", "198.20.0.0"},
        {"198.51.100.0", "198.51.100.255", "198.51.99.255", "198.51.101.0"},
        {"203.0.113.0", "203.0.113.255", "203.0.112.255", "203.0.114.0"},
        {"224.0.0.0", "239.255.255.255", "223.255.255.255", ""},
        {"240.0.0.0", "255.255.255.254", "", ""},
        {"255.255.255.255", "255.255.255.255", "", ""},
    };
    for (const Block& b : blocks) {
        EXPECT_FALSE(is_public_ip_text(b.first)) << b.first;
        EXPECT_FALSE(is_public_ip_text(b.last)) << b.last;
        for (const char* outside : {b.before, b.after}) {
            // Empty text is itself not a public address, so a missing neighbour has to be skipped
            // or the expectation would fail.
            if (*outside != '\0') {
                EXPECT_TRUE(is_public_ip_text(outside)) << outside;
            }
        }
    }
}

// Replaces name lookup and sending with hooks, so post_to_receiver runs its own checks without a
// network. The transport hook is set once per test, the resolver by resolve_to for each row.
class ReceiverPostHooks : public ::testing::Test {
  protected:
    struct Sent {
        std::string url, body, address;
    };
    std::vector<Sent> sent_;

    void SetUp() override {
        vn::testing::set_receiver_transport_for_tests(
            [this](const std::string& url, const std::string& body, const std::string& address) {
                sent_.push_back({url, body, address});
                // The hook reports success, so a false from post_to_receiver comes from its checks
                // and not from a failed send.
                return true;
            });
    }
    void TearDown() override {
        vn::testing::set_receiver_resolver_for_tests(nullptr);
        // The transport hook holds a pointer to this fixture and must be gone before the fixture
        // is destroyed.
        vn::testing::set_receiver_transport_for_tests(nullptr);
    }
    void resolve_to(std::vector<std::string> addresses) {
        // The list is captured by value because the parameter ends with this call, while the hook
        // runs later. The host name is ignored.
        vn::testing::set_receiver_resolver_for_tests(
            [addresses](const std::string&) { return addresses; });
    }
};

TEST_F(ReceiverPostHooks, PostsOnlyWhenEveryAddressIsPublicAndPinsTheFirst) {
    struct Case {
        std::string url;
        std::vector<std::string> addresses;
        bool posted;
    };
    const Case cases[] = {
        {"https://pay.example.com/r", {"93.184.216.34", "8.8.4.4"}, true},
        {"https://pay.example.com/r", {"127.0.0.1"}, false},
        {"https://pay.example.com/r", {"93.184.216.34", "192.168.0.10"}, false},
        {"https://pay.example.com/r", {"169.254.169.254"}, false},
        {"https://pay.example.com/r", {}, false},
        {"http://pay.example.com/r", {"93.184.216.34"}, false},
    };
    for (const Case& c : cases) {
        // The hook appends, so without this the count below would include posts from earlier rows.
        sent_.clear();
        resolve_to(c.addresses);
        EXPECT_EQ(post_to_receiver(c.url, "{}"), c.posted) << c.url;
        // A refused post must not reach the transport at all. This is an assertion because the
        // lines below read sent_[0].
        ASSERT_EQ(sent_.size(), c.posted ? 1u : 0u) << c.url;
        if (c.posted) {
            EXPECT_EQ(sent_[0].url, c.url);
            EXPECT_EQ(sent_[0].address, c.addresses.front());
            EXPECT_EQ(sent_[0].body, "{}");
        }
    }
}

}  // namespace
}  // namespace vn
