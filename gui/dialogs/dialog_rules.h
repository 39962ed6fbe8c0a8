// The checks and texts of the tool windows that depend on nothing but their
// input: the report's one-line encoding and limit, the join-fee and
// lock-token answers, the snapshot file name and the quoted path, and the
// users-present row texts.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace vn {

// Line breaks (CR LF, lone CR, lone LF) become U+001E so a report travels on
// one command line; blanks, tabs and U+001E are then removed from both ends.
QString encode_report_text(const QString& text);

// The encoded report may be sent: 1 to 2000 bytes in UTF-8.
// Not inline: the node library has its own vn::kMaxReportBytes (a size_t), and
// inline variables of one name are merged into one.
constexpr int kMaxReportBytes = 2000;
bool report_length_ok(const QString& encoded);

// A join-fee answer: a plain decimal number (optional blanks and tabs
// around, digits with at most one decimal point, at
// least one digit; no exponent, no hex, no locale) between 0.00001 and 1
// BSV inclusive. The value when accepted.
bool parse_join_fee(const QString& answer, double* fee);

// A lock token (blanks and tabs trimmed) is long enough to be an origin:
// more than 65 characters.
bool lock_token_ok(const QString& trimmed_token);
// Blanks and tabs removed from both ends.
QString trim_blanks_tabs(const QString& s);

// The file name offered when a channel is saved: the trimmed channel (or
// "channel" for none, "(no channel)" or the ban parking channel), with
// control characters and < > : " / \ | ? * made underscores, and ".vnch".
QString snapshot_default_name(const QString& current_channel);

// A picked path for a command line: enclosed in one pair of double quotes,
// the quotes it holds kept (the node removes only the outer pair); none for a
// path with a line break (LF or CR) or a NUL, which no command line can carry.
std::optional<QString> quote_path(const QString& path);

// The second line of a users-present row, at now (Unix seconds).
QString present_seen_text(const QString& handle, std::int64_t last, std::int64_t now);

// Active within the last three minutes (a time ahead of now counts).
bool present_is_green(std::int64_t last, std::int64_t now);

// The animated "looking up" header at an 80 ms tick count.
QString present_looking_text(std::int64_t tick);

// The newest time the handle spoke in the current channel (say, reply),
// 0 when never.
std::int64_t last_chat_time_of(const QString& handle);

}  // namespace vn
