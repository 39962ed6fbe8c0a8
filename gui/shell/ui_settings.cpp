// The GUI settings and their files.
#include "gui/shell/ui_settings.h"

#include <QString>

#include <cstring>
#include <limits>

#include "gui/shell/gui_text.h"
#include "gui/shell/ui_texts.h"
#include "gui/shell/userinfo_files.h"

namespace vn {
namespace {

constexpr const char* kUiFile = "vn_ui.txt";
constexpr const char* kFontFile = "vn_font.txt";
constexpr const char* kIndexerFile = "vn_indexer.txt";

constexpr qsizetype kSmallFileRead = 31;  // the font and indexer files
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
        if (space && !token.isEmpty())
            break;
        if (!space)
            token += c;
        if (token.size() == kLanguageTokenMax)
            break;
    }
    if (token.isEmpty())
        return;
    for (int i = 0; i < kUiLanguageCount; ++i) {
        if (qstricmp(token.constData(), ui_language_entry(i).code) == 0) {
            setting = i;
            return;
        }
    }
}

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
        s.autopay_known = true;
    } else if (value_of("spend_range=", &v)) {
        take_in_range(v, 0, 4, s.spend_range);
    } else if (value_of("spend_style=", &v)) {
        take_in_range(v, 0, 1, s.spend_style);
    }
}

}  // namespace

UiSettings& ui_settings() {
    static UiSettings settings;
    return settings;
}

void read_font_file_text(const QByteArray& bytes, UiSettings& settings) {
    const QByteArray head = bytes.left(kSmallFileRead);
    if (!head.isEmpty())
        take_in_range(head, kMinFontPx, kMaxFontPx, settings.font_px);
}

void read_ui_settings_text(const QByteArray& bytes, UiSettings& settings) {
    for (const QByteArray& piece : read_line_pieces(bytes, kUiLinePiece))
        read_ui_settings_piece(piece, settings);
}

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
    if (s.autopay_known)
        line("autopay", s.autopay ? 1 : 0);
    line("spend_range", s.spend_range);
    line("spend_style", s.spend_style);
    return out;
}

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

void load_ui_settings() {
    UiSettings& s = ui_settings();
    QByteArray bytes;
    if (read_userinfo_file(kFontFile, &bytes, kSmallFileRead))
        read_font_file_text(bytes, s);
    read_gui_indexer_choice();
    if (read_userinfo_file(kUiFile, &bytes))
        read_ui_settings_text(bytes, s);
}

void save_ui_settings() {
    const int language = ui_language();
    const UiSettings& s = ui_settings();
    if (!write_userinfo_file(kUiFile, ui_settings_file_text(s, language)))
        return;
    write_userinfo_file(kFontFile, QByteArray::number(s.font_px) + '\n');
}

void read_gui_indexer_choice() {
    QByteArray bytes;
    if (read_userinfo_file(kIndexerFile, &bytes, kSmallFileRead))
        ui_settings().indexer = indexer_from_choice_text(bytes, ui_settings().indexer);
}

void save_indexer_choice() {
    write_userinfo_file(kIndexerFile, indexer_file_text(ui_settings().indexer));
}

}  // namespace vn
