// The direct-message envelope between two key pairs: the recipient opens
// "wrap_to", the sender "wrap_me", a third user neither; and the reader's
// answers for records that are no envelope or cannot be opened.
#include "node/messaging/dm_envelope.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "node/core/settings.h"
#include "node/messaging/bie1.h"
#include "node/messaging/peer_keys.h"
#include "node/messaging/pki_lookup.h"
#include "node/messaging/signing_preimage.h"
#include "node/wallet/identity_signing.h"
#include "node/wallet/keys.h"
#include "support/test_files.h"

namespace vn {
namespace {

using nlohmann::json;

// Packs messages from alice to bob and opens them at three levels: the message key alone, a record
// with a given private key, and unpack_dm, which has to find the own key itself. Several tests
// copy a good record and change single fields to reach one failure each. A failed open must leave
// the parts empty, and a failed pack must leave the record unchanged. unpack_dm can also remember
// a sender's key in a process-wide store, so the tests that call it reset that store first.
struct KeyPair {
    std::string priv;
    std::string pub;
};

// Key pairs of the BIE1 vectors (public keys computed by @bsv/sdk).
const KeyPair& alice() {
    static const KeyPair k{"77e06abc52bf065cb5164c5deca839d0276911991a2730be4d8d0a0307de7ceb",
                           "0339e504d6492b082da96e11e8f039796b06cd4855c101e2492a6f10f3e056a9e7"};
    return k;
}
const KeyPair& bob() {
    static const KeyPair k{"2b57c7c5e408ce927eef5e2efb49cfdadde77961d342daa72284bb3d6590862d",
                           "03861723172e8f50bf4e3b2b70582619a7260b79f040bcb2460ffd1d9053f534c9"};
    return k;
}
// A third user: only the private key matters.
const KeyPair& carol() {
    static const KeyPair k{std::string(64, '3'), ""};
    return k;
}

json envelope(const DmParts& parts) {
    json record = {{"type", "whisper"}, {"handle", "alice"}, {"to_handle", "bob"}};
    std::string error;
    // EXPECT instead of ASSERT, as the ASSERT macros return without a value and this function has
    // to return one.
    EXPECT_TRUE(pack_dm_for_keys(parts, alice().pub, bob().pub, record, error)) << error;
    return record;
}

TEST(DmEnvelope, RecipientAndSenderOpenItAThirdUserCannot) {
    DmParts parts;
    parts[0] = "hello ";
    parts[1] = "wörld";
    parts[2] = "";
    parts[3] = "never written";  // parts after an empty one are not sent
    const json record = envelope(parts);
    EXPECT_EQ(record["enc_v"], 2);
    EXPECT_EQ(record["enc_pub"], alice().pub);
    EXPECT_TRUE(record.contains("pmessage1") && record.contains("pmessage2"));
    EXPECT_FALSE(record.contains("pmessage3") || record.contains("pmessage4"));
    EXPECT_NE(record["wrap_to"], record["wrap_me"]);

    DmParts expected;
    expected[0] = "hello ";
    expected[1] = "wörld";
    for (const KeyPair* reader : {&bob(), &alice()}) {
        DmParts opened;
        ASSERT_TRUE(open_dm_with_key(record, reader->priv, opened));
        EXPECT_EQ(opened, expected);
    }
    DmParts opened;
    // Filled beforehand to show that a failed open clears old text rather than leaving it.
    opened[0] = "stale";
    EXPECT_FALSE(open_dm_with_key(record, carol().priv, opened));
    EXPECT_EQ(opened, DmParts{});

    SecretArray<32> to_key, me_key;
    EXPECT_TRUE(unwrap_dm_key(record, bob().priv, "wrap_to", to_key));
    EXPECT_FALSE(unwrap_dm_key(record, alice().priv, "wrap_to", me_key));
    EXPECT_TRUE(unwrap_dm_key(record, alice().priv, "wrap_me", me_key));
    // Both wraps carry the same 32-byte message key, so the parts are encrypted once and not once
    // per reader.
    EXPECT_EQ(std::vector<std::uint8_t>(to_key.data(), to_key.data() + 32),
              std::vector<std::uint8_t>(me_key.data(), me_key.data() + 32));
}

TEST(DmEnvelope, EightPartsAndTheSinglePmessageForm) {
    DmParts parts;
    for (int i = 0; i < 8; ++i)
        parts[i] = "part " + std::to_string(i + 1);
    json record = envelope(parts);
    DmParts opened;
    ASSERT_TRUE(open_dm_with_key(record, bob().priv, opened));
    EXPECT_EQ(opened, parts);

    // A reader also takes "pmessage" when the first part is missing.
    DmParts one;
    one[0] = "single";
    json single = envelope(one);
    // The encrypted text moves unchanged to the other field name. `opened` still holds the eight
    // parts from above, so finding "single" in it shows that the first part was rewritten.
    single["pmessage"] = single["pmessage1"];
    single.erase("pmessage1");
    ASSERT_TRUE(open_dm_with_key(single, bob().priv, opened));
    EXPECT_EQ(opened[0], "single");
}

TEST(DmEnvelope, DamageAndWrongKeysFailCleanly) {
    DmParts parts;
    parts[0] = "first";
    parts[1] = "second";
    const json good = envelope(parts);
    struct Case {
        std::string name;
        std::function<void(json&)> damage;
    };
    const Case cases[] = {
        {"part is an IV alone", [](json& r) { r["pmessage2"] = std::string(32, 'a'); }},
        {"part not hex", [](json& r) { r["pmessage1"] = "zz"; }},
        {"wraps missing",
         [](json& r) {
             r.erase("wrap_to");
             r.erase("wrap_me");
         }},
        {"wrap is no string",
         [](json& r) {
             r["wrap_to"] = 5;
             r.erase("wrap_me");
         }},
        {"wrap of 31 bytes",
         [](json& r) {
             std::string blob;
             // The blob itself decrypts with bob's key; only the length of its content is wrong,
             // 31 bytes where the message key has 32.
             EXPECT_TRUE(bie1_encrypt(Bytes(31, 7), bob().pub, blob));
             r["wrap_to"] = blob;
             r.erase("wrap_me");
         }},
        {"wrap of the message key and one byte more",
         [](json& r) {
             SecretArray<32> key;
             ASSERT_TRUE(unwrap_dm_key(r, bob().priv, "wrap_to", key));
             // The true key followed by a zero byte, 33 bytes in all. A reader that just took the
             // first 32 would open the message, so the length has to match exactly.
             Bytes longer(key.data(), key.data() + key.size());
             longer.push_back(0);
             std::string blob;
             EXPECT_TRUE(bie1_encrypt(longer, bob().pub, blob));
             r["wrap_to"] = blob;
             r.erase("wrap_me");
         }},
    };
    for (const Case& c : cases) {
        json record = good;
        c.damage(record);
        DmParts opened;
        EXPECT_FALSE(open_dm_with_key(record, bob().priv, opened)) << c.name;
        EXPECT_EQ(opened, DmParts{}) << c.name;
    }

    json record = {{"keep", true}};
    std::string error;
    // An x coordinate of 64 f digits is above the secp256k1 field prime, so this is no public key.
    // Alice's key is good, yet no field may be added to the record for her alone.
    EXPECT_FALSE(pack_dm_for_keys(parts, alice().pub, "02" + std::string(64, 'f'), record, error));
    EXPECT_EQ(error, "failed to wrap direct-message key");
    EXPECT_EQ(record, (json{{"keep", true}}));
}

TEST(DmEnvelope, ReaderTellsUnopenableEnvelopesFromOtherRecords) {
    testing::reset_peer_keys_for_tests();
    DmParts parts;
    parts[0] = "hi";
    const json good = envelope(parts);
    json no_wrap = good;
    no_wrap.erase("wrap_to");
    json old_form = good;
    old_form["enc_v"] = 1;
    // `flag` is true for an envelope that the reader recognizes but cannot open, and false for a
    // record that it does not take as an envelope.
    struct Case {
        std::string name;
        json record;
        std::string own_handle;
        bool flag;
    };
    const Case cases[] = {
        {"no text at all", {{"enc_v", 2}, {"wrap_to", "x"}}, "bob", false},
        {"no own handle", good, "", true},
        {"no wrap_to", no_wrap, "bob", false},
        {"enc_v below 2", old_form, "bob", false},
        {"no wallet for the own key", good, "bob", true},
    };
    for (const Case& c : cases) {
        DmParts opened;
        // Starts as the opposite of the expected value, so the check passes only if unpack_dm
        // writes the flag, whether true or false.
        bool failed = !c.flag;
        EXPECT_FALSE(unpack_dm(c.record, c.own_handle, opened, &failed)) << c.name;
        EXPECT_EQ(failed, c.flag) << c.name;
        EXPECT_EQ(opened, DmParts{}) << c.name;
    }
    DmParts opened;
    EXPECT_FALSE(unpack_dm(good, "bob", opened));  // the flag may be left out
}

TEST(DmEnvelope, WritingNeedsTheOwnKey) {
    json record = json::object();
    std::string error;
    // No wallet is connected here, so the own key is missing and packing ends without touching the
    // record.
    EXPECT_FALSE(pack_dm_text("hello", "alice", "bob", record, error));
    EXPECT_EQ(error, "Connect Trel");
    EXPECT_EQ(record, json::object());
}

// The reader remembers the sender's published key from an envelope it cannot
// open (no own handle, or no wallet for the own key), so that a reply can be
// encrypted for the sender.
// A data folder of its own, and a key service that is never reached: the
// sender's identity key comes from the lookup cache.
class DmReaderKeys : public ::testing::Test {
  protected:
    DmReaderKeys() : env_("LOCALAPPDATA", dir_.path().c_str()) {
        std::string error;
        EXPECT_TRUE(apply_settings_json(
            R"({"operator": {"origin": "http://127.0.0.1:1/operator",
                             "paymail_domain": "fakenet.test"}})",
            error))
            << error;
        testing::clear_pki_cache_for_tests();
        testing::reset_peer_keys_for_tests();
    }
    // Runs before the members are destroyed, so the data folder and the variable still exist
    // during the resets. Without them alice's key and these settings would reach later tests in
    // the same process.
    ~DmReaderKeys() override {
        testing::reset_peer_keys_for_tests();
        testing::clear_pki_cache_for_tests();
        testing::reset_settings_for_tests();
    }

    test::TempDir dir_;
    test::ScopedEnv env_;
};

