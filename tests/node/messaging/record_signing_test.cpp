// Record signing with an explicit identity key: the fields of each kind, the
// time rules, and the full receiver's check that every signed record passes
// (the PKI answer comes from the lookup cache, so no request is made).
#include "node/messaging/record_signing.h"

#include <gtest/gtest.h>

#include "node/core/settings.h"
#include "node/messaging/pki_lookup.h"
#include "node/messaging/record_verify.h"
#include "node/wallet/identity_signing.h"
#include "node/wallet/keys.h"
#include "support/test_files.h"

namespace vn {
namespace {

using nlohmann::json;

// Both are private keys as 64 hex digits. The fixture publishes only the first one's public key,
// under "alice", so signing as alice with the second gives a good signature whose key the PKI
// contradicts.
const std::string kAliceIdentity(64, 'd');
const std::string kOtherIdentity(64, 'e');
const std::string kLongcode = "15hETetDmcXm1mM4sEf7U2KXC9hDHFMSzz";

// A failed derivation is reported but does not stop the test, since gtest's ASSERT macros cannot
// be used in a function that returns a value.
std::string pub_of(const std::string& priv) {
    std::string pub;
    EXPECT_TRUE(pubkey_from_priv(priv, pub));
    return pub;
}

// Builds the signer that the wallet would otherwise supply. An empty alias also leaves the paymail
// address empty, while the longcode is set in either case. The domain is read from the settings at
// the time of the call, so the settings must be reset first, as the fixture does.
RecordSigner signer_for(const std::string& alias, const std::string& identity_priv) {
    RecordSigner signer;
    signer.alias = alias;
    signer.paymail_address = alias.empty() ? "" : alias + "@" + settings().paymail_domain;
    signer.longcode = kLongcode;
    // The key is captured by value because the returned signer outlives the reference parameter.
    signer.sign = [identity_priv](std::string_view text, std::string& pub, std::string& sig,
                                  std::string& error) {
        pub = pub_of(identity_priv);
        if (!sign_message_plain(identity_priv, text, sig))
            error = "Trel identity sign failed";
        // Success is read from the error text, so text already in it on entry would count as a
        // failure even when the signing worked.
        return error.empty();
    };
    return signer;
}

class RecordSigningTest : public ::testing::Test {
  protected:
    RecordSigningTest() : env_("LOCALAPPDATA", dir_.path().c_str()) {
        ::vn::testing::reset_settings_for_tests();
        ::vn::testing::clear_pki_cache_for_tests();
        ::vn::testing::put_pki_cache_for_tests("alice", pub_of(kAliceIdentity));
    }
    // The key cache is shared by the whole process, so alice's entry would otherwise answer
    // lookups in later tests.
    ~RecordSigningTest() override { ::vn::testing::clear_pki_cache_for_tests(); }

