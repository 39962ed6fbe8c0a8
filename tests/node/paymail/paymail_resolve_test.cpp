// Pay destinations against the fake network: handles of the operator's
// domain (names file, operator, local host reached with its pinned
// certificate), paymail addresses of other domains on HTTPS hosts with a
// test CA (SRV, capability document, P2P with its output check, basic
// fallback), 1-addresses and texts that are none of these.
#include "node/paymail/paymail_client.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "../walletcmd/walletcmd_fixture.h"
#include "node/core/http_client.h"
#include "node/paymail/paymail_http.h"
#include "node/paymail/paymail_names.h"
#include "node/paymail/paymail_notify.h"
#include "node/wallet/identity_signing.h"
#include "node/wallet/wallet_bytes.h"
#include "support/fakenet_process.h"

namespace vn::test {
namespace {

using nlohmann::json;

const std::string kResolveKey = "02" + std::string(64, 'a');
const std::string kLocalAddress = "1BoatSLRHtKNngkdXEeobR76b53LETtpyT";
const std::string kOperatorAddress = "1Hyoxs2Lp5dKW95bFyKh2JCtwsuS8PqML8";
const std::string kLocalHostAddress = "18pBoqRpHUYf9udsab5G9LT3vQUPxEyMFf";
const std::string kNoAddress = "that paymail host did not return a payment address";

class PaymailResolveTest : public WalletCommandTest {
  protected:
    FakenetProcess fake_;

    void SetUp() override {
        WalletCommandTest::SetUp();
        ASSERT_TRUE(fake_.ok()) << fake_.error();
        use_settings(json::array());
        pin_local_host(fake_.paymail().value("localCertFile", ""));
        vn::testing::clear_paymail_dests_for_tests();
    }
    void TearDown() override {
        vn::testing::clear_paymail_dests_for_tests();
        WalletCommandTest::TearDown();
    }

    // The fake's settings, the local host at the fake's stand-in, and SRV records.
    void use_settings(const json& srv_records) {
        json s = fake_.settings();
        s["local_paymail"] = {{"port", fake_.paymail().value("localPort", 0)}};
        s["test_network"]["srv_records"] = srv_records;
        std::string why;
        ASSERT_TRUE(apply_settings_json(s.dump(), why)) << why;
    }

    // The certificate file the local host would have written.
    static void pin_local_host(const std::string& pem_file) {
        std::string pem;
        ASSERT_TRUE(read_file_text(pem_file, pem)) << pem_file;
        make_private_dirs(data_dir());
        ASSERT_TRUE(write_file_text(local_paymail_cert_path(), pem));
    }

    void control(const std::string& route, const json& body) {
        ASSERT_FALSE(fake_.control_post(route, body).is_null()) << route;
    }
    void foreign_host(const std::string& host, const json& config) {
        json body = config;
        body["host"] = host;
        control("/paymail/foreign-host", body);
    }
    std::string foreign_address(const std::string& paymail) {
        return fake_.control_get("/paymail/foreign-address?paymail=" +
                                 url_encode(paymail))["address"];
    }
    json foreign_requests() { return fake_.control_get("/paymail/foreign-requests")["requests"]; }

