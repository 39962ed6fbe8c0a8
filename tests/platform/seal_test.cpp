// The sealing layer: round trips, the key file's place and modes, refusal of
// foreign, damaged and keyless blobs, and a key file that is never replaced.
#include "platform/seal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "platform/durable_file.h"
#include "support/test_files.h"

namespace vn {
namespace {

// Seals short texts and opens them again while the tests change what the key depends on: the
// configuration folder, the key file's mode and its content. The fixture points XDG_CONFIG_HOME
// into a temporary folder, so the first seal of a test makes a new key there. The helpers wrap
// seal and unseal, and a blob opens only while the key it was sealed under is in place. Tests
// therefore seal first, then disturb the key or the blob, then try to open.
class UserSealTest : public ::testing::Test {
  protected:
    test::TempDir dir_;
    // Declared after dir_ because its initialiser uses the folder's path. Members are destroyed in
    // reverse order, so it also goes before the folder does.
    test::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_.path() + "/config").c_str()};

    static Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

    static std::string text_of(const SecretBytes& bytes) {
        return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }

    // Uses EXPECT because the ASSERT macros return without a value and so cannot stand in a
    // function that returns a blob.
    static Bytes sealed(std::string_view text, std::string_view description = "test") {
        Bytes plain = bytes_of(text);
        Bytes blob;
        EXPECT_TRUE(seal(plain.data(), plain.size(), description, blob));
        return blob;
    }

    // Besides returning the result, checks on each refusal that unseal left no plain text in its
    // output.
    static bool opens(const Bytes& blob, std::string* text = nullptr) {
        SecretBytes plain;
        bool ok = unseal(blob.data(), blob.size(), plain);
        if (text != nullptr)
            *text = text_of(plain);
        if (!ok) {
            EXPECT_TRUE(plain.empty());
        }
        return ok;
    }

    static mode_t mode_of(const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return st.st_mode & 0777;
    }
};

TEST_F(UserSealTest, RoundTripMakesAPrivateKeyFileOnFirstUse) {
    const std::string key_path = dir_.path() + "/config/velkonode/seal.key";
    EXPECT_EQ(seal_key_path(), key_path);
    // Asking for the path must not create the key; the first seal does that.
    EXPECT_FALSE(path_exists(key_path));

    Bytes blob = sealed("twelve secret words", "LI-EPEH6");
    ASSERT_TRUE(path_exists(key_path));
    EXPECT_EQ(mode_of(key_path), 0600u);
    EXPECT_EQ(mode_of(dir_.path() + "/config/velkonode"), 0700u);

    SecretBytes plain;
    std::string description;
    ASSERT_TRUE(unseal(blob.data(), blob.size(), plain, &description));
    EXPECT_EQ(text_of(plain), "twelve secret words");
    EXPECT_EQ(description, "LI-EPEH6");
    // The plain text appears nowhere in the blob, and each seal is fresh.
    EXPECT_EQ(std::string(blob.begin(), blob.end()).find("secret"), std::string::npos);
    // Sealing the same text and description again must give a different blob, so equal secrets
    // cannot be recognised by comparing blobs.
    EXPECT_NE(sealed("twelve secret words", "LI-EPEH6"), blob);
}

TEST_F(UserSealTest, HomeConfigIsTheDefaultAndRelativeXdgIsIgnored) {
    test::ScopedEnv home("HOME", dir_.path().c_str());
    // The cast gives the list one element type; a bare nullptr beside string literals would not
    // compile here.
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        test::ScopedEnv config("XDG_CONFIG_HOME", xdg);
        EXPECT_EQ(seal_key_path(), dir_.path() + "/.config/velkonode/seal.key");
    }
}

TEST_F(UserSealTest, ABlobSealedUnderAnotherKeyDoesNotOpen) {
    Bytes blob = sealed("secret");
    {
        test::ScopedEnv other("XDG_CONFIG_HOME", (dir_.path() + "/other").c_str());
        Bytes foreign = sealed("secret");
        EXPECT_TRUE(opens(foreign));
        EXPECT_FALSE(opens(blob));
    }
    // Back in the first folder the blob opens again, so making the second key left the first one
    // intact.
    EXPECT_TRUE(opens(blob));
}

TEST_F(UserSealTest, DamagedBlobsDoNotOpen) {
    const std::string description = "desc";
    Bytes blob = sealed("some secret text", description);
    ASSERT_TRUE(opens(blob));
    // One flipped bit anywhere: version, description length, description
    // (bound as associated data), nonce, ciphertext, tag.
    for (std::size_t at = 0; at < blob.size(); ++at) {
        Bytes damaged = blob;
        damaged[at] ^= 0x01;
        EXPECT_FALSE(opens(damaged)) << "byte " << at;
    }
    // Cuts at 0, 2 and 35 bytes and at one byte short of the whole. In the third, the 4 is the
    // length of "desc".
    for (std::size_t keep :
         {std::size_t(0), std::size_t(2), std::size_t(3 + 4 + 12 + 16), blob.size() - 1}) {
        EXPECT_FALSE(opens(Bytes(blob.begin(), blob.begin() + std::ptrdiff_t(keep))))
            << "first " << keep << " bytes";
    }
    // A blob with one byte too many is refused as well, so trailing data is not ignored.
    Bytes longer = blob;
    longer.push_back(0);
    EXPECT_FALSE(opens(longer));
}

TEST_F(UserSealTest, NothingOpensWithoutTheKeyFileAndNothingIsSealedInClear) {
    Bytes blob = sealed("secret");
    ASSERT_EQ(std::remove(seal_key_path().c_str()), 0);
    EXPECT_FALSE(opens(blob));  // unseal never makes a key
    EXPECT_FALSE(path_exists(seal_key_path()));

    Bytes empty_plain;
    // Starts non-empty so that the check below proves a refused seal clears its output.
    Bytes out{1, 2, 3};
    EXPECT_FALSE(seal(empty_plain.data(), 0, "d", out));
    EXPECT_TRUE(out.empty());
    Bytes plain = bytes_of("x");
    EXPECT_FALSE(seal(plain.data(), plain.size(), std::string(1025, 'd'), out));
}

TEST_F(UserSealTest, AnUnusableKeyFileIsRefusedAndNeverReplaced) {
    Bytes blob = sealed("secret");
    const std::string key_path = seal_key_path();
    std::string original;
    ASSERT_TRUE(read_file_text(key_path, original));

    ASSERT_EQ(::chmod(key_path.c_str(), 0644), 0);  // readable by others: not a key any more
    Bytes out;
    Bytes plain = bytes_of("more");
    EXPECT_FALSE(seal(plain.data(), plain.size(), "d", out));
    EXPECT_FALSE(opens(blob));
    // Restoring the mode is enough to open the blob again, so the refusals above did not alter the
    // key.
    ASSERT_EQ(::chmod(key_path.c_str(), 0600), 0);
    EXPECT_TRUE(opens(blob));

    ASSERT_TRUE(write_file_text(key_path, "short"));  // damaged key file
    EXPECT_FALSE(seal(plain.data(), plain.size(), "d", out));
    std::string now;
    ASSERT_TRUE(read_file_text(key_path, now));
    // The damaged content must stay as it is: a new key written over it would not open blobs
    // sealed under the old one.
    EXPECT_EQ(now, "short");
}

}  // namespace
}  // namespace vn
