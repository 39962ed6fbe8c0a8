// Record signatures made by an independent implementation (@bsv/sdk) verify,
// and every kind of tampering is caught. Key lookups are answered from the key
// cache; the operator host is a closed loopback port, so any lookup that does
// reach the network is seen as "cannot tell yet".
#include "node/messaging/record_verify.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "node/core/settings.h"
#include "node/messaging/pki_lookup.h"
#include "node/messaging/signature_check.h"
#include "node/messaging/signing_preimage.h"
#include "node/wallet/identity_signing.h"
#include "support/identity_signer.h"
#include "support/test_files.h"

namespace vn {
namespace {

using nlohmann::json;

std::string base64(const Bytes& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                            static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

Bytes sig_bytes(const json& record) {
    Bytes b;
    EXPECT_TRUE(base64_decode_lenient(record.at("sig").get<std::string>(), b));
    return b;
}

class RecordVerify : public ::testing::Test {
  protected:
    void SetUp() override {
        data_ = test::read_test_json("messaging/signed_records.json");
        std::string error;
        ASSERT_TRUE(apply_settings_json(
            R"({"operator": {"origin": "http://127.0.0.1:1/operator", "domain": "fakenet.test",
                             "paymail_domain": "fakenet.test"}})",
            error))
            << error;
        testing::clear_pki_cache_for_tests();
    }
    void TearDown() override {
        testing::clear_pki_cache_for_tests();
        testing::reset_settings_for_tests();
    }

    void publish_keys() {
        testing::put_pki_cache_for_tests("alice", pubkey("alice"));
        testing::put_pki_cache_for_tests("bob", pubkey("bob"));
    }
    std::string pubkey(const std::string& who) const {
        return data_.at("keys").at(who).at("pubkey").get<std::string>();
    }
    json vector_named(const std::string& name) const {
        for (const json& c : data_.at("records")) {
            if (c.at("name") == name)
                return c.at("record");
        }
        ADD_FAILURE() << "no vector " << name;
        return json::object();
    }

    json data_;
};

TEST_F(RecordVerify, IndependentlySignedRecordsVerify) {
    publish_keys();
    for (const json& c : data_.at("records")) {
        SCOPED_TRACE(c.at("name").get<std::string>());
        const json& record = c.at("record");
        EXPECT_EQ(build_signing_preimage(record), c.at("preimage").get<std::string>());
        if (c.value("trust", "verified") == "rejected") {
            // The signature holds over the signed text; a rule of the record refuses it.
            EXPECT_TRUE(verify_bsm_signature(c.at("preimage").get<std::string>(),
                                             record.at("pubkey").get<std::string>(),
                                             record.at("sig").get<std::string>()));
            EXPECT_EQ(check_signed_record(record), RecordTrust::Rejected);
            EXPECT_FALSE(verify_record_signature(record));
            continue;
        }
        EXPECT_EQ(check_signed_record(record), RecordTrust::Verified);
        EXPECT_TRUE(verify_signed_record(record));
    }
}

TEST_F(RecordVerify, TamperingIsRejected) {
    publish_keys();
    const json good = vector_named("channel message");
    struct Case {
        const char* name;
        void (*change)(json&, const std::string& bob_key);
    };
    const Case cases[] = {
        {"one flipped bit",
         [](json& r, const std::string&) {
             Bytes b;
             base64_decode_lenient(r["sig"].get<std::string>(), b);
             b[20] ^= 0x01;
             r["sig"] = base64(b);
         }},
        {"another key", [](json& r, const std::string& bob) { r["pubkey"] = bob; }},
        {"changed text", [](json& r, const std::string&) { r["pmessage"] = "hello world!"; }},
        {"wrong handle", [](json& r, const std::string&) { r["handle"] = "bob"; }},
        {"wrong actor and handle",
         [](json& r, const std::string&) {
             r["handle"] = "bob";
             r["actor"] = "bob";
         }},
        {"ts 0", [](json& r, const std::string&) { r["ts"] = 0; }},
        {"no ts", [](json& r, const std::string&) { r.erase("ts"); }},
        {"protocol in lower case",
         [](json& r, const std::string&) { r["protocol"] = "zpt-parlo"; }},
        {"no protocol", [](json& r, const std::string&) { r.erase("protocol"); }},
        {"no channel", [](json& r, const std::string&) { r.erase("channel"); }},
        {"no signature", [](json& r, const std::string&) { r.erase("sig"); }},
        {"63-byte signature",
         [](json& r, const std::string&) {
             Bytes b;
             base64_decode_lenient(r["sig"].get<std::string>(), b);
             b.resize(63);
             r["sig"] = base64(b);
         }},
        {"66-byte signature",
         [](json& r, const std::string&) {
             Bytes b;
             base64_decode_lenient(r["sig"].get<std::string>(), b);
             b.push_back(0);
             r["sig"] = base64(b);
         }},
        {"URL-safe Base64 byte",
         [](json& r, const std::string&) {
             std::string s = r["sig"].get<std::string>();
             s[10] = '-';
             r["sig"] = s;
         }},
        {"bad hex key",
         [](json& r, const std::string&) {
             std::string k = r["pubkey"].get<std::string>();
             k[5] = 'g';
             r["pubkey"] = k;
         }},
        {"not an object", [](json& r, const std::string&) { r = json::array({r}); }},
        // The first of two names counts wherever the second stands.
        {"the good signature only under its second name",
         [](json& r, const std::string&) {
             r["signature"] = r["sig"];
             r["sig"] = r["sig"].get<std::string>().substr(4);
         }},
        {"the good key only under its second name",
         [](json& r, const std::string& bob) {
             r["publicKey"] = r["pubkey"];
             r["pubkey"] = bob;
         }},
    };
    ASSERT_EQ(check_signed_record(good), RecordTrust::Verified);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json r = good;
        c.change(r, pubkey("bob"));
        EXPECT_EQ(check_signed_record(r), RecordTrust::Rejected);
    }
}

