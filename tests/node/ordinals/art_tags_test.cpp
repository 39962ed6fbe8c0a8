// Art-tag decryption against tags sealed by an independent AES-256-GCM (Node's
// crypto), tampering, and the tags file.
#include "node/ordinals/art_tags.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "node/core/json_parse.h"
#include "node/core/settings.h"
#include "support/test_files.h"

namespace vn {
namespace {

// The label is asserted before the loop so that a mismatch with the setting stops the test at its
// cause, instead of showing up as a failed decryption in case after case.
TEST(ArtTagDecrypt, KnownAnswers) {
    const nlohmann::json vectors = test::read_test_json("ordinals/art_tag_vectors.json");
    ASSERT_EQ(settings().art_tag_label, vectors["label"].get<std::string>());
    for (const nlohmann::json& c : vectors["cases"]) {
        SCOPED_TRACE(c["name"].get<std::string>());
        EXPECT_EQ(art_tag_decrypt(c["hex"].get<std::string>()), c["plain"].get<std::string>());
    }
}

TEST(ArtTagDecrypt, AnyChangedByteFails) {
    const nlohmann::json vectors = test::read_test_json("ordinals/art_tag_vectors.json");
    const std::string good = vectors["cases"][0]["hex"].get<std::string>();
    // The untouched text must open first. Otherwise a decrypt that returned an empty string for
    // everything would pass all the checks below.
    ASSERT_EQ(art_tag_decrypt(good), "Artwork");
    // One byte in each region: IV, authentication tag, ciphertext.
    for (std::size_t digit : {0u, 22u, 24u, 50u, 56u, 68u}) {
        std::string bad = good;
        // The replacement is a different digit yet still valid hex, so the refusal comes from
        // authentication and not from hex parsing. Two digits make a byte: digits 0 to 23 are the
        // 12-byte IV, 24 to 55 the 16-byte tag, and 56 to 69 the seven bytes of ciphertext.
        bad[digit] = bad[digit] == '0' ? '1' : '0';
        EXPECT_EQ(art_tag_decrypt(bad), "") << "digit " << digit;
    }
    // Malformed lengths and digits: 54 digits are 27 bytes, one short of IV plus tag; 69 digits
    // end in half a byte; the "zz" case keeps the full 70 digits but is not hex.
    EXPECT_EQ(art_tag_decrypt(good.substr(0, 54)), "");
    EXPECT_EQ(art_tag_decrypt(good.substr(0, 69)), "");
    EXPECT_EQ(art_tag_decrypt(good.substr(0, 68) + "zz"), "");
    EXPECT_EQ(art_tag_decrypt(""), "");
}

TEST(ArtTagDecrypt, UpperCaseHexOpens) {
    const nlohmann::json vectors = test::read_test_json("ordinals/art_tag_vectors.json");
    std::string hex = vectors["cases"][1]["hex"].get<std::string>();
    // The cast to unsigned char is needed because std::toupper is undefined for negative char
    // values.
    for (char& c : hex)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(art_tag_decrypt(hex), "Certificate");
}

TEST(ArtTagDecrypt, LabelIsASetting) {
    const nlohmann::json vectors = test::read_test_json("ordinals/art_tag_vectors.json");
    std::string error;
    ASSERT_TRUE(apply_settings_json(R"({"art_tag_label":"VelkoArtTag-2"})", error)) << error;
    // Changing the label swaps which vectors open: case 4 now gives its text, while case 0, which
    // opens under the default label, gives an empty string.
    EXPECT_EQ(art_tag_decrypt(vectors["cases"][4]["hex"].get<std::string>()), "Artwork");
    EXPECT_EQ(art_tag_decrypt(vectors["cases"][0]["hex"].get<std::string>()), "");
    // The settings are shared by the whole process, so the default label has to come back before
    // another test decrypts.
    vn::testing::reset_settings_for_tests();
}

TEST(ArtTagKey, Table) {
    const std::string lower = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    std::string upper = lower;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        std::string origin, key;
    };
    // A key is the lower-case txid, an underscore and the output index, with a bare txid taken as
    // index 0. A colon separator, an underscore without digits, a non-hex digit or a short txid
    // gives an empty key.
    const Case cases[] = {
        {upper, lower + "_0"},
        {upper + "_12", lower + "_12"},
        {lower + ":1", ""},
        {lower + "_", ""},
        {lower.substr(0, 63) + "g_1", ""},
        {lower.substr(0, 60), ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(art_tag_key(c.origin), c.key) << c.origin;
}

// Points LOCALAPPDATA at a fresh directory for each test, so art_tags_path() starts with no file
// there. dir_ must stay declared before data_, whose initialiser uses its path; members are
// destroyed in reverse, so the directory also outlives the environment change.
class ArtTagsFile : public ::testing::Test {
  protected:
    test::TempDir dir_;
    test::ScopedEnv data_{"LOCALAPPDATA", dir_.path().c_str()};
    // The mixed-case ending makes this 64-digit txid differ from its lower-case key, so the tests
    // can tell a raw origin from a normalised one.
    const std::string txid_ = std::string(60, 'a') + "bCdE";

    // Binary mode keeps the bytes exact for comparison. A file that does not exist reads as an
    // empty string.
    static std::string file_text() {
        std::ifstream in(art_tags_path(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next load or store.
    static void write_text(const std::string& text) { std::ofstream(art_tags_path()) << text; }
};

TEST_F(ArtTagsFile, StoreUnderKeyAndLoadByAnyForm) {
    std::string upper = txid_;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    art_tags_store(upper + "_0", "Artwork");
    EXPECT_EQ(art_tags_load(std::string(60, 'a') + "bcde_0"), "Artwork");
    // A txid without an index finds the tag stored for index 0, while index 1 remains a separate
    // entry.
    EXPECT_EQ(art_tags_load(std::string(60, 'a') + "bcde"), "Artwork");
    EXPECT_EQ(art_tags_load(std::string(60, 'a') + "bcde_1"), "");
    EXPECT_EQ(file_text(), R"({")" + std::string(60, 'a') + R"(bcde_0":"Artwork"})");
}

TEST_F(ArtTagsFile, RawOriginMemberIsStillFound) {
    const std::string raw = txid_ + "_2";
    // Store writes lower-case keys, so this mixed-case member can only be put there by hand, next
    // to a value that is not text.
    write_text(nlohmann::json{{raw, "Certificate"}, {"other", 5}}.dump());
    EXPECT_EQ(art_tags_load(raw), "Certificate");
    art_tags_store(raw, "Artwork");
    // Both keys now exist, and the normalised one wins over the raw member, which still holds
    // "Certificate". The three members are the raw key, the new key and "other".
    EXPECT_EQ(art_tags_load(raw), "Artwork");
    const nlohmann::json stored = parse_json_bounded(file_text());
    EXPECT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored["other"], 5);
}

TEST_F(ArtTagsFile, EmptyTagOrNonOutpointStoresNothing) {
    art_tags_store(txid_ + "_0", "");
    art_tags_store("not an outpoint", "Artwork");
    EXPECT_FALSE(std::filesystem::exists(art_tags_path()));
}

TEST_F(ArtTagsFile, UnreadableFileIsMovedAsideNotLost) {
    // The text ends after a comma with no closing brace, so no complete object can be read from
    // it.
    write_text("{\"" + txid_ + "_0\":\"Artwork\",");
    EXPECT_EQ(art_tags_load(txid_ + "_0"), "");
    art_tags_store(txid_ + "_1", "Certificate");
    const nlohmann::json stored = parse_json_bounded(file_text());
    // The new file starts from nothing and holds just the pair stored here; the old text survives
    // byte for byte under the ".bad" name.
    EXPECT_EQ(stored.size(), 1u);
    std::ifstream aside(art_tags_path() + ".bad");
    const std::string kept{std::istreambuf_iterator<char>(aside), std::istreambuf_iterator<char>()};
    EXPECT_EQ(kept, "{\"" + txid_ + "_0\":\"Artwork\",");
}

TEST_F(ArtTagsFile, TextAfterTheObjectIsIgnored) {
    const std::string txid(64, 'e');  // stored keys are lower case
    // A brace and a quote inside a text do not end the object early.
    const std::string object =
        "\n {\"" + txid + "_0\":\"Art}\\\"work\",\"" + txid + "_1\":\"Certificate\",\"n\":[{}]}";
    for (const std::string& rest : {std::string("{\"x\":1}"), std::string(" trailing junk"),
                                    std::string("}"), std::string("\n")}) {
        SCOPED_TRACE(rest);
        write_text(object + rest);
        EXPECT_EQ(art_tags_load(txid + "_1"), "Certificate");
        EXPECT_EQ(art_tags_load(txid + "_0"), "Art}\"work");
        art_tags_store(txid + "_2", "Artwork");
        EXPECT_FALSE(std::filesystem::exists(art_tags_path() + ".bad"));
        const nlohmann::json stored = parse_json_bounded(file_text());
        // Two tags, "n" and the newly stored tag make four. An "x" from a second object after the
        // first is not merged in.
        EXPECT_EQ(stored.size(), 4u);
        EXPECT_EQ(stored.value(txid + "_1", ""), "Certificate");
        EXPECT_EQ(stored.value(txid + "_2", ""), "Artwork");
    }
    // No object first: unreadable as before.
    write_text("[{\"" + txid + "_1\":\"Certificate\"}]");
    // The array contains a valid object, but the text has to begin with the object itself, apart
    // from white space.
    EXPECT_EQ(art_tags_load(txid + "_1"), "");
}

TEST_F(ArtTagsFile, ConcurrentStoresKeepEveryPair) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it. Each thread writes its own indexes,
        // t * 10 + i, so thread 2 stores 20 to 29 and a lost update shows as fewer than 40
        // members.
        threads.emplace_back([this, t] {
            for (int i = 0; i < 10; ++i)
                art_tags_store(txid_ + "_" + std::to_string(t * 10 + i), "Artwork");
        });
    }
    // Joining comes before the file is read, and a std::thread destroyed while still joinable
    // would end the process.
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(parse_json_bounded(file_text()).size(), 40u);
}

}  // namespace
}  // namespace vn
