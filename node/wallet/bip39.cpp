// BIP39: 11-bit word indexes over entropy and its SHA-256 checksum bits.
#include "node/wallet/bip39.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "node/core/digests.h"

namespace vn {
namespace {

constexpr std::size_t kMaxEntropy = 32;
constexpr std::size_t kMaxWords = 24;

// Bits are numbered from the top of byte 0. Bit 11 is in byte 1, shifted down by 7 - 3 = 4.
bool get_bit(const std::uint8_t* bytes, std::size_t bit) {
    return (bytes[bit / 8] >> (7 - bit % 8)) & 1;
}

void set_bit(std::uint8_t* bytes, std::size_t bit) {
    // Only ever turns bits on, so the buffer must start zeroed.
    bytes[bit / 8] |= std::uint8_t(0x80 >> (bit % 8));
}

bool is_separator(char c) {
    return c == ' ' || c == '\t';
}

// Lower-cases the phrase and looks each word up; false on an unknown word or
// more than kMaxWords words.
bool phrase_word_indexes(std::string_view phrase, std::array<int, kMaxWords>& indexes,
                         std::size_t& count) {
    std::string lowered(phrase);
    for (char& c : lowered)
        c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    // `rest` and each word cut from it point into `held`, which therefore has to live until the
    // loop returns.
    SecretString held(std::move(lowered));
    std::string_view rest = held.view();
    count = 0;
    while (true) {
        while (!rest.empty() && is_separator(rest.front()))
            rest.remove_prefix(1);
        // Trailing separators end up here too. An empty or blank phrase returns true with a count
        // of 0, so the caller has to check the count.
        if (rest.empty())
            return true;
        std::size_t end = 0;
        while (end < rest.size() && !is_separator(rest[end]))
            ++end;
        // Tested before the store, so a 25th word fails instead of writing past the array.
        if (count == kMaxWords)
            return false;
        int index = bip39_word_index(rest.substr(0, end));
        if (index < 0)
            return false;
        indexes[count++] = index;
        rest.remove_prefix(end);
    }
}

}  // namespace

int bip39_word_index(std::string_view word) {
    const auto& words = bip39_english_words();
    // The binary search needs the list in byte order. It yields the first word not below the one
    // sought, which may be a different word, hence the equality test after it.
    auto hit =
        std::lower_bound(words.begin(), words.end(), word,
                         [](const char* a, std::string_view b) { return std::string_view(a) < b; });
    if (hit == words.end() || std::string_view(*hit) != word)
        return -1;
    return int(hit - words.begin());
}

bool mnemonic_words_from_entropy(const std::uint8_t* entropy, std::size_t size,
                                 SecretString& phrase) {
    phrase.clear();
    if (size < 16 || size > kMaxEntropy || size % 4 != 0)
        return false;
    // The entropy followed by its checksum: the first size/4 bits of SHA-256.
    std::uint8_t bits[kMaxEntropy + 1] = {};
    std::memcpy(bits, entropy, size);
    Digest32 hash = digest_sha256(entropy, size);
    // One hash byte is enough: the checksum is size/4 bits, at most 8 for 32 bytes. With shorter
    // entropy the surplus low bits are never read.
    bits[size] = hash[0];
    OPENSSL_cleanse(hash.data(), hash.size());

    // 16 bytes give (128 + 4) / 11 = 12 words, 32 bytes give (256 + 8) / 11 = 24.
    std::size_t word_count = (size * 8 + size / 4) / 11;
    std::array<int, kMaxWords> indexes{};
    std::size_t length = word_count - 1;  // the separating spaces
    for (std::size_t w = 0; w < word_count; ++w) {
        int index = 0;
        // The first bit read becomes the highest. Eleven bits reach at most 2047, so the index
        // always falls inside the 2048-word list.
        for (std::size_t b = 0; b < 11; ++b)
            index = index << 1 | int(get_bit(bits, w * 11 + b));
        indexes[w] = index;
        length += std::strlen(bip39_english_words()[std::size_t(index)]);
    }
    OPENSSL_cleanse(bits, sizeof bits);

    std::string text;
    // The length is exact, because a string that regrows would leave copies of the words in freed
    // memory.
    text.reserve(length);  // filled without regrowing, then handed over whole
    for (std::size_t w = 0; w < word_count; ++w) {
        if (w > 0)
            text += ' ';
        text += bip39_english_words()[std::size_t(indexes[w])];
    }
    OPENSSL_cleanse(indexes.data(), sizeof indexes);
    phrase = SecretString(std::move(text));
    return true;
}

SecretString mnemonic_from_entropy(const std::array<std::uint8_t, 16>& entropy) {
    SecretString phrase;
    // The result can be ignored: only a bad size makes the call fail, and 16 is a permitted one.
    mnemonic_words_from_entropy(entropy.data(), entropy.size(), phrase);
    return phrase;
}

bool mnemonic_to_entropy(std::string_view phrase, SecretBytes& entropy) {
    entropy.clear();
    std::array<int, kMaxWords> indexes{};
    std::size_t count = 0;
    // The lookup already caps the count at 24, so 12, 15, 18, 21 and 24 remain.
    bool ok = phrase_word_indexes(phrase, indexes, count) && count >= 12 && count % 3 == 0;
    std::uint8_t bits[kMaxEntropy + 1] = {};
    // 32 of every 33 bits are entropy: 12 words hold 132 bits, of which 128 are entropy, so 16
    // bytes. For a rejected count the value goes unused.
    std::size_t size = count * 11 * 32 / 33 / 8;  // entropy bytes
    if (ok) {
        for (std::size_t w = 0; w < count; ++w) {
            for (std::size_t b = 0; b < 11; ++b) {
                if ((indexes[w] >> (10 - b)) & 1)
                    set_bit(bits, w * 11 + b);
            }
        }
        // Only the entropy bytes are hashed. The checksum bits that came with the words sit at the
        // top of bits[size].
        Digest32 hash = digest_sha256(bits, size);
        std::size_t check_bits = size / 4;
        // Keeps the top check_bits bits: 4 give 0xF0 for 12 words, 8 give 0xFF for 24.
        std::uint8_t mask = std::uint8_t(0xFF << (8 - check_bits));
        ok = (hash[0] & mask) == (bits[size] & mask);
        OPENSSL_cleanse(hash.data(), hash.size());
    }
    if (ok)
        entropy = SecretBytes(bits, size);
    OPENSSL_cleanse(bits, sizeof bits);
    OPENSSL_cleanse(indexes.data(), sizeof indexes);
    return ok;
}

bool mnemonic_is_valid(std::string_view phrase) {
    SecretBytes entropy;
    // Longer mnemonics with a good checksum decode as well, so the size test is what limits this
    // to 12 words.
    return mnemonic_to_entropy(phrase, entropy) && entropy.size() == 16;
}

bool mnemonic_seed(std::string_view phrase, std::string_view passphrase, SecretArray<64>& seed) {
    seed.wipe();
    // OpenSSL takes int lengths; no phrase or passphrase comes near this.
    constexpr std::size_t kLimit = 1u << 20;
    // Checked before the int casts below. The salt adds only 8 bytes to the passphrase, so its
    // length fits too.
    if (phrase.size() > kLimit || passphrase.size() > kLimit)
        return false;
    std::string salt = "mnemonic";
    salt.append(passphrase);
    SecretString held_salt(std::move(salt));
    // The phrase is neither lower-cased nor trimmed here, so other capitals or spacing give
    // another seed even where mnemonic_is_valid accepts both forms.
    bool ok = PKCS5_PBKDF2_HMAC(phrase.data(), int(phrase.size()),
                                reinterpret_cast<const unsigned char*>(held_salt.c_str()),
                                int(held_salt.size()), 2048, EVP_sha512(), int(seed.size()),
                                seed.data()) == 1;
    if (!ok)
        seed.wipe();
    return ok;
}

}  // namespace vn
