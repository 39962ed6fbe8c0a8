// Small text and prompt routines shared by the command handlers and the
// channel code: trimming, channel names, handles, amounts and yes/no questions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vn {

// True for space, tab, line feed, vertical tab, form feed and carriage return.
bool is_space_byte(char c);

// Copy without leading and trailing whitespace; all-whitespace gives "".
std::string trim_copy(std::string_view s);

// What trim_copy answers, as a view into s.
std::string_view trimmed_view(std::string_view s);

// Copy with A..Z lowered; every other byte (UTF-8 included) unchanged.
std::string to_lower_copy(std::string_view s);

// to_lower_copy(a) == to_lower_copy(b), without the copies.
bool same_ascii_lower(std::string_view a, std::string_view b);

// Appends to_lower_copy(s).
void append_ascii_lower(std::string& out, std::string_view s);

// Copy without leading and trailing whitespace (as trim_copy).
std::string trim_spaces(std::string_view s);

// True for a channel name that is no real channel: empty, "(no channel)" or the
// ban parking channel "channel ban" (trimmed, any case).
bool is_unnamed_channel(std::string_view channel);

// True when the current channel says the user is in none: empty or
// "(no channel)" (trimmed, any case). The parking channel is a place.
bool is_no_channel(std::string_view channel);

// On a pipe, reads and discards one input line: VelkoNode sends some commands
// as two lines, and a refused command must not take the second as a command.
void drain_reply_line();

// Asks a yes/no question: on a console prints console_text as it is, on a pipe
// sends "[VN-CONFIRM]" title question. True only for an answer line that is
// exactly "yes" or "y" in any case; a closed input is a no.
bool confirm_prompt(std::string_view title, std::string_view question,
                    std::string_view console_text);

// The length of the well-formed UTF-8 character at text[i] (RFC 3629: no
// overlong forms, no surrogates, nothing above U+10FFFF); 0 when none starts
// there. i must be below text.size().
std::size_t utf8_char_length(std::string_view text, std::size_t i);

// Copy of outside text (a record's name, handle, text or channel, an
// indexer's txid) for a human line: CR, LF and the field separator become
// blanks, as in a tagged field, and every other control character becomes
// U+FFFD: C0 but tab, DEL, and C1 in either form, the UTF-8 pairs C2 80..C2 9F
// or a byte 0x80..0x9F that belongs to no well-formed UTF-8 character (a
// terminal reads a lone 0x9B as CSI), and the bidirectional controls
// U+202A..U+202E and U+2066..U+2069. So no text can move the cursor, erase
// what is shown, retitle the window or reorder the line. Every other byte
// stays as it is.
// Every human line built from chain or indexer text goes through it; tagged
// lines keep their fields as they are (clean_tag_field).
std::string clean_console_text(std::string_view text);

// Satoshis as BSV in fixed notation with 8 decimals ("0.00001000"), exact
// for every 64-bit amount.
std::string format_bsv_from_sats(std::int64_t sats);

// Decimal BSV amount. False for an empty text, no number, a value out of range
// or not finite, and for trailing text after the number (amount then set anyway).
bool parse_bsv_amount(std::string_view text, double& amount);

// Trimmed, one leading "@" removed, trimmed again ("$" stays).
std::string clean_handle(std::string_view handle);

// The handle after its leading run of "@" and "$" marks; empty when it is
// all marks.
std::string_view without_handle_marks(std::string_view handle);

// Handles equal after clean_handle and lower-casing.
bool same_handle(std::string_view a, std::string_view b);

// is_own_handle's rule with its inputs given: the current handle and the
// aliases registered to the wallet's identity key.
bool is_own_handle_given(std::string_view handle, std::string_view mine,
                         const std::vector<std::string>& aliases);

}  // namespace vn
