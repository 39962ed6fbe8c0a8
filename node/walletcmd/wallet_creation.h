// New wallets made by this app: "trel create" from fresh entropy and
// "trel restore" from twelve words; each becomes a registry wallet bound to
// this app. The new seed is shown once.
#pragma once

#include <string>
#include <string_view>

#include "node/core/secret.h"

namespace vn {

// Makes a new HD wallet "New wallet", binds it and shows its seed once.
// "success" or the error text (also printed as the error line).
std::string trel_create();

// Rebuilds an HD wallet "Restored" from its words and binds it. Prints its
// outcome; a bad word list changes nothing.
void trel_restore(const std::string& words);

// The words as they are stored and the seed is derived from: lower case,
// split at blanks and tabs, joined by single spaces.
SecretString normalize_mnemonic_words(std::string_view words);

// A new seed, shown once: console text on a console, else the "[VN-TREL]"
// mnemonic line.
void show_new_seed(std::string_view words);

}  // namespace vn
