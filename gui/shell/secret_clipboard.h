// The clipboard as the GUI uses it. Ordinary lines (an address, a txid) are
// copied as plain text. A secret (a private key, recovery words) is copied
// only when the user asks, marked for clipboard managers as a password
// ("x-kde-passwordManagerHint" = "secret") so that they do not keep it, and
// wiped 30 seconds later when the clipboard still holds it. Only a digest of
// the secret is kept to recognise it.
#pragma once

#include <QString>

#include <cstdint>

namespace vn {

inline constexpr std::uint64_t kSecretClipboardMs = 30000;

// Puts plain text on the clipboard (nothing for an empty text).
void copy_text_to_clipboard(const QString& text);

// Puts a secret on the clipboard with the password-manager hint and starts
// the 30-second wipe.
void copy_secret_to_clipboard(const QString& secret);

// The 80 ms timer's check: wipes the clipboard once the wipe is due and the
// clipboard still holds the secret.
void secret_clipboard_tick(std::uint64_t now_ms);

// True while a wipe is due.
bool secret_clipboard_armed();

namespace testing {
void reset_secret_clipboard_for_tests();
}  // namespace testing

}  // namespace vn
