// The peer-key map and its files: handle spellings, the ordering rules of a
// store, files written by another process, names that may not become files,
// and the own key without a wallet.
#include "node/messaging/peer_keys.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>

#include "node/core/data_dir.h"
#include "node/messaging/pki_lookup.h"
#include "node/messaging/signing_preimage.h"
#include "node/wallet/identity_signing.h"
#include "node/wallet/keys.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_state.h"
#include "node/walletcmd/wallet_registry.h"
#include "platform/durable_file.h"
#include "support/identity_signer.h"
#include "support/test_files.h"

namespace vn {
namespace {

const std::string kKeyA = "02" + std::string(64, 'a');
const std::string kKeyB = "03" + std::string(64, 'b');
const std::string kKeyC = "02" + std::string(64, 'c');

class PeerKeysTest : public ::testing::Test {
  protected:
    PeerKeysTest() : env_("LOCALAPPDATA", dir_.path().c_str()) {
        testing::reset_peer_keys_for_tests();
    }
    ~PeerKeysTest() override { testing::reset_peer_keys_for_tests(); }

    static std::string file_text(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void write_file(const std::string& path, const std::string& text) {
        make_private_dirs(userinfo_dir());
        std::ofstream(path) << text;
    }
    std::size_t userinfo_files() const {
        std::error_code ec;
        std::size_t n = 0;
        for (auto it = std::filesystem::directory_iterator(userinfo_dir(), ec);
             !ec && it != std::filesystem::directory_iterator(); ++it) {
            ++n;
        }
        return n;
    }

    test::TempDir dir_;
    test::ScopedEnv env_;
};

TEST_F(PeerKeysTest, HandleSpellingsShareOneKeyAndOneFile) {
    const std::string path = encpub_file_path("alice");
    EXPECT_EQ(path, userinfo_path("encpub-alice.txt"));
    for (const char* spelling : {"@Alice", "  alice \t", "$ALICE"}) {
        EXPECT_EQ(encpub_file_path(spelling), path) << spelling;
    }
    enc_pub_store("@Alice", kKeyA, 100);
    EXPECT_EQ(file_text(path), kKeyA + "\n100\n");
    EXPECT_EQ(enc_pub_lookup("$ALICE"), kKeyA);
    EXPECT_EQ(enc_pub_lookup(" alice "), kKeyA);
    EXPECT_EQ(strip_handle_prefix("  @@bob "), "@bob");
    EXPECT_EQ(strip_handle_prefix("$ Bob"), " Bob");
}

TEST_F(PeerKeysTest, StoreOrderingRules) {
    struct Step {
        std::string pub;
        std::int64_t ts;
        std::string expected_pub;
        std::int64_t expected_ts;
    };
    const Step steps[] = {
        {kKeyA, 100, kKeyA, 100},
        {kKeyB, 50, kKeyA, 100},   // an older publication never replaces a newer one
        {kKeyB, 100, kKeyB, 100},  // the same time with another key replaces it
        {kKeyC, -5, kKeyC, -5},    // a negative time is not ordered: it replaces
        {kKeyA, 0, kKeyA, 0},
    };
    const std::string path = encpub_file_path("carol");
    for (const Step& s : steps) {
        enc_pub_store("carol", s.pub, s.ts);
        EXPECT_EQ(enc_pub_lookup("carol"), s.expected_pub) << s.ts;
        EXPECT_EQ(file_text(path), s.expected_pub + "\n" + std::to_string(s.expected_ts) + "\n");
    }
    // The same key and time again changes nothing, so nothing is written.
    std::filesystem::remove(path);
    enc_pub_store("carol", kKeyA, 0);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(PeerKeysTest, OnlyThirtyThreeByteKeysAreAcceptedAndStoredInLowerCase) {
    std::string upper = kKeyB;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    enc_pub_store("dave", upper, 1);
    EXPECT_EQ(enc_pub_lookup("dave"), kKeyB);

    const std::string refused[] = {"04" + std::string(128, '1'), kKeyA.substr(0, 64), "xyz", ""};
    for (const std::string& pub : refused) {
        enc_pub_store("erin", pub, 1);
        EXPECT_EQ(enc_pub_lookup("erin"), "") << pub;
    }
    enc_pub_store("", kKeyA, 1);
    enc_pub_store(" @ ", kKeyA, 1);
    EXPECT_EQ(enc_pub_lookup(""), "");
    EXPECT_EQ(userinfo_files(), 1u);  // dave's only
    std::string normal;
    EXPECT_TRUE(enc_pub_hex_normal("0x" + upper, normal));
    EXPECT_EQ(normal, kKeyB);
}

TEST_F(PeerKeysTest, HandlesThatCannotNameAFileLiveInMemoryOnly) {
    const std::vector<std::string> handles = {"ev/il", "ev\\il", "../x", "a b",
                                              std::string(201, 'h')};
    for (const std::string& handle : handles) {
        EXPECT_EQ(encpub_file_path(handle), "") << handle;
        enc_pub_store(handle, kKeyA, 7);
        EXPECT_EQ(enc_pub_lookup(handle), kKeyA) << handle;
    }
    EXPECT_EQ(userinfo_files(), 0u);
    EXPECT_NE(encpub_file_path("a.b_c-d@e"), "");
    EXPECT_EQ(encpub_file_path(".."), userinfo_path("encpub-...txt"));
}

TEST_F(PeerKeysTest, FilesWrittenElsewhereAreRead) {
    struct Case {
        std::string name;
        std::string file;      // content of the handle's file
        bool memory;           // memory holds kKeyA at ts 200 first
        std::string expected;  // the lookup's answer
        EncPubEntry read;      // what encpub_file_read gives
    };
    const Case cases[] = {
        {"newer file wins", kKeyB + "\n300\n", true, kKeyB, {kKeyB, 300}},
        {"equal time: file wins", kKeyB + "\n200\n", true, kKeyB, {kKeyB, 200}},
        {"older file loses", kKeyB + "\n199\n", true, kKeyA, {kKeyB, 199}},
        {"no second line reads as 0", kKeyB, true, kKeyA, {kKeyB, 0}},
        {"no second line, empty memory", kKeyB + "\n", false, kKeyB, {kKeyB, 0}},
        {"blanks and trailing text", kKeyB + "\r\n  42abc\n", false, kKeyB, {kKeyB, 42}},
        {"not a number", kKeyB + "\nx\n", false, kKeyB, {kKeyB, 0}},
        {"out of range", kKeyB + "\n99999999999999999999\n", false, kKeyB, {kKeyB, 0}},
        {"bad key: no file", "zz\n300\n", true, kKeyA, {"", 0}},
        {"65-byte key: no file", "04" + std::string(128, '1') + "\n300\n", false, "", {"", 0}},
    };
    for (const Case& c : cases) {
        testing::reset_peer_keys_for_tests();
        if (c.memory)
            enc_pub_store("frank", kKeyA, 200);
        write_file(encpub_file_path("frank"), c.file);
        EncPubEntry read = encpub_file_read("frank");
        EXPECT_EQ(read.pub, c.read.pub) << c.name;
        EXPECT_EQ(read.ts, c.read.ts) << c.name;
        EXPECT_EQ(enc_pub_lookup("Frank"), c.expected) << c.name;
    }
    // Memory took the newer file's key: a later store older than it is refused.
    testing::reset_peer_keys_for_tests();
    write_file(encpub_file_path("gina"), kKeyB + "\n300\n");
    EXPECT_EQ(enc_pub_lookup("gina"), kKeyB);
    std::filesystem::remove(encpub_file_path("gina"));
    enc_pub_store("gina", kKeyA, 250);
    EXPECT_EQ(enc_pub_lookup("gina"), kKeyB);
}

TEST_F(PeerKeysTest, OwnKeyNeedsAConnectedWallet) {
    std::string pub = "x", error;
    SecretString priv;
    priv.assign("x");
    EXPECT_FALSE(own_enc_key(pub, priv, error));
    EXPECT_EQ(error, "Connect Trel");
    EXPECT_TRUE(pub.empty());
    EXPECT_TRUE(priv.empty());
}

// The own key pair with a wallet connected from a file of its own.
class OwnKeyTest : public PeerKeysTest {
  protected:
    ~OwnKeyTest() override {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        wipe_wallet_secrets();
        trel_wallet().wallet_id.clear();
    }

    // Connects the wallet `id` holding the words and the alias.
    static void connect_wallet(const std::string& id, const std::string& words,
                               const std::string& alias) {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        wipe_wallet_secrets();
        trel_wallet().wallet_id = id;
        const std::string path = wallet_file_path(id);
        ASSERT_TRUE(make_private_dirs(path.substr(0, path.rfind('/'))));
        ASSERT_TRUE(write_file_text(
            path, nlohmann::json{{"version", 2}, {"mnemonic", words}, {"paymail", alias}}.dump()));
    }

    test::ScopedEnv config_env_{"XDG_CONFIG_HOME", (dir_.path() + "/config").c_str()};
};

// The own key pair follows the connected wallet and alias: after a switch the
// new handle's pair is derived and published for it, never the old one reused.
TEST_F(OwnKeyTest, ASwitchOfWalletOrAliasGivesThatHandlesOwnKey) {
    const std::string abandon =
        test::read_test_json("wallet/hd_paths_abandon.json")["words"].get<std::string>();
    const std::string legal =
        "legal winner thank year wave sausage worth useful legal winner thank yellow";
    struct Step {
        std::string wallet, words, alias;
    };
    const Step steps[] = {{"w1", abandon, "bob"}, {"w2", legal, "carol"}, {"w1", abandon, "dave"}};
    std::map<std::string, std::string> pub_of_words;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.alias);
        connect_wallet(s.wallet, s.words, s.alias);
        std::string pub, error;
        SecretString priv;
        ASSERT_TRUE(own_enc_key(pub, priv, error)) << error;
        EXPECT_EQ(pub.size(), 66u);
        EXPECT_EQ(enc_pub_lookup(s.alias), pub);
        if (!pub_of_words.emplace(s.words, pub).second) {
            EXPECT_EQ(pub_of_words[s.words], pub);
        }
    }
    EXPECT_NE(pub_of_words[abandon], pub_of_words[legal]);
}

// Identity keys of a user and of someone who would like to read her mail.
const std::string kAliceIdentityKey(64, 'd');
const std::string kMalloryIdentityKey(64, 'e');

// A record signed as the signer of outgoing records signs it.
nlohmann::json signed_record(nlohmann::json record, const std::string& identity_priv) {
    record["pubkey"] = test::pubkey_of(identity_priv);
    std::string sig;
    EXPECT_TRUE(sign_message_plain(identity_priv, build_signing_preimage(record), sig));
    record["sig"] = sig;
    return record;
}

nlohmann::json whisper(const std::string& enc_pub, std::int64_t ts) {
    return {{"protocol", "ZPT-Parlo"}, {"type", "whisper"}, {"handle", "alice"}, {"actor", "alice"},
            {"to_handle", "bob"},      {"ts", ts},          {"enc_pub", enc_pub}};
}

class CaptureTest : public PeerKeysTest {
  protected:
    CaptureTest() {
        ::vn::testing::clear_pki_cache_for_tests();
        // The PKI vouches for Alice's identity key; no request is made.
        ::vn::testing::put_pki_cache_for_tests("alice", test::pubkey_of(kAliceIdentityKey));
    }
    ~CaptureTest() override { ::vn::testing::clear_pki_cache_for_tests(); }
};

TEST_F(CaptureTest, KeysAreTakenOnlyFromRecordsTheirAuthorSigned) {
    nlohmann::json tampered = signed_record(whisper(kKeyA, 100), kAliceIdentityKey);
    tampered["enc_pub"] = kKeyB;
    nlohmann::json message = whisper(kKeyA, 100);
    message["type"] = "message";
    message["channel"] = "general";
    message["pmessage1"] = "hello";
    nlohmann::json no_author = signed_record(whisper(kKeyA, 100), kAliceIdentityKey);
    no_author.erase("actor");
    no_author.erase("handle");

    struct Case {
        std::string name;
        nlohmann::json record;
    };
    const Case refused[] = {
        // Signed, but by another key than the PKI publishes for alice.
        {"forged in alice's name", signed_record(whisper(kKeyB, 100), kMalloryIdentityKey)},
        {"key changed after signing", tampered},
        // A channel message signs a digest of its text, not its "enc_pub".
        {"signature does not cover the key", signed_record(message, kAliceIdentityKey)},
        {"no signature", whisper(kKeyA, 100)},
        {"no author", no_author},
    };
    for (const Case& c : refused) {
        enc_pub_capture(c.record);
        EXPECT_EQ(enc_pub_lookup("alice"), "") << c.name;
    }
    EXPECT_EQ(userinfo_files(), 0u);

    enc_pub_capture(signed_record(whisper(kKeyA, 100), kAliceIdentityKey));
    EXPECT_EQ(enc_pub_lookup("alice"), kKeyA);
    // A later forgery does not replace the genuine key either.
    enc_pub_capture(signed_record(whisper(kKeyB, 200), kMalloryIdentityKey));
    EXPECT_EQ(enc_pub_lookup("alice"), kKeyA);
}

TEST_F(CaptureTest, AFarFutureTimeIsCappedAtTheTransactionTime) {
    enc_pub_capture(signed_record(whisper(kKeyA, 4102444800), kAliceIdentityKey), 1700000000);
    EXPECT_EQ(encpub_file_read("alice").ts, 1700000600);
    // So the user's next genuine key, published a day later, still replaces it.
    enc_pub_capture(signed_record(whisper(kKeyB, 1700086400), kAliceIdentityKey), 1700086400);
    EXPECT_EQ(enc_pub_lookup("alice"), kKeyB);
    EXPECT_EQ(encpub_file_read("alice").ts, 1700086400);
}

// An index answer may give a transaction time at the top of the 64-bit
// range: the cap on a record's time ends there instead of wrapping to a time
// before every stored key's, which would let an older key replace a newer one.
TEST_F(CaptureTest, ATransactionTimeAtTheTopOfTheRangeKeepsTheNewerKey) {
    enc_pub_capture(signed_record(whisper(kKeyB, 1700086400), kAliceIdentityKey), 1700086400);
    enc_pub_capture(signed_record(whisper(kKeyA, 1700000000), kAliceIdentityKey),
                    std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(enc_pub_lookup("alice"), kKeyB);
    EXPECT_EQ(encpub_file_read("alice").ts, 1700086400);
}

// A record may speak for one handle and be signed by another user: its key is
// that signer's, so it is stored for the actor and never for the handle.
TEST_F(CaptureTest, AKeyIsStoredForTheActorThatSignedIt) {
    ::vn::testing::put_pki_cache_for_tests("mallory", test::pubkey_of(kMalloryIdentityKey));
    nlohmann::json join = whisper(kKeyB, 100);
    join["type"] = "channel_join";
    join["channel"] = "general";
    join["actor"] = "mallory";
    enc_pub_capture(signed_record(join, kMalloryIdentityKey));
    EXPECT_EQ(enc_pub_lookup("alice"), "");
    EXPECT_EQ(enc_pub_lookup("mallory"), kKeyB);
}

// Without a transaction time the cap is the clock's time plus ten minutes:
// a record's own time up to there is kept as it is.
TEST_F(CaptureTest, WithoutATransactionTimeTheClockCapsTheTime) {
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    enc_pub_capture(signed_record(whisper(kKeyA, 1700000000), kAliceIdentityKey));
    EXPECT_EQ(encpub_file_read("alice").ts, 1700000000);
    enc_pub_capture(signed_record(whisper(kKeyB, now + 86400), kAliceIdentityKey));
    const std::int64_t capped = encpub_file_read("alice").ts;
    EXPECT_GE(capped, now + 600);
    EXPECT_LE(capped, static_cast<std::int64_t>(std::time(nullptr)) + 600);
    EXPECT_EQ(enc_pub_lookup("alice"), kKeyB);
}

}  // namespace
}  // namespace vn
