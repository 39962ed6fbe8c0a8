// BIP39 mnemonics with the English list: entropy to words, the word check,
// and the seed. The wallet itself uses 12 words and the empty passphrase.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "node/core/secret.h"

namespace vn {

// The 2048 words in list order ("abandon" .. "zoo"; the list is sorted).
const std::array<const char*, 2048>& bip39_english_words();

// Index of an exact (lower-case) list word, or -1.
int bip39_word_index(std::string_view word);

// The 12 words of 16 bytes of entropy, single-space separated.
SecretString mnemonic_from_entropy(const std::array<std::uint8_t, 16>& entropy);

// True for exactly 12 list words (compared after lower-casing; separated by
// runs of blanks and tabs) whose checksum nibble matches.
bool mnemonic_is_valid(std::string_view phrase);

// The general rule behind both: 16 to 32 bytes of entropy (a multiple of 4)
// give 12 to 24 words; false for any other size.
bool mnemonic_words_from_entropy(const std::uint8_t* entropy, std::size_t size,
                                 SecretString& phrase);

// The entropy inside 12, 15, 18, 21 or 24 words with a good checksum; false
// (entropy empty) otherwise.
bool mnemonic_to_entropy(std::string_view phrase, SecretBytes& entropy);

// PBKDF2-HMAC-SHA512 of the phrase bytes exactly as given, salt "mnemonic"
// followed by the passphrase, 2048 rounds, 64 bytes. False (seed zeroed) when
// OpenSSL fails.
bool mnemonic_seed(std::string_view phrase, std::string_view passphrase, SecretArray<64>& seed);

}  // namespace vn
