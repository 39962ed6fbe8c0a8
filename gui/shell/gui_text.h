// Small text helpers the whole GUI shares: ASCII case folding, trimming, the
// normal form and key of a user handle, own/friend/blocked tests, and the two
// ways tag handlers take a tagged line apart.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

namespace vn {

struct DmWindowRecord;

// The field separator of tagged lines (U+001F).
inline constexpr QChar kTagSeparator = QChar(0x1f);

// Folds only the ASCII letters A to Z; "ignoring case" in the GUI means this.
QChar fold_ascii(QChar c);
QString fold_ascii(const QString& s);

// Same length and equal after ASCII folding.
bool iequals(const QString& a, const QString& b);

// True when s begins with prefix, ASCII letters compared without case.
bool istarts_with(const QString& s, const QString& prefix);

// Leading blanks and tabs removed; then trailing blanks, tabs, CR and LF.
QString trim(const QString& s);

// Trailing blanks and tabs removed.
QString trim_trailing_blanks(const QString& s);

// Leading '>', blank and tab characters removed (a prompt in front of a line).
QString strip_prompt(const QString& s);

// trim, every leading '$' or '@' removed, trim again; letter case kept.
QString normalize_handle(const QString& h);

// normalize_handle folded to lower case: the key of per-handle maps.
QString handle_key(const QString& h);

// The handle is the user's own (never for an empty handle or own handle).
bool is_self_handle(const QString& h);

// The handle is on the friends / blocked list (ASCII case ignored).
bool is_friend(const QString& h);
bool is_blocked(const QString& h);

// The first open direct-message window whose peer is the handle, or null.
DmWindowRecord* find_dm_window(const QString& h);

// The text after the first separator (or after the tag when there is none),
// trimmed; empty when tag is not empty and the line does not begin with it.
QString tag_payload(const QString& line, const QString& tag);

// The text after the tag split at every separator; a leading empty field is
// dropped, every other field kept.
QStringList tag_fields(const QString& line, const QString& tag);

// The leading decimal number of a text: blanks and tabs, an optional sign,
// then digits up to the first other character (saturating); 0 without digits.
std::int64_t leading_int64(const QString& s);

// The leading decimal floating-point number of a text (blanks and tabs
// first); false when no number starts there.
bool leading_double(const QString& s, double* value);

// Channel names have at most this many characters.
inline constexpr qsizetype kMaxChannelNameLength = 20;

// Field n (1-based) of a list from tag_fields; empty beyond its end.
QString tag_field(const QStringList& fields, int n);

}  // namespace vn
