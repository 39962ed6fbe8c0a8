// The secret holders: whatever a holder lets go of (a shorter new content, a
// move, a truncation, the text it took over) leaves no byte of the secret in
// a buffer that stays allocated. The buffers are read up to their capacity,
// where an unwiped tail would sit.
#include "node/core/secret.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>

namespace vn {
namespace {

// Longer than any short-string buffer, so it lives on the heap.
const std::string kWords =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

// The whole buffer of a string, its spare capacity included.
std::string_view whole_buffer(const std::string& text) {
    return {text.data(), text.capacity()};
}

// True when no run of 8 bytes of the secret is anywhere in the buffer.
bool holds_no_part_of(std::string_view buffer, std::string_view secret) {
    for (std::size_t at = 0; at + 8 <= secret.size(); at += 8) {
        if (buffer.find(secret.substr(at, 8)) != std::string_view::npos)
            return false;
    }
    return true;
}

TEST(WipeString, CoversTheSpareCapacityOfAnEarlierLongerContent) {
    std::string text = kWords;
    text.resize(3);  // the rest of the words still sits in the spare capacity
    const char* buffer = text.data();
    wipe_string(text);
    EXPECT_TRUE(text.empty());
    ASSERT_EQ(text.data(), buffer) << "the buffer under test was released";
    EXPECT_TRUE(holds_no_part_of(whole_buffer(text), kWords));
}

TEST(SecretString, LetsGoOfEveryCopyItNoLongerHolds) {
    struct Case {
        const char* name;
        // Gives up the secret in some way; answers the buffer left behind.
        std::string_view (*give_up)(SecretString& holder, std::string& source);
    };
    const Case cases[] = {
        {"a shorter content in the same buffer",
         [](SecretString& holder, std::string&) {
             holder.assign("ab");
             EXPECT_EQ(holder.str(), "ab");
             return whole_buffer(holder.str());
         }},
        {"a move to another holder",
         [](SecretString& holder, std::string&) {
             SecretString taker(std::move(holder));
             EXPECT_EQ(taker.str(), kWords);
             EXPECT_TRUE(holder.empty());
             return whole_buffer(holder.str());
         }},
        {"a move over another holder",
         [](SecretString& holder, std::string&) {
             SecretString taker("earlier");
             taker = std::move(holder);
             EXPECT_EQ(taker.str(), kWords);
             EXPECT_TRUE(holder.empty());
             return whole_buffer(holder.str());
         }},
        {"the text it took over",
         [](SecretString&, std::string& source) {
             SecretString taker(std::move(source));
             EXPECT_EQ(taker.str(), kWords);
             EXPECT_TRUE(source.empty());
             return whole_buffer(source);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SecretString holder(kWords);
        std::string source = kWords;
        EXPECT_TRUE(holds_no_part_of(c.give_up(holder, source), kWords));
    }
}

TEST(SecretBytes, TruncateWipesTheDroppedTail) {
    SecretBytes key(64);
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(0xa0 + i % 16);
    const std::uint8_t* buffer = key.data();
    key.truncate(32);
    ASSERT_EQ(key.size(), 32u);
    ASSERT_EQ(key.data(), buffer) << "the buffer under test was released";
    for (std::size_t i = 0; i < 32; ++i)
        EXPECT_EQ(key[i], 0xa0 + i % 16) << i;
    // The dropped half is still in the allocation: it must hold nothing.
    for (std::size_t i = 32; i < 64; ++i)
        EXPECT_EQ(buffer[i], 0) << i;
    key.truncate(40);  // longer than the content: nothing changes
    EXPECT_EQ(key.size(), 32u);
}

TEST(SecretBytes, DropFrontKeepsTheRest) {
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5};
    struct Case {
        std::size_t count;
        std::vector<std::uint8_t> rest;
    } cases[] = {{0, {1, 2, 3, 4, 5}}, {2, {3, 4, 5}}, {5, {}}, {9, {}}};
    for (const Case& c : cases) {
        SecretBytes secret(bytes, sizeof bytes);
        secret.drop_front(c.count);
        EXPECT_EQ(secret.bytes(), c.rest) << c.count;
    }
}

}  // namespace
}  // namespace vn
