// The paymail client's pure parts: the destination answer check, the
// capability URL rules, the domain rule, the basic request body, and the SRV
// answer reader and target choice on DNS messages built byte by byte.
#include "node/paymail/paymail_client.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

#include "node/paymail/srv_lookup.h"

namespace vn {
namespace {

using nlohmann::json;

// The P2PKH script of 1BoatSLRHtKNngkdXEeobR76b53LETtpyT.
const std::string kScript = "76a9147680adec8eabcabac676be9e83854ade0bd22cdb88ac";
const std::string kScriptAddress = "1BoatSLRHtKNngkdXEeobR76b53LETtpyT";

std::string outputs_answer(const std::vector<json>& entries) {
    return json{{"outputs", entries}}.dump();
}

json entry(json satoshis, json script = kScript) {
    return {{"satoshis", satoshis}, {"script", script}};
}

TEST(PaymailClientCheck, DestinationAnswers) {
    const std::string no_address = "that paymail host did not return a payment address";
    const std::string amount_differs = "that paymail host returned a different amount";
    struct Case {
        const char* what;
        std::string answer;
        std::string error;        // "" = accepted
        std::size_t outputs = 0;  // when accepted
    };
    const std::vector<json> twenty_one(21, entry(1));
    const Case cases[] = {
        {"one exact output", outputs_answer({entry(1000)}), "", 1},
        {"two outputs summing up", outputs_answer({entry(400), entry(600)}), "", 2},
        // An amount is a whole number of satoshis within the supply: any
        // other number is unreadable, never rounded into a payment.
        {"fraction", outputs_answer({entry(999.9), entry(1)}), no_address},
        {"fraction of the whole amount", outputs_answer({entry(999.9)}), no_address},
        {"whole number written as a fraction", outputs_answer({entry(1000.0)}), no_address},
        {"negative", outputs_answer({entry(-1), entry(1001)}), no_address},
        {"past the supply", outputs_answer({entry(2'100'000'000'000'001LL)}), no_address},
        {"past 64 bits", outputs_answer({entry(18'446'744'073'709'551'615ULL)}), no_address},
        {"satoshis null", outputs_answer({entry(nullptr)}), no_address},
        {"amount minus one", outputs_answer({entry(999)}), amount_differs},
        {"above the amount", outputs_answer({entry(600), entry(600)}), amount_differs},
        {"zero", outputs_answer({entry(0), entry(1000)}), amount_differs},
        {"no satoshis", outputs_answer({json{{"script", kScript}}}), amount_differs},
        {"satoshis as text", outputs_answer({entry("1000")}), no_address},
        {"not P2PKH", outputs_answer({entry(1000, "6a0568656c6c6f")}), no_address},
        {"script not text", outputs_answer({entry(1000, 7)}), no_address},
        {"entry not object", outputs_answer({json(5)}), no_address},
        {"empty outputs", outputs_answer({}), no_address},
        {"21 outputs", outputs_answer(twenty_one), "that paymail host asked for too many outputs"},
        {"output script", json{{"output", kScript}}.dump(), "", 1},
        {"output not P2PKH", json{{"output", "76a9"}}.dump(), no_address},
        {"address", json{{"address", "1BoatSLRHtKNngkdXEeobR76b53LETtpyT"}}.dump(), "", 1},
        {"bad address", json{{"address", "1BoatSLRHtKNngkdXEeobR76b53LETtpyX"}}.dump(), no_address},
        // "outputs" of another kind is an unreadable answer, whatever else
        // the answer holds.
        {"outputs object beside output", json{{"outputs", {{"a", 1}}}, {"output", kScript}}.dump(),
         no_address},
        {"outputs text beside address",
         json{{"outputs", kScript}, {"address", kScriptAddress}}.dump(), no_address},
        {"outputs null beside output", json{{"outputs", nullptr}, {"output", kScript}}.dump(),
         no_address},
        {"not json", "<html>", no_address},
        {"array", "[]", no_address},
        {"nothing usable", R"({"reference":"r"})", no_address},
    };
    for (const Case& c : cases) {
        const OutputCheck check = check_p2p_outputs(c.answer, 1000);
        EXPECT_EQ(check.error, c.error) << c.what;
        EXPECT_EQ(check.ok, c.error.empty()) << c.what;
        EXPECT_EQ(check.outputs.size(), c.outputs) << c.what;
    }
    const OutputCheck whole = check_p2p_outputs(json{{"output", kScript}}.dump(), 1000);
    ASSERT_EQ(whole.outputs.size(), 1u);
    EXPECT_EQ(whole.outputs[0].address, kScriptAddress);
    EXPECT_EQ(whole.outputs[0].satoshis, 1000);
}

TEST(PaymailClientUrls, CapabilityRules) {
    const json caps = {
        {"p2p", "https://pay.example.com/p2p/{alias}@{domain.tld}/{alias}"},
        {"domain", "https://example.com/basic/{alias}"},
        {"third", "https://evil.example.net/{alias}"},
        {"port", "https://pay.example.com:8443/{alias}"},
        {"user", "https://me@pay.example.com/{alias}"},
        {"plain", "http://pay.example.com/{alias}"},
        {"case", "https://Pay.Example.com/{alias}"},
        {"number", 42},
    };
    auto fill = [&](const char* id) {
        return fill_capability_url(caps, id, "bob", "example.com", "pay.example.com");
    };
    EXPECT_EQ(fill("p2p"), "https://pay.example.com/p2p/bob@example.com/bob");
    EXPECT_EQ(fill("domain"), "https://example.com/basic/bob");
    for (const char* refused : {"third", "port", "user", "plain", "case", "number", "missing"})
        EXPECT_EQ(fill(refused), "") << refused;
    EXPECT_TRUE(url_is_on_host("https://example.com", "example.com"));
    EXPECT_FALSE(url_is_on_host("https://example.com.evil.test/x", "example.com"));
    EXPECT_FALSE(url_is_on_host("https://example.com:443/x", "example.com"));
}

TEST(PaymailClientUrls, DomainRule) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"example.com", true},
        {"a.b", true},
        {"ab", false},
        {"nodot", false},
        {".example.com", false},
        {"example.com.", false},
        {"ex..ample.com", false},
        {"ex_ample.com", false},
        {"exa mple.com", false},
        {std::string(250, 'a') + ".com", false},
    };
    for (const auto& [text, ok] : cases)
        EXPECT_EQ(is_valid_domain(text), ok) << text;
    EXPECT_TRUE(is_reachable_paymail_domain("93.184.216.34"));
    for (const char* private_literal : {"127.0.0.1", "10.0.0.8", "192.168.1.1", "169.254.169.254"})
        EXPECT_FALSE(is_reachable_paymail_domain(private_literal)) << private_literal;
}

TEST(PaymailClientUrls, BasicRequestBody) {
    EXPECT_EQ(
        basic_destination_body(1500, "alice@velkonode.io", 1700000000123),
        R"({"amount":1500,"dt":1700000000123,"purpose":"payment","senderHandle":"alice@velkonode.io","senderName":"alice"})");
    EXPECT_EQ(
        basic_destination_body(1, "", 5),
        R"({"amount":1,"dt":5,"purpose":"payment","senderHandle":"payer","senderName":"payer"})");
}

// A DNS answer message for "_bsvalias._tcp.x.test" with the given SRV records
// (the first record's target optionally as a compression pointer).
std::vector<std::uint8_t> srv_message(const std::vector<SrvRecord>& records) {
    std::vector<std::uint8_t> m = {
        0x12, 0x34, 0x81, 0x80, 0, 1, 0, static_cast<std::uint8_t>(records.size()), 0, 0, 0, 0};
    auto name = [](std::vector<std::uint8_t>& out, const std::string& dotted) {
        std::size_t start = 0;
        while (start < dotted.size()) {
            std::size_t dot = dotted.find('.', start);
            if (dot == std::string::npos)
                dot = dotted.size();
            out.push_back(static_cast<std::uint8_t>(dot - start));
            out.insert(out.end(), dotted.begin() + static_cast<std::ptrdiff_t>(start),
                       dotted.begin() + static_cast<std::ptrdiff_t>(dot));
            start = dot + 1;
        }
        out.push_back(0);
    };
    auto u16 = [](std::vector<std::uint8_t>& out, int v) {
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    };
    name(m, "_bsvalias._tcp.x.test");
    u16(m, 33);
    u16(m, 1);
    for (const SrvRecord& r : records) {
        m.push_back(0xC0);
        m.push_back(0x0C);
        u16(m, 33);
        u16(m, 1);
        m.insert(m.end(), {0, 0, 0x0E, 0x10});
        std::vector<std::uint8_t> rdata;
        u16(rdata, r.priority);
        u16(rdata, r.weight);
        u16(rdata, r.port);
        name(rdata, r.target);
        u16(m, static_cast<int>(rdata.size()));
        m.insert(m.end(), rdata.begin(), rdata.end());
    }
    return m;
}

TEST(PaymailSrv, AnswerRecordsAreReadInOrder) {
    const std::vector<SrvRecord> records = {{10, 5, 443, "Pay.X.Test"}, {20, 0, 8443, "b.x.test"}};
    const std::vector<std::uint8_t> m = srv_message(records);
    const std::vector<SrvRecord> read = parse_srv_answer(m.data(), m.size());
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].priority, 10);
    EXPECT_EQ(read[0].weight, 5);
    EXPECT_EQ(read[0].port, 443);
    EXPECT_EQ(read[0].target, "Pay.X.Test");
    EXPECT_EQ(read[1].port, 8443);
    for (std::size_t cut = 0; cut < m.size(); ++cut)
        EXPECT_LE(parse_srv_answer(m.data(), cut).size(), 1u) << "cut at " << cut;
}

TEST(PaymailSrv, TargetChoice) {
    struct Case {
        const char* what;
        std::vector<SrvRecord> records;
        std::string target;
    };
    const Case cases[] = {
        {"only port 8443", {{0, 0, 8443, "pay.x.test"}}, ""},
        {"capitals and dot", {{0, 0, 443, "PAY.X.Test."}}, "pay.x.test"},
        {"equal priority: later", {{5, 0, 443, "a.x.test"}, {5, 9, 443, "b.x.test"}}, "b.x.test"},
        {"lower priority wins", {{10, 0, 443, "a.x.test"}, {5, 0, 443, "b.x.test"}}, "b.x.test"},
        {"lower first", {{5, 0, 443, "b.x.test"}, {10, 0, 443, "a.x.test"}}, "b.x.test"},
        {"bad target skipped",
         {{1, 0, 443, "bad_name.x.test"}, {9, 0, 443, "a.x.test"}},
         "a.x.test"},
        {"private literal", {{0, 0, 443, "10.1.2.3"}}, ""},
        {"loopback literal", {{0, 0, 443, "127.0.0.1."}}, ""},
        {"none", {}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pick_bsvalias_target(c.records), c.target) << c.what;
}

}  // namespace
}  // namespace vn