TEST_F(RecordVerify, SignatureForms) {
    const json good = vector_named("channel message");
    const Bytes sig65 = sig_bytes(good);
    ASSERT_EQ(sig65.size(), 65u);
    const std::string b65 = base64(sig65);
    const std::string b64 = base64(Bytes(sig65.begin() + 1, sig65.end()));
    const std::string unpadded = b65.substr(0, b65.find('='));
    struct Case {
        const char* name;
        std::string sig;
        bool valid;
    };
    const Case cases[] = {
        {"65 bytes", b65, true},
        {"64 bytes", b64, true},
        {"split over lines",
         b65.substr(0, 30) + "\r\n" + b65.substr(30, 30) + "\n " + b65.substr(60), true},
        {"padding removed", unpadded, true},
        {"padding doubled", b65 + "=", true},
        {"padding inside", b65.substr(0, 8) + "==" + b65.substr(8), true},
        {"underscore", "_" + b65.substr(1), false},
        {"other header byte", base64([&] {
             Bytes b = sig65;
             b[0] = 0;
             return b;
         }()),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json r = good;
        r["sig"] = c.sig;
        EXPECT_EQ(verify_record_signature(r), c.valid);
    }
    // The same signature given as "signature", and the key as "publicKey".
    json r = good;
    r["signature"] = r["sig"];
    r["publicKey"] = r["pubkey"];
    r.erase("sig");
    r.erase("pubkey");
    EXPECT_TRUE(verify_record_signature(r));
    EXPECT_TRUE(verify_bsm_signature(build_signing_preimage(good), "0x" + pubkey("alice"), b64));
}

TEST_F(RecordVerify, OtherSpellingsOfTheSameRecordVerify) {
    publish_keys();
    const json good = vector_named("channel message");
    struct Case {
        const char* name;
        void (*change)(json&);
    };
    const Case cases[] = {
        {"ts as text", [](json& r) { r["ts"] = std::to_string(r["ts"].get<std::int64_t>()); }},
        {"ts as a fraction", [](json& r) { r["ts"] = r["ts"].get<double>() + 0.75; }},
        {"actor in capitals between blanks", [](json& r) { r["actor"] = " \t@ALICE "; }},
        {"handle behind a dollar sign", [](json& r) { r["handle"] = "$ alice"; }},
        {"channel in capitals between blanks", [](json& r) { r["channel"] = " GENERAL\n"; }},
        {"first names that are no texts give way to the second",
         [](json& r) {
             r["signature"] = r["sig"];
             r["sig"] = 5;
             r["publicKey"] = r["pubkey"];
             r["pubkey"] = json::array();
         }},
        {"a second name beside a good first one",
         [](json& r) {
             r["signature"] = "not Base64!";
             r["publicKey"] = "02";
         }},
        {"a location beside the channel, and other members",
         [](json& r) {
             r["location"] = "General";
             r["zzz"] = "x";
             r["aaa"] = 1;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json r = good;
        c.change(r);
        EXPECT_EQ(check_signed_record(r), RecordTrust::Verified);
    }
}

TEST_F(RecordVerify, SchemaRules) {
    const json whisper = vector_named("whisper without channel");
    EXPECT_TRUE(verify_record_signature(whisper));
    json message_without_channel = vector_named("channel message");
    message_without_channel.erase("channel");
    EXPECT_FALSE(verify_record_signature(message_without_channel));
    json location_only = vector_named("channel message");
    location_only.erase("channel");
    location_only["location"] = "General";
    EXPECT_TRUE(verify_record_signature(location_only));
    // A channel record of another type may be signed by someone other than the
    // handle, and its key is then bound to the actor.
    json ban = vector_named("ban record signed by another actor");
    EXPECT_TRUE(verify_record_signature(ban));
    testing::put_pki_cache_for_tests("alice", pubkey("alice"));
    EXPECT_EQ(check_signed_record(ban), RecordTrust::Undecided);  // bob's key unknown
    testing::put_pki_cache_for_tests("bob", pubkey("bob"));
    EXPECT_EQ(check_signed_record(ban), RecordTrust::Verified);
    // An app record must name an app's own protocol.
    json app = vector_named("app record");
    EXPECT_TRUE(verify_record_signature(app));
    app["protocol"] = "ZPT-Parlo";
    EXPECT_FALSE(verify_record_signature(app));
}

TEST_F(RecordVerify, AppProtocolIds) {
    struct Case {
        std::string id;
        bool ok;
    };
    const Case cases[] = {
        {"my-app_1", true},
        {"A", true},
        {std::string(32, 'x'), true},
        {"", false},
        {std::string(33, 'x'), false},
        {"zpt-parlo", false},
        {"ZPT-Parlo", false},
        {"Zpt-PARLO", false},
        {"vn-art", false},
        {"VN-Emporium", false},
        {"vn-identity", false},
        {"vn-phone", false},
        {"vn-trel-app", false},
        {"VN-VelTrade", false},
        {"vn-zozudera", true},
        {"my app", false},
        {"my.app", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_app_protocol_id(c.id), c.ok) << c.id;
}

TEST_F(RecordVerify, KeyBindings) {
    // The uncompressed key of a record matches the compressed published key.
    testing::put_pki_cache_for_tests("alice", pubkey("alice"));
    EXPECT_EQ(check_signed_record(vector_named("uncompressed public key")), RecordTrust::Verified);
    // A published key of someone else condemns the record.
    testing::clear_pki_cache_for_tests();
    testing::put_pki_cache_for_tests("alice", pubkey("bob"));
    EXPECT_EQ(check_signed_record(vector_named("channel message")), RecordTrust::Rejected);
    EXPECT_EQ(check_signed_record(vector_named("web gate")), RecordTrust::Rejected);
    // An expired cache entry is not used: the closed operator port then leaves
    // the record undecided.
    testing::clear_pki_cache_for_tests();
    testing::put_pki_cache_for_tests("alice", pubkey("alice"));
    testing::age_pki_cache_for_tests(std::chrono::minutes(29));
    EXPECT_EQ(check_signed_record(vector_named("channel message")), RecordTrust::Verified);
    testing::age_pki_cache_for_tests(std::chrono::minutes(1));
    EXPECT_EQ(check_signed_record(vector_named("channel message")), RecordTrust::Undecided);
}

TEST_F(RecordVerify, UnreachableOperatorLeavesGoodRecordsUndecided) {
    EXPECT_EQ(check_signed_record(vector_named("channel message")), RecordTrust::Undecided);
    EXPECT_FALSE(verify_signed_record(vector_named("channel message")));
    EXPECT_EQ(check_signed_record(vector_named("web gate")), RecordTrust::Undecided);
    EXPECT_EQ(check_signed_record(vector_named("trading record with paymail")),
              RecordTrust::Undecided);
    // A bad signature is condemned before any lookup.
    json bad = vector_named("channel message");
    bad["ts"] = 1700000001;
    EXPECT_EQ(check_signed_record(bad), RecordTrust::Rejected);
}

TEST_F(RecordVerify, TradingAndWebGateRoutes) {
    // Without a paymail a trade stands on its signature: no lookup is made.
    EXPECT_EQ(check_signed_record(vector_named("trading record without paymail")),
              RecordTrust::Verified);
    json trade = vector_named("trading record without paymail");
    trade["location"] = "Veltrade";
    EXPECT_EQ(check_signed_record(trade), RecordTrust::Rejected);
    // The signature covers the paymail-free text, so adding one keeps it valid,
    // and a paymail of the handle at another domain is refused at once.
    json other_domain = vector_named("trading record with paymail");
    other_domain["paymail"] = "Alice@other.example";
    EXPECT_EQ(check_signed_record(other_domain), RecordTrust::Rejected);
    EXPECT_EQ(pki_lookup_handle("alice", "alice@other.example").status, KeyLookup::NotFound);
    // A paymail of another name is ignored and the handle itself is looked up.
    testing::put_pki_cache_for_tests("alice", pubkey("alice"));
    EXPECT_EQ(pki_pubkey_for_handle("@alice", "carol@other.example"), pubkey("alice"));

    json gate = vector_named("web gate");
    EXPECT_EQ(check_signed_record(gate), RecordTrust::Verified);
    for (const char* field : {"nonce", "origin", "path", "handle", "sig", "pubkey"}) {
        json r = gate;
        r.erase(field);
        EXPECT_EQ(check_signed_record(r), RecordTrust::Rejected) << field;
    }
    json wrong_type = gate;
    wrong_type["type"] = "xbsv";
    EXPECT_EQ(check_signed_record(wrong_type), RecordTrust::Rejected);
}

// Identity keys whose records the tests below sign themselves, so that a rule
// is shown to refuse a record whose signature holds.
const std::string kRuleAlicePriv(64, '1');
const std::string kRuleBobPriv(64, '2');

// The PKI publishes these keys for alice and bob, and no others.
void publish_rule_keys() {
    testing::clear_pki_cache_for_tests();
    testing::put_pki_cache_for_tests("alice", test::pubkey_of(kRuleAlicePriv));
    testing::put_pki_cache_for_tests("bob", test::pubkey_of(kRuleBobPriv));
}

// The record with "pubkey" and "sig" of the key, over its own signed text.
json signed_with(json record, const std::string& priv) {
    record["pubkey"] = test::pubkey_of(priv);
    std::string sig;
    EXPECT_TRUE(sign_message_plain(priv, build_signing_preimage(record), sig));
    record["sig"] = sig;
    return record;
}

// A channel record of alice, before its signature.
json channel_record(const std::string& type) {
    return {
        {"protocol", "ZPT-Parlo"}, {"type", type},     {"channel", "General"}, {"handle", "alice"},
        {"actor", "alice"},        {"ts", 1700000100}, {"root", "ab"},         {"emoji", "x"},
        {"pmessage", "hi"}};
}

// A trade of alice, before its signature.
json trade_record() {
    return {{"protocol", "VN-VelTrade"},
            {"type", "vt_offer"},
            {"location", "veltrade"},
            {"handle", "alice"},
            {"actor", "alice"},
            {"ts", 1700000100},
            {"id", "T9"},
            {"sats", 500}};
}

// Each rule of the record check refuses a record that its signer signed
// faithfully; beside each refusal a record that differs only where the rule
// looks is believed.
TEST_F(RecordVerify, RulesRefuseRecordsWhoseSignatureHolds) {
    publish_rule_keys();
    const auto with = [](json record, const json& changes) {
        record.update(changes);
        return record;
    };
    struct Case {
        std::string name;
        json record;
        const std::string& priv;
        RecordTrust expected;
    };
    std::vector<Case> cases;
    // Posts in a handle's name must be signed by that handle; other channel
    // records (a ban, say) may name another actor, whose key then counts.
    for (const char* type : {"message", "thread_reply", "whisper", "react", "vp"}) {
        cases.push_back({std::string(type) + " by its handle", channel_record(type), kRuleAlicePriv,
                         RecordTrust::Verified});
        cases.push_back({std::string(type) + " by another actor",
                         with(channel_record(type), {{"actor", "bob"}}), kRuleBobPriv,
                         RecordTrust::Rejected});
    }
    cases.push_back({"ban by another actor", with(channel_record("ban"), {{"actor", "bob"}}),
                     kRuleBobPriv, RecordTrust::Verified});
    cases.push_back({"ban without a handle",
                     with(channel_record("ban"), {{"actor", "bob"}, {"handle", ""}}), kRuleBobPriv,
                     RecordTrust::Rejected});
    // A time of 0 or before, signed as such, is no time.
    for (const json& ts : {json(0), json(-5), json("0")}) {
        cases.push_back({"message at ts " + ts.dump(),
                         with(channel_record("message"), {{"ts", ts}}), kRuleAlicePriv,
                         RecordTrust::Rejected});
        cases.push_back({"trade at ts " + ts.dump(), with(trade_record(), {{"ts", ts}}),
                         kRuleAlicePriv, RecordTrust::Rejected});
    }
    json untimed = channel_record("message");
    untimed.erase("ts");
    cases.push_back({"message without ts", untimed, kRuleAlicePriv, RecordTrust::Rejected});
    // A paymail of the handle at another domain is not vouched for; the
    // operator's domain counts in any case.
    cases.push_back({"message with a paymail elsewhere",
                     with(channel_record("message"), {{"paymail", "alice@other.example"}}),
                     kRuleAlicePriv, RecordTrust::Rejected});
    cases.push_back({"message with the paymail's domain in capitals",
                     with(channel_record("message"), {{"paymail", "alice@FakeNet.TEST"}}),
                     kRuleAlicePriv, RecordTrust::Verified});
    // Trades: only "vt_" types, and a trade with a paymail is bound to its
    // actor, not its handle.
    cases.push_back({"trade", trade_record(), kRuleAlicePriv, RecordTrust::Verified});
    for (const char* type : {"vt", "vtoffer", "offer"}) {
        cases.push_back({std::string("trade of type ") + type,
                         with(trade_record(), {{"type", type}}), kRuleAlicePriv,
                         RecordTrust::Rejected});
    }
    cases.push_back(
        {"trade by bob for his handle in alice's name",
         with(trade_record(),
              {{"handle", "bob"}, {"actor", "alice"}, {"paymail", "alice@fakenet.test"}}),
         kRuleBobPriv, RecordTrust::Rejected});
    cases.push_back({"trade by bob as actor for alice's handle",
                     with(trade_record(), {{"actor", "bob"}, {"paymail", "bob@fakenet.test"}}),
                     kRuleBobPriv, RecordTrust::Verified});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check_signed_record(signed_with(c.record, c.priv)), c.expected);
    }
}

// Record checks keep the bindings of signers they believed; one kept for a
// record's handle says nothing of its actor. Bob's own ban is believed first,
// then a ban that bob signed but that names alice as its actor is refused.
TEST_F(RecordVerify, AKeptBindingCountsOnlyForItsOwnSigner) {
    publish_rule_keys();
    json by_bob = channel_record("ban");
    by_bob["actor"] = "bob";
    ASSERT_EQ(check_signed_record(signed_with(by_bob, kRuleBobPriv)), RecordTrust::Verified);
    json in_alices_name = channel_record("ban");
    in_alices_name["handle"] = "bob";
    EXPECT_EQ(check_signed_record(signed_with(in_alices_name, kRuleBobPriv)),
              RecordTrust::Rejected);
}

TEST(SignatureCheck, HexAndKeyForms) {
    struct Case {
        const char* text;
        bool ok;
        std::size_t size;
    };
    const Case cases[] = {
        {" 0x0aFF ", true, 2}, {"0X", true, 0}, {"abc", false, 0},
        {"0g", false, 0},      {"", true, 0},   {"zz", false, 0},
    };
    for (const Case& c : cases) {
        Bytes out{1, 2, 3};
        EXPECT_EQ(hex_decode(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out.size(), c.size) << c.text;
    }
    json data = test::read_test_json("messaging/signed_records.json");
    const std::string comp = data["keys"]["alice"]["pubkey"];
    const std::string full = data["keys"]["alice"]["pubkey_uncompressed"];
    Bytes b;
    ASSERT_TRUE(hex_decode(full, b));
    EXPECT_EQ(pubkey_compressed_hex(b), comp);
    b[64] ^= 1;  // no longer a curve point
    EXPECT_EQ(pubkey_compressed_hex(b), "");
    ASSERT_TRUE(hex_decode(comp, b));
    EXPECT_EQ(pubkey_compressed_hex(b), comp);
    b[0] = 4;
    EXPECT_EQ(pubkey_compressed_hex(b), "");
    b.pop_back();
    EXPECT_EQ(pubkey_compressed_hex(b), "");

    std::string upper = comp;
    upper[10] = 'A';
    std::string bad_digit = comp;
    bad_digit[65] = 'g';
    const std::pair<std::string, bool> key_texts[] = {
        {comp, true},        {"03" + comp.substr(2), true}, {"04" + comp.substr(2), false},
        {comp + "0", false}, {comp.substr(1), false},       {upper, false},
        {bad_digit, false},  {" " + comp.substr(1), false}, {full, false},
    };
    for (const auto& [text, compressed] : key_texts)
        EXPECT_EQ(is_compressed_key_hex(text), compressed) << text;
}

}  // namespace
}  // namespace vn