TEST_F(DmReaderKeys, TheSendersKeyIsRememberedEvenWhenTheEnvelopeDoesNotOpen) {
    // The identity key signs the record and differs from the encryption key in enc_pub, so the
    // last check can tell which of the two was remembered.
    const std::string identity(64, '5');
    std::string identity_pub;
    ASSERT_TRUE(pubkey_from_priv(identity, identity_pub));
    testing::put_pki_cache_for_tests("alice", identity_pub);
    DmParts parts;
    parts[0] = "hi";
    json record = envelope(parts);
    record.update({{"protocol", "ZPT-Parlo"},
                   {"actor", "alice"},
                   {"ts", 1700000000},
                   {"pubkey", identity_pub}});
    // The preimage is built from the record, so the other fields have to be in place by now; sig
    // itself is added afterwards.
    std::string sig;
    ASSERT_TRUE(sign_message_plain(identity, build_signing_preimage(record), sig));
    record["sig"] = sig;
    for (const char* own : {"", "bob"}) {
        // Nothing of the key is left from the round before.
        testing::reset_peer_keys_for_tests();
        // Resetting the store in memory is not enough, as the key is also kept in a file. If that
        // stayed, the second round could pass on the key from the first.
        std::filesystem::remove(encpub_file_path("alice"));
        DmParts opened;
        bool failed = false;
        EXPECT_FALSE(unpack_dm(record, own, opened, &failed)) << own;
        EXPECT_TRUE(failed) << own;
        EXPECT_EQ(enc_pub_lookup("alice"), alice().pub) << own;
    }
}

}  // namespace
}  // namespace vn
