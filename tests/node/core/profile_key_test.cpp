// The profile key: SAVE_HMAC_KEY first, the sealed key file made once and
// reused, files that will not open are left alone, and the profile cipher.
#include "node/core/profile_key.h"

#include <gtest/gtest.h>

#include <thread>

#include "node/core/data_dir.h"
#include "node/core/hash_hex.h"
#include "platform/durable_file.h"
#include "support/test_files.h"

namespace vn {
namespace {

const char kNoKeyFile[] =
    "Could not load or create userinfo/profile_hmac.key. Set SAVE_HMAC_KEY to 64 hex characters.";
const char kBadVariable[] = "SAVE_HMAC_KEY is set but is not 64 hex characters.";

class ProfileKeyTest : public ::testing::Test {
  protected:
    test::TempDir dir_;
    test::ScopedEnv data_{"LOCALAPPDATA", dir_.path().c_str()};
    test::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_.path() + "/config").c_str()};
    test::ScopedEnv variable_{"SAVE_HMAC_KEY", nullptr};

    void SetUp() override { testing::reset_profile_key_for_tests(); }
    void TearDown() override { testing::reset_profile_key_for_tests(); }

    static std::string key_file() { return userinfo_path("profile_hmac.key"); }

    static std::string key_hex() {
        const ProfileKey& k = profile_hmac_key();
        return bytes_to_hex(k.key.bytes());
    }

    // A new run of the program: the key is made again from its sources.
    static std::string fresh_key_hex() {
        testing::reset_profile_key_for_tests();
        return key_hex();
    }
};

TEST_F(ProfileKeyTest, VariableWinsAndTheFileIsNotConsulted) {
    const std::string hex(64, 'a');
    struct Case {
        std::string value;
        std::string key;  // empty: no key
        std::string error;
    } cases[] = {
        {hex, hex, ""},
        {"0x" + std::string(64, 'B'), std::string(64, 'b'), ""},
        {hex.substr(1), "", kBadVariable},
        {hex + "a", "", kBadVariable},
        {std::string(63, 'a') + "g", "", kBadVariable},
        {"yes", "", kBadVariable},
    };
    ASSERT_FALSE(fresh_key_hex().empty());  // a key file now exists
    for (const Case& c : cases) {
        test::ScopedEnv variable("SAVE_HMAC_KEY", c.value.c_str());
        EXPECT_EQ(fresh_key_hex(), c.key) << c.value;
        EXPECT_EQ(profile_hmac_key().error, c.error) << c.value;
        EXPECT_TRUE(profile_hmac_key().loaded);
    }
    // With the variable set, no key file is read or made.
    ASSERT_EQ(std::remove(key_file().c_str()), 0);
    test::ScopedEnv variable("SAVE_HMAC_KEY", hex.c_str());
    EXPECT_EQ(fresh_key_hex(), hex);
    EXPECT_FALSE(path_exists(key_file()));
}

TEST_F(ProfileKeyTest, KeyFileIsMadeOnceSealedAndReused) {
    test::ScopedEnv empty_variable("SAVE_HMAC_KEY", "");  // empty counts as unset
    EXPECT_FALSE(path_exists(key_file()));
    const std::string first = key_hex();
    ASSERT_EQ(first.size(), 64u);
    EXPECT_TRUE(profile_hmac_key().error.empty());
    std::string sealed;
    ASSERT_TRUE(read_file_text(key_file(), sealed));
    EXPECT_EQ(
        sealed.find(std::string(reinterpret_cast<const char*>(profile_hmac_key().key.data()), 32)),
        std::string::npos);
    EXPECT_EQ(fresh_key_hex(), first);  // the next run reads the same key
}

