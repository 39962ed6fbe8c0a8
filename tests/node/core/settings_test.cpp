// Built-in settings and their override file.
#include "node/core/settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "node/core/hash_hex.h"
#include "support/nested_json.h"
#include "support/test_files.h"

namespace vn {
namespace {

// Overrides go in through apply_settings_json or a file named by VN_SETTINGS_FILE, and the tests
// read the result back through settings(). That state is shared by the whole process and outlives
// a test, so the fixture resets it after each one; the check of the defaults depends on this.
// Refusals are judged by the error text and by a value that must stay as it was. Addresses are
// checked by a Base58 decoder at the end, which borrows only SHA-256 from the program.
class SettingsTest : public ::testing::Test {
protected:
    // GoogleTest also runs this after a failed ASSERT has left the test early, so overrides do not
    // leak into the next test.
    void TearDown() override { testing::reset_settings_for_tests(); }
};

// Base58Check P2PKH: version byte 0, 25 bytes, checksum of the double SHA-256.
bool is_p2pkh_address(const std::string& text);

TEST_F(SettingsTest, DefaultAddressesAreValidP2pkh) {
    const Settings& s = settings();
    for (const char* kind : {"parlo", "dm", "admin", "ban", "join", "leave"}) {
        auto it = s.protocol_addresses.find(kind);
        // This must stop the test, because the lines below dereference the iterator.
        ASSERT_NE(it, s.protocol_addresses.end()) << kind;
        EXPECT_TRUE(is_p2pkh_address(it->second.current)) << kind;
        EXPECT_TRUE(is_p2pkh_address(it->second.legacy)) << kind;
    }
    EXPECT_TRUE(is_p2pkh_address(s.channel_lock_address));
    for (const auto& [name, address] : s.addresses) EXPECT_TRUE(is_p2pkh_address(address)) << name;
    // The length includes the prefix: 8 characters of "mainnet_" and 32 more. Searching backwards
    // from position 0 can match only at the start, which makes the next check a prefix test.
    EXPECT_EQ(s.woc_api_key.size(), 40u);
    EXPECT_EQ(s.woc_api_key.rfind("mainnet_", 0), 0u);
}

TEST_F(SettingsTest, OverridesReplaceOnlyWhatTheyName) {
    std::string error;
    ASSERT_TRUE(apply_settings_json(
        R"({"whatsonchain":{"api_base":"http://127.0.0.1:9/woc"},
            "protocol_addresses":{"dm":{"current":"1BoatSLRHtKNngkdXEeobR76b53LETtpyT"}},
            "fees_sats":{"report":7}})",
        error))
        << error;
    const Settings& s = settings();
    EXPECT_EQ(s.woc_api_base, "http://127.0.0.1:9/woc");
    EXPECT_EQ(s.protocol_addresses.at("dm").current, "1BoatSLRHtKNngkdXEeobR76b53LETtpyT");
    // Only "current" was named under "dm", so "legacy" must survive: the merge goes member by
    // member and does not replace the whole object.
    EXPECT_FALSE(s.protocol_addresses.at("dm").legacy.empty());
    EXPECT_FALSE(s.woc_api_key.empty());
    EXPECT_EQ(setting_fee_sats("report"), 7);
    // An unknown name gives -1, not a 0 that would read as free.
    EXPECT_EQ(setting_fee_sats("no-such-fee"), -1);
}

TEST_F(SettingsTest, LocalPaymailPortTakesTheWholePortRange) {
    // Both ends of the range are accepted, 0 included. Each pass overrides the port left by the
    // one before, with no reset between.
    for (int port : {0, 1, 65535}) {
        std::string error;
        EXPECT_TRUE(apply_settings_json(
            R"({"local_paymail":{"port":)" + std::to_string(port) + "}}", error))
            << port << ": " << error;
        EXPECT_EQ(settings().local_paymail_port, port);
    }
}