    static std::string script_of(const std::string& address) {
        return address_to_script_hex(address);
    }
};

struct Expect {
    std::string address;
    std::string error;
};

void expect_destination(const PayDestination& got, const Expect& want, const std::string& what) {
    EXPECT_EQ(got.address, want.address) << what;
    EXPECT_EQ(got.error, want.error) << what;
}

TEST_F(PaymailResolveTest, HandlesOfTheOperatorsDomain) {
    restore_abandon();
    ASSERT_EQ(register_paymail_name("amy", kResolveKey, kLocalAddress), "");
    control("/paymail/operator-name",
            {{"alias", "opal"}, {"pubkey", kResolveKey}, {"address", kOperatorAddress}});
    control("/paymail/local-name", {{"alias", "lola"}, {"address", kLocalHostAddress}});
    // An address that fails its checksum, stored for a name by the names file
    // or answered by the operator, is passed over for the next source.
    const std::string bad_checksum = "1Hyoxs2Lp5dKW95bFyKh2JCtwsuS8PqML9";
    ASSERT_EQ(register_paymail_name("bea", kResolveKey, bad_checksum), "");
    control("/paymail/operator-name",
            {{"alias", "bea"}, {"pubkey", kResolveKey}, {"address", kOperatorAddress}});
    control("/paymail/operator-name",
            {{"alias", "otto"}, {"pubkey", kResolveKey}, {"address", bad_checksum}});
    control("/paymail/local-name", {{"alias", "otto"}, {"address", kLocalHostAddress}});
    struct Case {
        std::string text;
        Expect want;
        long operator_requests;
        long local_requests;
    };
    const Case cases[] = {
        {" @AMY ", {kLocalAddress, ""}, 0, 0},
        {"opal@FAKENET.test", {kOperatorAddress, ""}, 1, 0},
        {"$lola", {kLocalHostAddress, ""}, 1, 1},
        {"nobody", {"", "could not resolve nobody@fakenet.test"}, 1, 1},
        {"bea", {kOperatorAddress, ""}, 1, 0},
        {"otto", {kLocalHostAddress, ""}, 1, 1},
        {kOperatorAddress, {kOperatorAddress, ""}, 0, 0},
        // A 34-character text that is no valid address is an alias.
        {"1Hyoxs2Lp5dKW95bFyKh2JCtwsuS8PqML9",
         {"", "could not resolve 1Hyoxs2Lp5dKW95bFyKh2JCtwsuS8PqML9@fakenet.test"},
         1,
         1},
    };
    for (const Case& c : cases) {
        fake_.reset("requests");
        expect_destination(resolve_pay_destination(c.text, 1000, ""), c.want, c.text);
        EXPECT_EQ(fake_.count("operator.address"), c.operator_requests) << c.text;
        EXPECT_EQ(fake_.count("local.address"), c.local_requests) << c.text;
    }
}

TEST_F(PaymailResolveTest, TheLocalHostIsTrustedOnlyWithItsOwnCertificate) {
    restore_abandon();
    control("/paymail/local-name", {{"alias", "lola"}, {"address", kLocalHostAddress}});
    pin_local_host(fake_.paymail().value("caFile", ""));  // some other certificate
    expect_destination(resolve_pay_destination("lola", 1000, ""),
                       {"", "could not resolve lola@fakenet.test"}, "wrong pin");
}

TEST_F(PaymailResolveTest, ForeignPaymailWithP2PDestinations) {
    const std::string bob = "bob@shop.paymail.test";
    const std::string bob_address = foreign_address(bob);
    expect_destination(resolve_pay_destination(" BOB@Shop.Paymail.Test", 0, "alice@fakenet.test"),
                       {bob_address, ""}, "p2p");
    const json requests = foreign_requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["route"], "capabilities");
    EXPECT_EQ(requests[1]["route"], "p2p");
    EXPECT_EQ(requests[1]["text"], R"({"satoshis":1})") << "an amount of 0 is asked as 1";

    // The reference and receive URL wait for the broadcast of the payment.
    TxOut out;
    out.sats = 1;
    out.script = from_hex(script_of(bob_address));
    const auto targets = take_paymail_targets({out});
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_EQ(targets[0].receive_url, "https://shop.paymail.test/receive/bob@shop.paymail.test");
    EXPECT_EQ(targets[0].reference, "ref-bob@shop.paymail.test");
    EXPECT_EQ(targets[0].sender, "alice@fakenet.test");
}

TEST_F(PaymailResolveTest, P2PAnswersThatFailTheCheck) {
    const std::string a = script_of(kLocalAddress);
    struct Case {
        const char* what;
        json answer;
        std::string error;
    };
    const Case cases[] = {
        {"two outputs",
         {{"outputs", {{{"script", a}, {"satoshis", 400}}, {{"script", a}, {"satoshis", 600}}}}},
         "that paymail host asked for more than one output"},
        {"wrong sum",
         {{"outputs", {{{"script", a}, {"satoshis", 999}}}}},
         "that paymail host returned a different amount"},
        {"not P2PKH", {{"outputs", {{{"script", "6a00"}, {"satoshis", 1000}}}}}, kNoAddress},
    };
    for (const Case& c : cases) {
        fake_.reset("requests");
        foreign_host("shop.paymail.test", {{"p2p", {{"status", 200}, {"body", c.answer}}}});
        expect_destination(resolve_pay_destination("bob@shop.paymail.test", 1000, ""),
                           {"", c.error}, c.what);
        EXPECT_EQ(fake_.count("foreign.basic"), 0) << c.what;
    }
}

// A host whose P2P destination splits the payment over two outputs (the
// fake's own answer, summing to the amount): the pay command pays one address
// only, so the destination is refused without a basic request, and no
// notification waits for a payment that will not be made.
TEST_F(PaymailResolveTest, AHostThatSplitsThePaymentIsRefused) {
    const std::string dave = "dave@split.paymail.test";
    foreign_host("split.paymail.test", {{"p2pOutputs", 2}});
    expect_destination(resolve_pay_destination(dave, 1001, "alice@fakenet.test"),
                       {"", "that paymail host asked for more than one output"}, "two outputs");
    const json requests = foreign_requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1]["route"], "p2p");
    EXPECT_EQ(fake_.count("foreign.basic"), 0);
    TxOut out;
    out.sats = 500;
    out.script = from_hex(script_of(foreign_address(dave)));
    EXPECT_TRUE(take_paymail_targets({out}).empty());

    // The same host answering one output is paid as usual.
    foreign_host("split.paymail.test", {{"p2pOutputs", 1}});
    expect_destination(resolve_pay_destination(dave, 1001, ""), {foreign_address(dave), ""},
                       "one output");
}