TEST_F(ProfileKeyTest, AKeyFileThatWillNotOpenIsNeverReplaced) {
    make_private_dirs(userinfo_dir());
    ASSERT_TRUE(write_file_text(key_file(), ""));
    EXPECT_EQ(fresh_key_hex(), "");
    EXPECT_EQ(profile_hmac_key().error, kNoKeyFile);
    EXPECT_EQ(profile_aes_key(), nullptr);
    EXPECT_EQ(profile_encrypt("x"), "");

    ASSERT_EQ(std::remove(key_file().c_str()), 0);

    // There but not readable at all (a folder in its place): no key, and
    // nothing is made there.
    ASSERT_TRUE(make_private_dirs(key_file()));
    EXPECT_EQ(fresh_key_hex(), "");
    EXPECT_EQ(profile_hmac_key().error, kNoKeyFile);
    EXPECT_TRUE(make_private_dirs(key_file())) << "the folder is still there";
    ASSERT_EQ(std::remove(key_file().c_str()), 0);

    ASSERT_FALSE(fresh_key_hex().empty());  // made under this user's seal key
    std::string sealed;
    ASSERT_TRUE(read_file_text(key_file(), sealed));
    {
        // Another user's seal key: the file stays, nothing is loaded.
        test::ScopedEnv other("XDG_CONFIG_HOME", (dir_.path() + "/other").c_str());
        EXPECT_EQ(fresh_key_hex(), "");
        EXPECT_EQ(profile_hmac_key().error, kNoKeyFile);
    }
    std::string after;
    ASSERT_TRUE(read_file_text(key_file(), after));
    EXPECT_EQ(after, sealed);
}

TEST_F(ProfileKeyTest, OverlappingFirstCallsSeeOneKey) {
    std::string seen[4];
    std::vector<std::thread> threads;
    for (std::string& s : seen)
        threads.emplace_back([&s] { s = key_hex(); });
    for (std::thread& t : threads)
        t.join();
    for (const std::string& s : seen)
        EXPECT_EQ(s, seen[0]);
    EXPECT_EQ(fresh_key_hex(), seen[0]);
}

// A text an earlier run wrote (made with the openssl tool: the key 0x77 x 32,
// its AES key the SHA-256 of those bytes and the 14-character profile label,
// the IV 00..0f) still opens: a changed derivation would leave every saved
// profile and oracle cache unreadable after an update.
TEST_F(ProfileKeyTest, ATextWrittenByAnEarlierRunStillOpens) {
    test::ScopedEnv variable("SAVE_HMAC_KEY", std::string(64, '7').c_str());
    EXPECT_EQ(profile_decrypt("000102030405060708090a0b0c0d0e0f"
                              "3e42ee484caa50fdf958cd17df187d9fd4de957ee291247a5fb007627c5f26e8"),
              "{\"handle\":\"bob\"}");
}

TEST_F(ProfileKeyTest, CipherRoundTripsAndRefusesDamage) {
    test::ScopedEnv variable("SAVE_HMAC_KEY", std::string(64, '7').c_str());
    for (std::string plain : {std::string("p"), std::string(15, 'x'), std::string(16, 'y'),
                              std::string("{\"handle\":\"bob\",\"avatar\":\"\xc3\xa9\"}")}) {
        std::string cipher = profile_encrypt(plain);
        ASSERT_FALSE(cipher.empty());
        // hex IV, then whole blocks of hex ciphertext
        EXPECT_EQ(cipher.size() % 32, 0u);
        EXPECT_GE(cipher.size(), 64u);
        EXPECT_EQ(profile_decrypt(cipher), plain);
        EXPECT_NE(profile_encrypt(plain), cipher);  // a fresh IV each time
    }
    EXPECT_EQ(profile_encrypt(""), "");
    std::string cipher = profile_encrypt("some profile text");
    // A changed last byte gives a random last plaintext block, which still
    // ends in valid padding about one time in 128. Changing the block before
    // it instead turns the padding's last byte (15 for this 17-byte text) into
    // 0, which no padding ends in, whatever the random IV.
    Bytes damaged;
    ASSERT_TRUE(hex_to_bytes(cipher, damaged));
    ASSERT_EQ(damaged.size(), 48u);  // IV and two blocks
    damaged[31] ^= 0x0f;
    const std::string padding_zeroed = bytes_to_hex(damaged);
    struct Case {
        std::string text;
        const char* why;
    } cases[] = {
        {"", "empty"},
        {cipher.substr(0, 32), "an IV without ciphertext"},
        {cipher.substr(0, cipher.size() - 2), "not whole blocks"},
        {cipher.substr(0, cipher.size() - 1), "odd hex"},
        {padding_zeroed, "padding made to end in 0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(profile_decrypt(c.text), "") << c.why;

    // Another key cannot read it.
    test::ScopedEnv other("SAVE_HMAC_KEY", std::string(64, '8').c_str());
    testing::reset_profile_key_for_tests();
    EXPECT_NE(profile_decrypt(cipher), "some profile text");
}

}  // namespace
}  // namespace vn
