// GUI text and handle helpers that need no state of the GUI.
#include "gui/shell/gui_text.h"

#include <charconv>
#include <system_error>

namespace vn {
namespace {

// Provides the stateless text rules that handles, channel names and tagged lines are compared and
// split by. Folding touches ASCII only, and iequals, istarts_with and handle_key build on it. The
// trimming helpers feed handle normalisation and tag payloads, and the number readers accept a
// number followed by other text.
bool is_blank_or_tab(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

}  // namespace

QChar fold_ascii(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') ? QChar(u + 32) : c;
}

QString fold_ascii(const QString& s) {
    QString out = s;
    for (QChar& c : out)
        c = fold_ascii(c);
    return out;
}

bool iequals(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return false;
    // The sizes are equal here, so one index is valid in both strings.
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (fold_ascii(a.at(i)) != fold_ascii(b.at(i)))
            return false;
    }
    return true;
}

bool istarts_with(const QString& s, const QString& prefix) {
    return s.size() >= prefix.size() && iequals(s.left(prefix.size()), prefix);
}

QString trim(const QString& s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && is_blank_or_tab(s.at(begin)))
        ++begin;
    while (end > begin) {
        const QChar c = s.at(end - 1);
        // CR and LF are dropped only at this end; a leading line break stops the first loop and
        // stays.
        if (!is_blank_or_tab(c) && c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            break;
        --end;
    }
    return s.mid(begin, end - begin);
}

QString trim_trailing_blanks(const QString& s) {
    qsizetype end = s.size();
    while (end > 0 && is_blank_or_tab(s.at(end - 1)))
        --end;
    return s.left(end);
}

QString strip_prompt(const QString& s) {
    qsizetype begin = 0;
    while (begin < s.size() && (s.at(begin) == QLatin1Char('>') || is_blank_or_tab(s.at(begin)))) {
        ++begin;
    }
    return s.mid(begin);
}

QString normalize_handle(const QString& h) {
    QString t = trim(h);
    qsizetype begin = 0;
    while (begin < t.size() &&
           (t.at(begin) == QLatin1Char('$') || t.at(begin) == QLatin1Char('@'))) {
        ++begin;
    }
    // The second trim handles blanks after the sign: "$ bob" becomes "bob". Signs after such a
    // blank stay, so "$ $bob" gives "$bob".
    return trim(t.mid(begin));
}

QString handle_key(const QString& h) {
    return fold_ascii(normalize_handle(h));
}

QString tag_payload(const QString& line, const QString& tag) {
    if (!tag.isEmpty() && !line.startsWith(tag))
        return {};
    const qsizetype sep = line.indexOf(kTagSeparator);
    // Only the first separator counts, so later ones stay inside the payload.
    return trim(sep >= 0 ? line.mid(sep + 1) : line.mid(tag.size()));
}

QStringList tag_fields(const QString& line, const QString& tag) {
    if (line.size() <= tag.size())
        return {};
    QStringList fields = line.mid(tag.size()).split(kTagSeparator);
    // The separator right after the tag yields an empty first piece. With "|" for the separator,
    // "|a||b" splits into "", "a", "", "b" and becomes "a", "", "b", so field 2 is still the empty
    // one.
    if (!fields.isEmpty() && fields.first().isEmpty())
        fields.removeFirst();
    return fields;
}

bool leading_double(const QString& s, double* value) {
    qsizetype i = 0;
    while (i < s.size() && (s.at(i) == QLatin1Char(' ') || s.at(i) == QLatin1Char('\t')))
        ++i;
    const QByteArray text = s.mid(i).toLatin1();
    const char* begin = text.constData();
    // std::from_chars does not accept a leading plus sign, so it is stepped over here.
    const char* start = begin + (text.startsWith('+') ? 1 : 0);
    double parsed = 0;
    const auto [end, error] = std::from_chars(start, begin + text.size(), parsed);
    // A number out of double's range also fails, and value is written only on success, so the
    // caller's default survives.
    if (error != std::errc() || end == start)
        return false;
    *value = parsed;
    return true;
}

std::int64_t leading_int64(const QString& s) {
    qsizetype i = 0;
    while (i < s.size() && is_blank_or_tab(s.at(i)))
        ++i;
    bool negative = false;
    if (i < s.size() && (s.at(i) == QLatin1Char('-') || s.at(i) == QLatin1Char('+'))) {
        negative = s.at(i) == QLatin1Char('-');
        ++i;
    }
    std::int64_t value = 0;
    for (; i < s.size() && s.at(i) >= QLatin1Char('0') && s.at(i) <= QLatin1Char('9'); ++i) {
        const int digit = s.at(i).unicode() - u'0';
        // Tested before multiplying, since signed overflow is undefined. At 922337203685477580 a
        // next digit of 7 still fits and gives INT64_MAX, while 8 saturates; with a minus sign
        // that 8 gives INT64_MIN, which is the exact value.
        if (value > (INT64_MAX - digit) / 10)
            return negative ? INT64_MIN : INT64_MAX;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

QString tag_field(const QStringList& fields, int n) {
    // The range test comes first because QList::at must not be given an index outside the list.
    return (n >= 1 && n <= fields.size()) ? fields.at(n - 1) : QString();
}

}  // namespace vn