TEST_F(PaymailResolveTest, BasicDestinationAsFallback) {
    const std::string carol = "carol@shop.paymail.test";
    foreign_host("shop.paymail.test", {{"p2p", {{"status", 500}, {"body", "down"}}}});
    expect_destination(resolve_pay_destination(carol, 2500, "alice@fakenet.test"),
                       {foreign_address(carol), ""}, "p2p failed");
    json basic = foreign_requests().back();
    EXPECT_EQ(basic["route"], "basic");
    EXPECT_EQ(basic["body"]["amount"], 2500);
    EXPECT_EQ(basic["body"]["senderName"], "alice");
    EXPECT_EQ(basic["body"]["senderHandle"], "alice@fakenet.test");
    EXPECT_EQ(basic["body"]["purpose"], "payment");

    foreign_host(
        "only.paymail.test",
        {{"document",
          {{"bsvalias", "1.0"},
           {"capabilities",
            {{"paymentDestination", "https://only.paymail.test/basic/{alias}@{domain.tld}"}}}}}});
    expect_destination(resolve_pay_destination("dan@only.paymail.test", 10, ""),
                       {foreign_address("dan@only.paymail.test"), ""}, "basic only");
    basic = foreign_requests().back();
    EXPECT_EQ(basic["body"]["senderName"], "payer");
    EXPECT_EQ(basic["body"]["senderHandle"], "payer");
    // A basic answer carries no reference: nothing waits for a notification.
    TxOut out;
    out.sats = 10;
    out.script = from_hex(script_of(foreign_address("dan@only.paymail.test")));
    EXPECT_TRUE(take_paymail_targets({out}).empty());
}

TEST_F(PaymailResolveTest, SrvTargetsAndTheirFallback) {
    use_settings(json::array({
        {{"domain", "srv.paymail.test"},
         {"priority", 10},
         {"weight", 0},
         {"port", 443},
         {"target", "far.paymail.test"}},
        {{"domain", "srv.paymail.test"},
         {"priority", 5},
         {"weight", 0},
         {"port", 443},
         {"target", "PAY.paymail.test."}},
        {{"domain", "srv.paymail.test"},
         {"priority", 1},
         {"weight", 0},
         {"port", 8443},
         {"target", "odd.paymail.test"}},
    }));
    const std::string erin = "erin@srv.paymail.test";
    expect_destination(resolve_pay_destination(erin, 700, ""), {foreign_address(erin), ""}, "srv");
    json requests = foreign_requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["host"], "pay.paymail.test");
    EXPECT_EQ(requests[1]["host"], "pay.paymail.test");

    // The SRV host does not answer: the document is asked of the domain itself,
    // whose capabilities then name the domain.
    foreign_host("pay.paymail.test", {{"docStatus", 503}});
    expect_destination(resolve_pay_destination(erin, 700, ""), {foreign_address(erin), ""},
                       "srv down");
    requests = foreign_requests();
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[2]["host"], "pay.paymail.test");
    EXPECT_EQ(requests[3]["host"], "srv.paymail.test");
    EXPECT_EQ(requests[4]["host"], "srv.paymail.test");
    EXPECT_EQ(requests[4]["route"], "p2p");
}

TEST_F(PaymailResolveTest, TextsThatAreNoDestination) {
    const std::string bad_paymail = "could not resolve that paymail";
    const std::vector<std::pair<std::string, Expect>> cases = {
        {"  ", {"", "enter a handle, paymail, or 1-address."}},
        {"bob@nodot", {"", bad_paymail}},
        {std::string(65, 'a') + "@shop.paymail.test", {"", bad_paymail}},
        {"b!ob@shop.paymail.test", {"", bad_paymail}},
        {"bob@127.0.0.1", {"", bad_paymail}},
        {"bob@10.0.0.1", {"", bad_paymail}},
        // TLS is checked: the fake's certificate does not name this host.
        {"bob@example.org", {"", "could not resolve bob@example.org"}},
        // No wallet can be loaded: even a valid 1-address is refused.
        {kLocalAddress, {"", "no Trel wallet. Create first."}},
        {"amy", {"", "no Trel wallet. Create first."}},
    };
    for (const auto& [text, want] : cases)
        expect_destination(resolve_pay_destination(text, 1000, ""), want, text);
    EXPECT_EQ(fake_.count("operator.address"), 0);
    expect_destination(resolve_pay_destination("a+b@shop.paymail.test", 5, ""),
                       {foreign_address("a+b@shop.paymail.test"), ""}, "plus sign");
}

}  // namespace
}  // namespace vn::test
