// The UI text lookup and the language choice.
#include "gui/shell/ui_texts.h"

#include <cstring>

#include "gui/shell/ui_settings.h"
#include "node/core/settings.h"

namespace vn {
namespace {

// Turns a text key into a string in the current language: the language index picks a table, the
// key is searched there and then in the English one, and the address markers are filled in last.
// The index lives in the shared settings, where the first call that finds it out of range replaces
// it with a detected one. The language list, the tables and the numbers in language_for_locale
// share one order, so a change to one must be made in the others.
constexpr UiLanguage kLanguages[kUiLanguageCount] = {
    {"en", "English"}, {"es", "Español"},   {"fr", "Français"},
    {"de", "Deutsch"}, {"pt", "Português"}, {"zh", "中文"},
};

const UiTextEntry* const kTables[kUiLanguageCount] = {kUiTextsEn, kUiTextsEs, kUiTextsFr,
                                                      kUiTextsDe, kUiTextsPt, kUiTextsZh};

// The row text of key, or null when the table has no such key. An exact,
// case-sensitive comparison; the linear walk is the table's search order.
const char* find_text(std::span<const UiTextEntry> rows, const char* key) {
    for (const UiTextEntry& row : rows) {
        if (row.key != nullptr && std::strcmp(row.key, key) == 0)
            return row.text;
    }
    return nullptr;
}

// The deployment's addresses inside two texts come from the built-in settings.
QString fill_markers(QString text) {
    if (text.contains(QLatin1Char('{'))) {
        text.replace(QLatin1String("{update_page}"),
                     QString::fromStdString(settings().update_page_url));
        text.replace(QLatin1String("{paymail_domain}"),
                     QString::fromStdString(settings().paymail_domain));
    }
    return text;
}

}  // namespace

const UiLanguage& ui_language_entry(int index) {
    if (index < 0 || index >= kUiLanguageCount)
        return kLanguages[0];
    return kLanguages[index];
}

int language_for_locale(const QLocale& locale) {
    switch (locale.language()) {
        case QLocale::Chinese:
            return 5;
        case QLocale::German:
            return 3;
        case QLocale::Spanish:
            return 1;
        case QLocale::French:
            return 2;
        case QLocale::Portuguese:
            return 4;
        default:
            return 0;
    }
}

int ui_language() {
    int& setting = ui_settings().language;
    // The cast turns -1 into a very large number, so one comparison rejects both negative values
    // and those from 6 up.
    if (static_cast<unsigned>(setting) < static_cast<unsigned>(kUiLanguageCount))
        return setting;
    // The user's interface language (LANGUAGE / LC_MESSAGES) first, then the
    // general locale.
    const QLocale system = QLocale::system();
    const QStringList ui_languages = system.uiLanguages();
    setting = ui_languages.isEmpty() ? language_for_locale(system)
                                     : language_for_locale(QLocale(ui_languages.first()));
    return setting;
}

std::span<const UiTextEntry> ui_text_rows(int language) {
    if (language < 0 || language >= kUiLanguageCount)
        language = 0;
    return {kTables[language], kUiTextRowCount};
}

QString lookup_ui_text(std::span<const UiTextEntry> rows, std::span<const UiTextEntry> english,
                       const char* key) {
    if (key == nullptr || *key == '\0')
        return {};
    const char* text = find_text(rows, key);
    // An empty text counts as not translated, just like a missing key.
    if (text == nullptr || *text == '\0')
        text = find_text(english, key);
    if (text == nullptr)
        return {};
    return fill_markers(QString::fromUtf8(text));
}

QString ui_text(const char* key) {
    if (key == nullptr)
        return {};
    return lookup_ui_text(ui_text_rows(ui_language()), ui_text_rows(0), key);
}

QString format_ui_text(const QString& pattern, const QStringList& values) {
    QString out;
    out.reserve(pattern.size() + 32);
    qsizetype next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('%') && i + 1 < pattern.size()) {
            const QChar f = pattern.at(i + 1);
            if (f == QLatin1Char('s') || f == QLatin1Char('d')) {
                // A value is copied as it is and the scan goes on in the pattern, so a "%s" inside
                // a value is not filled. The pattern "%s of %d" with the single value "3" gives "3
                // of ".
                if (next < values.size())
                    out += values.at(next);
                ++next;
                ++i;
                continue;
            }
            // Both percent signs are used up here, so "%%s" comes out as "%s" and takes no value.
            if (f == QLatin1Char('%')) {
                out += c;
                ++i;
                continue;
            }
        }
        // A "%" at the end or before another character is plain text: "5%x" stays "5%x".
        out += c;
    }
    return out;
}

}  // namespace vn