    // The order of these two members matters: env_ is built from the path of dir_, and it is
    // destroyed first, so the directory outlasts the variable that points to it.
    test::TempDir dir_;
    test::ScopedEnv env_;
};

TEST_F(RecordSigningTest, OrdinaryRecordsCarryTheSignersIdentity) {
    json record = {{"protocol", "ZPT-Parlo"}, {"type", "message"}, {"handle", "alice"},
                   {"channel", "general"},    {"pmessage1", "hi"}, {"ts", 5},
                   {"actor", "bob"}};
    std::string error;
    ASSERT_TRUE(sign_record_with(record, signer_for("alice", kAliceIdentity), error)) << error;
    EXPECT_EQ(record["actor"], "alice");  // another user's actor is replaced
    EXPECT_EQ(record["paymail"], "alice@" + settings().paymail_domain);
    EXPECT_EQ(record["ts"], 5);
    EXPECT_EQ(record["pubkey"], pub_of(kAliceIdentity));
    // Base64 turns each started group of 3 bytes into 4 characters: 65 bytes make 22 groups, and
    // 22 * 4 = 88. A 64-byte signature would have the same length, so this does not tell the two
    // forms apart.
    EXPECT_EQ(record["sig"].get<std::string>().size(), 88u);
    EXPECT_TRUE(verify_signed_record(record));

    // A text "ts" is replaced by the current time, which the signature covers.
    json stamped = {{"protocol", "ZPT-Parlo"},
                    {"type", "react"},
                    {"handle", "alice"},
                    {"channel", "general"},
                    {"root", "ab"},
                    {"emoji", "Fire"},
                    {"ts", "5"}};
    ASSERT_TRUE(sign_record_with(stamped, signer_for("alice", kAliceIdentity), error)) << error;
    // This must stop the test on failure, because reading a text as an integer below would throw.
    ASSERT_TRUE(stamped["ts"].is_number_integer());
    // The bound is a Unix time in seconds from November 2023. It rules out that the text "5" was
    // merely converted to the number 5.
    EXPECT_GT(stamped["ts"].get<std::int64_t>(), 1700000000);
    EXPECT_TRUE(verify_signed_record(stamped));
}

TEST_F(RecordSigningTest, WebGateRecordsKeepOnlyTheirOwnFields) {
    // Of these members only type, origin, path, message and nonce survive. The old signature and
    // key are replaced, and the handle, absent here, comes from the signer's alias.
    json record = {{"type", "web_gate"},
                   {"protocol", "ZPT-Parlo"},
                   {"channel", "c"},
                   {"site_sats", 5},
                   {"sig", "old"},
                   {"pubkey", "old"},
                   {"actor", "bob"},
                   {"paymail", "bob@x"},
                   {"ts", 9},
                   {"location", "l"},
                   {"site_addr", "1x"},
                   {"fee_addr", "1y"},
                   {"fee_sats", 3},
                   {"origin", "https://a.example"},
                   {"path", "/"},
                   {"message", "m"},
                   {"nonce", "n1"}};
    std::string error;
    ASSERT_TRUE(sign_record_with(record, signer_for("alice", kAliceIdentity), error)) << error;
    // The names stand in alphabetical order because nlohmann::json keeps object keys sorted, and
    // the arrays are compared element by element.
    const json expected_keys =
        json::array({"handle", "message", "nonce", "origin", "path", "pubkey", "sig", "type"});
    json keys = json::array();
    for (auto it = record.begin(); it != record.end(); ++it)
        keys.push_back(it.key());
    EXPECT_EQ(keys, expected_keys);
    EXPECT_EQ(record["handle"], "alice");
    EXPECT_NE(record["sig"], "old");
    EXPECT_TRUE(verify_signed_record(record));
}

TEST_F(RecordSigningTest, TradingRecordsUseTheMessengerAddressWithoutAnAlias) {
    json record = {
        {"protocol", "VN-VelTrade"}, {"type", "vt_offer"}, {"paymail", "stale@x"}, {"ts", 7.5}};
    std::string error;
    // The key used here is not in the PKI cache. The record still verifies below because it ends
    // up without a paymail, so no published key is consulted.
    ASSERT_TRUE(sign_record_with(record, signer_for("", kOtherIdentity), error)) << error;
    EXPECT_EQ(record["handle"], kLongcode);
    EXPECT_EQ(record["actor"], kLongcode);
    EXPECT_EQ(record["pay_addr"], kLongcode);
    EXPECT_EQ(record["location"], "veltrade");
    EXPECT_FALSE(record.contains("paymail"));
    // A fractional number is kept as it is, unlike the text "ts" of the ordinary record, which is
    // replaced.
    EXPECT_EQ(record["ts"], 7.5);
    EXPECT_TRUE(verify_signed_record(record));  // no paymail: the signature alone

    // Only protocol and type are given, so whatever else the receiver's check needs must be filled
    // in by the signing.
    json with_alias = {{"protocol", "VN-VelTrade"}, {"type", "vt_offer"}};
    ASSERT_TRUE(sign_record_with(with_alias, signer_for("alice", kAliceIdentity), error)) << error;
    EXPECT_EQ(with_alias["handle"], "alice");
    // A trade's paymail is expected at operator_domain, while the ordinary record above is
    // compared with paymail_domain.
    EXPECT_EQ(with_alias["paymail"], "alice@" + settings().operator_domain);
    EXPECT_TRUE(verify_signed_record(with_alias));
}

TEST_F(RecordSigningTest, FailuresAndTheirTexts) {
    const std::string pki_text =
        "identity signature did not verify against " + settings().operator_domain + " PKI";
    RecordSigner failing = signer_for("alice", kAliceIdentity);
    failing.sign = [](std::string_view, std::string&, std::string&, std::string& error) {
        error = "Trel identity sign failed";
        return false;
    };
    struct Case {
        std::string name;
        json record;
        RecordSigner signer;
        std::string error;
    };
    const json message = {{"protocol", "ZPT-Parlo"},
                          {"type", "message"},
                          {"handle", "alice"},
                          {"channel", "general"},
                          {"pmessage1", "hi"}};
    const json trade = {{"protocol", "VN-VelTrade"}, {"type", "vt_offer"}};
    // The type differs from the "web_gate" used above, yet it is held to the same alias and PKI
    // rules, and it names no protocol.
    const json gate = {{"type", "v_button"}, {"origin", "o"}, {"path", "/"}, {"nonce", "n"}};
    // The alias is still set here: a trade needs the longcode as well, since it supplies the
    // payment address.
    RecordSigner no_longcode = signer_for("alice", kAliceIdentity);
    no_longcode.longcode.clear();
    const Case cases[] = {
        {"no alias", message, signer_for("", kAliceIdentity), "Connect Trel"},
        {"no alias, web gate", gate, signer_for("", kAliceIdentity), "Connect Trel"},
        {"no messenger address, trading", trade, no_longcode, "Connect Trel"},
        {"signer fails", message, failing, "Trel identity sign failed"},
        // The PKI publishes another key for alice.
        {"key not alice's", message, signer_for("alice", kOtherIdentity), pki_text},
        {"key not alice's, web gate", gate, signer_for("alice", kOtherIdentity), pki_text},
        {"key not alice's, trading", trade, signer_for("alice", kOtherIdentity),
         "VelTrade signature did not verify"},
    };
    for (const Case& c : cases) {
        // Signing changes the record in place, so each case works on a copy and keeps its original
        // for the comparison below.
        json record = c.record;
        std::string error;
        EXPECT_FALSE(sign_record_with(record, c.signer, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        // The other cases fail in the signer or in the check of the finished signature, when
        // fields may already have been written, so nothing is claimed about their records.
        if (c.error == "Connect Trel") {
            EXPECT_EQ(record, c.record) << c.name;  // refused before anything is written
        }
    }
}

TEST_F(RecordSigningTest, WithoutAWalletNothingIsSigned) {
    // The loop variable is a modifiable copy, as the elements of an initializer list are const.
    for (json record :
         {json{{"type", "message"}}, json{{"protocol", "VN-VelTrade"}}, json{{"type", "xbsv"}}}) {
        const json before = record;
        std::string error;
        // Unlike sign_record_with, this call is handed no signer and must find the identity
        // itself. The fixture has pointed LOCALAPPDATA at its temporary directory, so a wallet of
        // the user running the tests is not picked up from there.
        EXPECT_FALSE(sign_record(record, error));
        EXPECT_EQ(error, "Connect Trel");
        EXPECT_EQ(record, before);
    }
}

}  // namespace
}  // namespace vn
