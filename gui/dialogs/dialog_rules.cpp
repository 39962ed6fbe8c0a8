// The tool windows' input checks and row texts.
#include "gui/dialogs/dialog_rules.h"

#include <locale.h>
#include <wchar.h>

#include <algorithm>
#include <cmath>

#include "gui/shell/chat_lines.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/list_files.h"
#include "gui/shell/ui_texts.h"

namespace vn {
namespace {

constexpr QChar kRecordSeparator = QChar(0x1e);
constexpr double kMinJoinFee = 0.00001;
constexpr double kMaxJoinFee = 1.0;
constexpr int kMinLockTokenLength = 66;
constexpr std::int64_t kGreenSeconds = 180;
constexpr std::int64_t kHourSeconds = 3600;
constexpr std::int64_t kDaySeconds = 86400;

bool is_report_blank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == kRecordSeparator;
}

bool is_blank_or_tab(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

bool is_unusable_channel(const QString& channel) {
    return channel.isEmpty() || channel == QLatin1String(kNoChannel) ||
           iequals(channel, QString::fromLatin1(kParkingChannel));
}

}  // namespace

QString encode_report_text(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            out.append(kRecordSeparator);
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) {
            out.append(kRecordSeparator);
        } else {
            out.append(c);
        }
    }
    qsizetype begin = 0;
    qsizetype end = out.size();
    while (begin < end && is_report_blank(out.at(begin)))
        ++begin;
    while (end > begin && is_report_blank(out.at(end - 1)))
        --end;
    return out.mid(begin, end - begin);
}

bool report_length_ok(const QString& encoded) {
    const qsizetype bytes = encoded.toUtf8().size();
    return bytes >= 1 && bytes <= kMaxReportBytes;
}

QString trim_blanks_tabs(const QString& s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && is_blank_or_tab(s.at(begin)))
        ++begin;
    while (end > begin && is_blank_or_tab(s.at(end - 1)))
        --end;
    return s.mid(begin, end - begin);
}

bool parse_join_fee(const QString& answer, double* fee) {
    // Read as the C library's wcstod reads a number in the C locale (the
    // process locale may write the decimal point as a comma): leading white
    // space, a sign, digits, a point, an exponent, also hex, inf and nan.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const std::wstring text = answer.toStdWString();
    wchar_t* end = nullptr;
    const double value = wcstod_l(text.c_str(), &end, c_locale);
    if (end == text.c_str())
        return false;
    for (const wchar_t* rest = end; *rest != L'\0'; ++rest) {
        if (*rest != L' ' && *rest != L'\t')
            return false;
    }
    if (!std::isfinite(value) || value < kMinJoinFee || value > kMaxJoinFee)
        return false;
    if (fee != nullptr)
        *fee = value;
    return true;
}

bool lock_token_ok(const QString& trimmed_token) {
    return trimmed_token.size() >= kMinLockTokenLength;
}

QString snapshot_default_name(const QString& current_channel) {
    QString name = trim(current_channel);
    if (is_unusable_channel(name))
        name = QStringLiteral("channel");
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    for (QChar& c : name) {
        if (c.unicode() < 0x20 || forbidden.contains(c))
            c = QLatin1Char('_');
    }
    return name + QStringLiteral(".vnch");
}

std::optional<QString> quote_path(const QString& path) {
    // VNS reads one line per command and takes one pair of outer quotes off
    // the rest, so quotes inside the path (a Linux file name may hold them)
    // go through as they are. A line break would end the command early, and
    // a NUL would cut the path where the node opens it: such a path cannot
    // name its file on a command line.
    for (const QChar c : path) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c.unicode() == 0)
            return std::nullopt;
    }
    return QLatin1Char('"') + path + QLatin1Char('"');
}

QString present_seen_text(const QString& handle, std::int64_t last, std::int64_t now) {
    if (is_self_handle(handle))
        return ui_text("present_you");
    QString out;
    if (is_friend(handle))
        out = ui_text("friend") + QStringLiteral(" - ");
    const std::int64_t age = now - last;
    if (last <= 0)
        return out + ui_text("present_seen_unknown");
    if (last >= now || age < kGreenSeconds)
        return out + ui_text("present_seen_now");
    if (age < kHourSeconds)
        return out + QString::number(age / 60) + QLatin1Char(' ') + ui_text("present_min_ago");
    if (age >= kDaySeconds)
        return out + ui_text("present_seen_earlier");
    return out + QString::number(age / kHourSeconds) + QLatin1Char(' ') + ui_text("present_hr_ago");
}

bool present_is_green(std::int64_t last, std::int64_t now) {
    return last > 0 && now - last < kGreenSeconds;
}

QString present_looking_text(std::int64_t tick) {
    QString text = ui_text("present_looking");
    while (!text.isEmpty() && (text.back() == QLatin1Char('.') || text.back() == QChar(0x2026)))
        text.chop(1);
    while (!text.isEmpty() && is_blank_or_tab(text.back()))
        text.chop(1);
    const std::int64_t dots = ((tick / 4) % 3 + 3) % 3 + 1;
    return text + QString(static_cast<qsizetype>(dots), QLatin1Char('.'));
}

std::int64_t last_chat_time_of(const QString& handle) {
    const QString key = normalize_handle(handle);
    const QString channel = gui_channel_state().current_channel;
    std::int64_t newest = 0;
    for (const ChatLine& line : chat_lines()) {
        if (line.kind == QLatin1String("whisper") || line.kind == QLatin1String("note"))
            continue;
        if (!iequals_trimmed(line.location, channel))
            continue;
        if (!iequals(normalize_handle(line.handle), key))
            continue;
        newest = std::max(newest, line.time);
    }
    return newest;
}

}  // namespace vn