TEST_F(SettingsTest, BadOverridesAreRefusedAndChangeNothing) {
    // A copy, not a reference: a reference into the live settings could end up being compared with
    // itself.
    const std::string before = settings().woc_api_base;
    struct Case {
        const char* json;
        const char* reason;
    } cases[] = {
        {"not json", "not a JSON object"},
        {"[1,2]", "not a JSON object"},
        {R"({"whatsonchain":{"api_bse":"x"}})", "unknown setting \"whatsonchain.api_bse\""},
        {R"({"user_agent":5})", "setting \"user_agent\" has the wrong type"},
        {R"({"fees_sats":{"report":"1000"}})", "setting \"fees_sats.report\" has the wrong type"},
        {R"({"own_handle_pairs":[["only-one"]]})", "pairs of two handles"},
        {R"({"whatsonchain":{"api_base":"http://changed"},"nope":1})", "unknown setting \"nope\""},
        {R"({"local_paymail":{"port":70000}})", "must be 0 to 65535"},
        {R"({"local_paymail":{"port":65536}})", "must be 0 to 65535"},
        {R"({"local_paymail":{"port":-1}})", "must be 0 to 65535"},
        // A whole number stays whole: a fee or a wait of 1.5 would be cut to 1.
        {R"({"fees_sats":{"report":1.5}})", "setting \"fees_sats.report\" has the wrong type"},
        {R"({"wallet_program":{"connect_wait_ms":5e2}})",
         "setting \"wallet_program.connect_wait_ms\" has the wrong type"},
        // The test network may only send requests to this machine.
        {R"({"test_network":{"connect_to":["x.test:443:10.0.0.1:443"]}})", "127.0.0.1:port"},
        {R"({"test_network":{"connect_to":["x.test:443:127.0.0.1"]}})", "127.0.0.1:port"},
    };
    // The refused ports would all look valid if cut to 16 bits: 70000 becomes 4464, 65536 becomes
    // 0 and -1 becomes 65535. The 5e2 case equals 500, but the JSON library stores a number with
    // an exponent as floating point, so it fails the type check just as 1.5 does.
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(apply_settings_json(c.json, error)) << c.json;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // This matters most for the case that pairs a valid api_base with an unknown name: a file
        // is taken whole or not at all.
        EXPECT_EQ(settings().woc_api_base, before) << c.json;
    }
}

TEST_F(SettingsTest, DeeplyNestedFileIsRefusedAtStartUp) {
    // Nested far past any settings file, under a setting whose value the merge
    // would copy: refused as unreadable, and start-up reports it by name.
    test::TempDir dir;
    const std::string path = dir.path() + "/deep.json";
    // The stream is a temporary, so the file is flushed and closed when this statement ends,
    // before the loader opens it.
    std::ofstream(path) << R"({"own_handle_pairs":)" << test::nested_arrays(test::kHostileDepth)
                        << "}";
    const std::string before = settings().woc_api_base;
    test::ScopedEnv env("VN_SETTINGS_FILE", path.c_str());
    std::string error;
    EXPECT_FALSE(load_settings_from_environment(error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(settings().woc_api_base, before);
}

TEST_F(SettingsTest, EnvironmentFileIsReadAndReportedByName) {
    test::TempDir dir;
    std::string good = dir.path() + "/good.json";
    std::string bad = dir.path() + "/bad.json";
    std::ofstream(good) << R"({"arc":{"api_base":"http://127.0.0.1:1/arc"}})";
    std::ofstream(bad) << R"({"arc":)";
    std::string error;
    {
        test::ScopedEnv env("VN_SETTINGS_FILE", good.c_str());
        EXPECT_TRUE(load_settings_from_environment(error)) << error;
        EXPECT_EQ(settings().arc_api_base, "http://127.0.0.1:1/arc");
    }
    // One file exists but breaks off in the middle of an object, the other was never written. Both
    // must fail with their path in the message.
    for (const std::string& path : {bad, dir.path() + "/missing.json"}) {
        test::ScopedEnv env("VN_SETTINGS_FILE", path.c_str());
        EXPECT_FALSE(load_settings_from_environment(error));
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
    {
        // An empty variable counts as no override file, so loading succeeds.
        test::ScopedEnv env("VN_SETTINGS_FILE", "");
        EXPECT_TRUE(load_settings_from_environment(error));
    }
}

bool is_p2pkh_address(const std::string& text) {
    static const std::string kAlphabet =
        "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    std::vector<std::uint8_t> num;  // big-endian base-256
    for (char c : text) {
        size_t digit = kAlphabet.find(c);
        if (digit == std::string::npos) return false;
        // Multiplies the number so far by 58 and adds the digit, starting from the last byte. For
        // "zz", the first z gives 57; the second gives 57 * 58 + 57 = 3363, which leaves 0x23 in
        // place and carries 13 into a new front byte.
        unsigned carry = unsigned(digit);
        for (auto it = num.rbegin(); it != num.rend(); ++it) {
            carry += 58u * *it;
            *it = std::uint8_t(carry);
            carry >>= 8;
        }
        while (carry) {
            num.insert(num.begin(), std::uint8_t(carry));
            carry >>= 8;
        }
    }
    // Leading '1' digits are zeros and leave no trace in the arithmetic, so each is put back as
    // one zero byte. In text made only of '1's, every character counts.
    size_t zeros = text.find_first_not_of('1');
    num.insert(num.begin(), zeros == std::string::npos ? text.size() : zeros, 0);
    // The length test comes first: it keeps num[0] and the slices below within bounds, even for
    // empty text.
    if (num.size() != 25 || num[0] != 0) return false;
    Bytes payload(num.begin(), num.begin() + 21);
    auto once = sha256_bytes(payload);
    auto twice = sha256_bytes(once.data(), once.size());
    // Bytes 0 to 20 are the version and the 20-byte hash; bytes 21 to 24 must match the first four
    // of the double digest.
    return std::equal(twice.begin(), twice.begin() + 4, num.begin() + 21);
}

}  // namespace
}  // namespace vn
