// The rules of the GUI's userinfo files on bytes: the settings files, the
// list files and the window-place file, each read as its readers always
// have (line pieces of a fixed size, fields as far as they go) and written
// in its fixed format. No file is touched here, so the rules can be run on
// any input.
#include "gui/shell/userinfo_file_rules.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "gui/shell/gui_text.h"
#include "gui/shell/ui_texts.h"

namespace vn {
namespace {

// Converts settings, lists and window places to and from the bytes of their files, mostly as a
// writer and a reader that must agree on field order. The settings and layout readers take pieces
// of limited size from read_line_pieces and scan each as far as it goes; the list readers take
// whole lines from split_list_file_lines, and the thread and direct-message ones cut those at "|".
// Results go into the caller's objects or are returned, and the work area for window places comes
// in as a callback.
constexpr qsizetype kSmallFileRead = 31;  // the font and indexer files
constexpr qsizetype kTxidLength = 64;
constexpr qsizetype kUiLinePiece = 127;
constexpr qsizetype kLanguageTokenMax = 15;

// The leading decimal number (blanks first, optional sign), clamped to int; 0
// when there is none.
int leading_number(const QByteArray& text) {
    const std::int64_t n = leading_int64(QString::fromLatin1(text));
    if (n > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (n < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(n);
}

// A number outside low..high leaves the setting alone; it is not clamped. Text without a number
// counts as 0, so "theme=x" sets theme 0, while "font=x" changes nothing because 0 is below 11.
void take_in_range(const QByteArray& value, int low, int high, int& setting) {
    const int n = leading_number(value);
    if (n >= low && n <= high)
        setting = n;
}

// The first whitespace-delimited token (at most 15 bytes) compared, ignoring
// case, with the language codes.
void take_language(const QByteArray& value, int& setting) {
    QByteArray token;
    for (const char c : value) {
        const bool space = c == ' ' || (c >= '\t' && c <= '\r');
        // Blanks before the token are passed over and the first one after it ends it, which also
        // drops the line feed a piece still carries.
        if (space && !token.isEmpty())
            break;
        if (!space)
            token += c;
        if (token.size() == kLanguageTokenMax)
            break;
    }
    if (token.isEmpty())
        return;
    // The whole token has to match: " FR" gives 2, but "fr_FR" matches no code and leaves the
    // setting as it was.
    for (int i = 0; i < kUiLanguageCount; ++i) {
        if (qstricmp(token.constData(), ui_language_entry(i).code) == 0) {
            setting = i;
            return;
        }
    }
}

// The "=" is part of each compared key, so "sfx=" does not catch "sfx_theme=1" and the order of
// the tests does not matter. A key must start at the first byte; a line with a blank before it or
// with an unknown key is ignored.
void read_ui_settings_piece(const QByteArray& line, UiSettings& s) {
    auto value_of = [&line](const char* key, QByteArray* value) {
        if (!line.startsWith(key))
            return false;
        *value = line.mid(static_cast<qsizetype>(std::strlen(key)));
        return true;
    };
    QByteArray v;
    if (value_of("theme=", &v)) {
        take_in_range(v, 0, 2, s.theme);
    } else if (value_of("dark=", &v)) {
        // For the on/off settings a nonzero number means on, and a value without a number reads as
        // 0, which means off.
        s.dark = leading_number(v) != 0;
    } else if (value_of("sfx=", &v)) {
        s.sfx = leading_number(v) != 0;
    } else if (value_of("sfx_theme=", &v)) {
        take_in_range(v, 0, 3, s.sfx_theme);
    } else if (value_of("ts=", &v)) {
        s.timestamps = leading_number(v) != 0;
    } else if (value_of("font=", &v)) {
        take_in_range(v, kMinFontPx, kMaxFontPx, s.font_px);
    } else if (value_of("lang=", &v)) {
        take_language(v, s.language);
    } else if (value_of("lookup=", &v)) {
        s.lookup = leading_number(v) != 0;
    } else if (value_of("autopay=", &v)) {
        s.autopay = leading_number(v) != 0;
        // Set for a 0 as well: the line's presence is what tells that a choice was made.
        s.autopay_known = true;
    } else if (value_of("spend_range=", &v)) {
        take_in_range(v, 0, 4, s.spend_range);
    } else if (value_of("spend_style=", &v)) {
        take_in_range(v, 0, 1, s.spend_style);
    }
}

// A text field as a file line holds it: "|", tab, LF and CR become blanks.
QByteArray field_bytes(const QString& text) {
    QString clean = text;
    // "|" and line breaks separate fields and lines in the files, so one left inside a text would
    // shift what follows. The change is one-way: reading gives the blanks back.
    for (QChar& c : clean) {
        if (c == QLatin1Char('|') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
            c == QLatin1Char('\r')) {
            c = QLatin1Char(' ');
        }
    }
    return to_utf8(clean);
}

// A line split at its first `cuts` "|" characters: at most cuts + 1 fields,
// the last keeping any further "|"; missing fields are empty.
QStringList split_line_fields(const QByteArray& line, int cuts) {
    QStringList fields;
    qsizetype at = 0;
    for (int i = 0; i < cuts; ++i) {
        const qsizetype bar = line.indexOf('|', at);
        if (bar < 0)
            break;
        fields.append(QString::fromUtf8(line.mid(at, bar - at)));
        at = bar + 1;
    }
    fields.append(QString::fromUtf8(line.mid(at)));
    // The padding lets callers index the fields up to `cuts` without a size check: "a|b" with 4
    // cuts gives "a", "b" and three empty fields.
    while (fields.size() < cuts + 1)
        fields.append(QString());
    return fields;
}

bool is_txid_text(const QString& s) {
    if (s.size() != kTxidLength)
        return false;
    for (const QChar c : s) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
              (c >= QLatin1Char('A') && c <= QLatin1Char('F')))) {
            return false;
        }
    }
    return true;
}

bool holds_name(const QStringList& names, const QString& name) {
    for (const QString& n : names) {
        if (iequals_trimmed(n, name))
            return true;
    }
    return false;
}

constexpr qsizetype kLayoutLinePiece = 511;
constexpr qsizetype kKindWordMax = 15;
constexpr qsizetype kKeyWordMax = 255;

int clamp_to_int(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// A slot with no place, not open and without a key gets no line in the file.
bool worth_writing(const WindowSlot& slot) {
    return slot.valid || slot.open || !slot.key.isEmpty();
}

// The key as written: only printable ASCII 33..126.
QByteArray key_bytes(const QString& key) {
    // Other characters are dropped and not replaced, since a blank inside the key would end it
    // early for scan_layout_line, which reads it as one word.
    QByteArray out;
    for (const QChar c : key) {
        if (c.unicode() >= 33 && c.unicode() <= 126)
            out += static_cast<char>(c.unicode());
    }
    return out;
}

void append_slot_line(QByteArray& out, const char* kind, const WindowSlot& slot) {
    if (!worth_writing(slot))
        return;
    // The order is the one scan_layout_line reads back: kind, x, y, width, height, open flag, then
    // the key if there is one, as in "dm 10 20 300 400 1 abc".
    out += QByteArray(kind) + ' ' + QByteArray::number(slot.x) + ' ' + QByteArray::number(slot.y) +
           ' ' + QByteArray::number(slot.width) + ' ' + QByteArray::number(slot.height) + ' ' +
           (slot.open ? '1' : '0');
    const QByteArray key = key_bytes(slot.key);
    if (!key.isEmpty())
        out += ' ' + key;
    out += '\n';
}

// One line as a scanner of "word int int int int int word" reads it, as far
// as it goes.
struct LayoutLine {
    QByteArray kind;
    std::int64_t numbers[5] = {0, 0, 0, 0, 0};
    // How many numbers were read; the entries from this index on are still 0.
    int count = 0;
    QByteArray key;
    // Stays false on a line that stops before its fifth number, as the key is looked for only
    // after that.
    bool has_key = false;
};

bool is_space_byte(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

LayoutLine scan_layout_line(const QByteArray& line) {
    LayoutLine out;
    qsizetype at = 0;
    const qsizetype n = line.size();
    auto skip_space = [&] {
        while (at < n && is_space_byte(line.at(at)))
            ++at;
    };
    auto word = [&](qsizetype max, QByteArray& into) {
        skip_space();
        // The word also ends at its size limit, and the bytes beyond it are then read as the start
        // of the next field.
        while (at < n && !is_space_byte(line.at(at)) && into.size() < max)
            into += line.at(at++);
        return !into.isEmpty();
    };
    if (!word(kKindWordMax, out.kind))
        return out;
    for (; out.count < 5; ++out.count) {
        skip_space();
        qsizetype p = at;
        bool negative = false;
        if (p < n && (line.at(p) == '+' || line.at(p) == '-'))
            negative = line.at(p++) == '-';
        // A sign without a digit, or any other text, ends the scan. What was read so far is kept,
        // and `count` tells the caller how much that is.
        if (p >= n || line.at(p) < '0' || line.at(p) > '9')
            return out;
        std::int64_t v = 0;
        // The cap of 2^40 after each digit keeps the next multiplication by 10 within 64 bits,
        // however many digits follow. It lies far beyond the int range, so clamp_to_int still ends
        // at the int limit.
        for (; p < n && line.at(p) >= '0' && line.at(p) <= '9'; ++p)
            v = std::min<std::int64_t>(v * 10 + (line.at(p) - '0'), INT64_C(1) << 40);
        out.numbers[out.count] = negative ? -v : v;
        at = p;
    }
    out.has_key = word(kKeyWordMax, out.key);
    return out;
}

void read_layout_line(const QByteArray& piece, WindowLayout& layout, const WorkAreaOf& work_area) {
    const LayoutLine line = scan_layout_line(piece);
    // A place needs its four numbers. The fifth number and the key may be missing, which leaves
    // the slot closed and without a key.
    if (line.kind.isEmpty() || line.count < 4)
        return;
    WindowSlot slot;
    slot.x = clamp_to_int(line.numbers[0]);
    slot.y = clamp_to_int(line.numbers[1]);
    slot.width = clamp_to_int(line.numbers[2]);
    slot.height = clamp_to_int(line.numbers[3]);
    slot.valid = true;
    clamp_slot_to_area(slot, kToolMinWidth, kToolMinHeight, work_area(QPoint(slot.x, slot.y)));
    slot.open = line.count >= 5 && line.numbers[4] != 0;
    if (line.has_key)
        slot.key = QString::fromLatin1(line.key);
    const QByteArray& kind = line.kind;
    if (kind == "dm") {
        // This kind may occur on several lines: the list keeps them all in file order, and the
        // single slot ends up as the last one. The list is added to without being emptied first.
        layout.dm_list.append(slot);
        layout.dm = slot;
    } else if (kind == "msg") {
        layout.msg = slot;
    } else if (kind == "thread") {
        layout.thread = slot;
    } else if (kind == "threads") {
        layout.threads = slot;
    } else if (kind == "contacts") {
        layout.contacts = slot;
    } else if (kind == "chlist") {
        layout.chlist = slot;
    } else if (kind == "main") {
        // Copied number by number, because the fifth number of a "main" line is a show state and
        // not an open flag; the open flag and key of layout.main are left untouched. The second
        // clamp applies the main window's own minimum size to the place already clamped above.
        layout.main.x = slot.x;
        layout.main.y = slot.y;
        layout.main.width = slot.width;
        layout.main.height = slot.height;
        layout.main.valid = true;
        clamp_slot_to_area(layout.main, kMainMinWidth, kMainMinHeight,
                           work_area(QPoint(layout.main.x, layout.main.y)));
        // Only 3 is kept; a missing or other number becomes 1.
        layout.main_show_state = (line.count >= 5 && line.numbers[4] == 3) ? 3 : 1;
    }
}

}  // namespace

// A piece ends after a line feed, which it keeps, or at max_piece bytes, and the rest of a long
// line then counts as a line of its own. With a limit of 4, "abcdef\ng" gives "abcd", "ef\n" and
// "g". max_piece must be above 0, or the outer loop would not advance.
QList<QByteArray> read_line_pieces(const QByteArray& bytes, qsizetype max_piece) {
    QList<QByteArray> pieces;
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype end = at;
        while (end < bytes.size() && end - at < max_piece) {
            if (bytes.at(end++) == '\n')
                break;
        }
        pieces.append(bytes.mid(at, end - at));
        at = end;
    }
    return pieces;
}

// Lines have no length limit here and lose their line feed and one CR before it. Empty lines are
// left out, so the line feed at the end of a file adds no entry.
QList<QByteArray> split_list_file_lines(const QByteArray& bytes) {
    QList<QByteArray> lines;
    for (QByteArray line : bytes.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

void read_font_file_text(const QByteArray& bytes, UiSettings& settings) {
    const QByteArray head = bytes.left(kSmallFileRead);
    if (!head.isEmpty())
        take_in_range(head, kMinFontPx, kMaxFontPx, settings.font_px);
}

void read_ui_settings_text(const QByteArray& bytes, UiSettings& settings) {
    // Pieces are applied in file order, so for a repeated key the last accepted value wins.
    for (const QByteArray& piece : read_line_pieces(bytes, kUiLinePiece))
        read_ui_settings_piece(piece, settings);
}

// A name or a digit at the start decides: "JungleBus" and "1" both give 1. An empty file keeps
// `current`, but text that is not recognised gives 2, and so does a lone line break, which leaves
// nothing after the cut.
int indexer_from_choice_text(const QByteArray& bytes, int current) {
    QByteArray text = bytes.left(kSmallFileRead);
    if (text.isEmpty())
        return current;
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    // The text ends at its first line break.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == '\r' || text.at(i) == '\n') {
            text.truncate(i);
            break;
        }
    }
    const char first = text.isEmpty() ? '\0' : text.at(0);
    if (text.startsWith("junglebus") || first == '1')
        return 1;
    if (text.startsWith("oi") || text.startsWith("oracle") || first == '2')
        return 2;
    if (text.startsWith("woc") || first == '0')
        return 0;
    return 2;
}

// The language comes as an argument because the setting itself may still be unset; an index
// outside the list is written as "en".
QByteArray ui_settings_file_text(const UiSettings& s, int language) {
    QByteArray out;
    auto line = [&out](const char* key, int value) {
        out += key;
        out += '=';
        out += QByteArray::number(value);
        out += '\n';
    };
    line("theme", s.theme);
    line("dark", s.dark ? 1 : 0);
    line("sfx", s.sfx ? 1 : 0);
    line("sfx_theme", s.sfx_theme);
    line("ts", s.timestamps ? 1 : 0);
    line("font", s.font_px);
    out += "lang=";
    out += ui_language_entry(language).code;
    out += '\n';
    line("lookup", s.lookup ? 1 : 0);
    // Left out until a choice was made, because reading the line back would set autopay_known.
    if (s.autopay_known)
        line("autopay", s.autopay ? 1 : 0);
    line("spend_range", s.spend_range);
    line("spend_style", s.spend_style);
    return out;
}

// The words are ones that indexer_from_choice_text recognises, so 0, 1 and 2 read back as
// themselves; other values are written as "woc".
QByteArray indexer_file_text(int indexer) {
    switch (indexer) {
        case 1:
            return "junglebus\n";
        case 2:
            return "oi\n";
        default:
            return "woc\n";
    }
}

QByteArray to_utf8(const QString& text) {
    return text.toUtf8();
}

bool iequals_trimmed(const QString& a, const QString& b) {
    return iequals(trim(a), trim(b));
}

QByteArray threads_file_text(const QList<ThreadEntry>& threads) {
    QByteArray out;
    for (const ThreadEntry& t : threads) {
        out += field_bytes(t.channel) + '|' + field_bytes(t.root_id) + '|' + field_bytes(t.text) +
               '|' + field_bytes(t.name) + '|' + QByteArray::number(t.last_activity) + '|' +
               QByteArray::number(t.seen) + '|' + field_bytes(t.handle) + '\n';
    }
    return out;
}

QList<ThreadEntry> read_threads_file_text(const QByteArray& bytes) {
    QList<ThreadEntry> threads;
    for (const QByteArray& line : split_list_file_lines(bytes)) {
        // Six cuts give the seven fields threads_file_text writes, taken by position. A shorter
        // line still reads, with its missing fields empty, and a further "|" would stay in the
        // last field.
        const QStringList f = split_line_fields(line, 6);
        ThreadEntry t;
        t.channel = f[0];
        t.root_id = f[1];
        t.text = f[2];
        t.name = f[3];
        t.last_activity = leading_int64(f[4]);
        t.seen = leading_int64(f[5]);
        t.handle = normalize_handle(f[6]);
        // The root id is the one field an entry cannot do without; a line lacking it is dropped.
        if (!t.root_id.isEmpty())
            threads.append(std::move(t));
    }
    return threads;
}

QByteArray dms_file_text(const QList<DmEntry>& dms) {
    QByteArray out;
    for (const DmEntry& d : dms) {
        out += field_bytes(d.peer) + '|' + field_bytes(d.last_text) + '|' +
               field_bytes(d.last_sender) + '|' + QByteArray::number(d.last) + '|' +
               QByteArray::number(d.seen) + '\n';
    }
    return out;
}

QList<DmEntry> read_dms_file_text(const QByteArray& bytes) {
    QList<DmEntry> dms;
    for (const QByteArray& line : split_list_file_lines(bytes)) {
        const QStringList f = split_line_fields(line, 4);
        // The fields go in by position, so this order must match both DmEntry's declaration and
        // what dms_file_text writes.
        DmEntry d{f[0], f[1], f[2], leading_int64(f[3]), leading_int64(f[4])};
        if (!d.peer.isEmpty())
            dms.append(std::move(d));
    }
    return dms;
}

QByteArray hidden_file_text(const QSet<QString>& ids) {
    QByteArray out;
    // A QSet has no fixed order, so the same ids may be written in a different order another time;
    // the reader puts them into a set again.
    for (const QString& id : ids) {
        if (!id.isEmpty())
            out += to_utf8(id) + '\n';
    }
    return out;
}

QSet<QString> read_hidden_file_text(const QByteArray& bytes) {
    QSet<QString> ids;
    for (const QByteArray& line : split_list_file_lines(bytes))
        ids.insert(QString::fromUtf8(line));
    return ids;
}

QByteArray channel_names_file_text(const QStringList& names) {
    QByteArray out;
    for (const QString& name : names)
        out += field_bytes(name) + '\n';
    return out;
}

QStringList read_channel_names_text(const QByteArray& bytes, bool skip_txids) {
    QStringList names;
    for (const QByteArray& line : split_list_file_lines(bytes)) {
        const QString name = trim(QString::fromUtf8(line));
        // The first spelling of a name is kept and later ones that iequals_trimmed finds equal are
        // skipped, so the list keeps file order without duplicates. Names of 64 hex digits are
        // dropped only when the caller asks for it.
        if (name.isEmpty() || (skip_txids && is_txid_text(name)) || holds_name(names, name))
            continue;
        names.append(name);
    }
    return names;
}

void clamp_slot_to_area(WindowSlot& slot, int min_w, int min_h, const QRect& area) {
    // The minimum size is applied before the area is looked at, so it holds even when the area is
    // empty and the position stays as it was.
    slot.width = std::max(slot.width, min_w);
    slot.height = std::max(slot.height, min_h);
    if (area.isEmpty())
        return;
    // 64-bit sums: a hand-edited file may hold numbers near the int limits.
    const std::int64_t right = std::int64_t{area.left()} + area.width();
    // Top plus height is the edge just past the last row; QRect::bottom() would give one less.
    const std::int64_t bottom = std::int64_t{area.top()} + area.height();
    std::int64_t x = slot.x;
    std::int64_t y = slot.y;
    // Keeps at least 60 pixels of width and 40 of height before the far edges. In an area of 1920
    // by 1040 at 0,0, a slot at 3000,2000 moves to 1860,1000.
    if (x + 60 > right)
        x = right - 60;
    if (y + 40 > bottom)
        y = bottom - 40;
    // A window hanging out on the left may stay there while 60 pixels of it still show: with width
    // 300, x = -200 is kept and x = -290 becomes the left edge.
    if (x + slot.width < std::int64_t{area.left()} + 60)
        x = area.left();
    // Tested after the bottom edge, so the top wins when the area is less than 40 pixels high.
    if (y < area.top())
        y = area.top();
    slot.x = clamp_to_int(x);
    slot.y = clamp_to_int(y);
}

// The direct-message and thread places come from the arguments; layout.dm, layout.dm_list and
// layout.thread are not written.
QByteArray window_layout_file_text(const WindowLayout& layout, const QList<WindowSlot>& dm_lines,
                                   const WindowSlot& thread) {
    QByteArray out;
    for (const WindowSlot& dm : dm_lines)
        append_slot_line(out, "dm", dm);
    append_slot_line(out, "msg", layout.msg);
    append_slot_line(out, "thread", thread);
    append_slot_line(out, "threads", layout.threads);
    append_slot_line(out, "contacts", layout.contacts);
    append_slot_line(out, "chlist", layout.chlist);
    // Written without append_slot_line, because the fifth number here is the show state, 3 or 1,
    // and there is no key.
    if (layout.main.valid) {
        const WindowSlot& m = layout.main;
        out += "main " + QByteArray::number(m.x) + ' ' + QByteArray::number(m.y) + ' ' +
               QByteArray::number(m.width) + ' ' + QByteArray::number(m.height) + ' ' +
               QByteArray::number(layout.main_show_state == 3 ? 3 : 1) + '\n';
    }
    return out;
}

void read_window_layout_lines(const QByteArray& bytes, WindowLayout& layout,
                              const WorkAreaOf& work_area) {
    // A window kind without a usable line keeps the place the layout already had, and for kinds
    // other than "dm" a later line replaces an earlier one.
    for (const QByteArray& piece : read_line_pieces(bytes, kLayoutLinePiece))
        read_layout_line(piece, layout, work_area);
}

}  // namespace vn
