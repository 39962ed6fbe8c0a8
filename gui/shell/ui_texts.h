// The UI texts in six languages: the language list, the current language
// (detected from the system locale until the user chooses one) and `ui_text`,
// a name no Qt class has, so a call inside a QObject never finds QObject::tr.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

#include <span>

#include "gui/shell/ui_text_table.h"

namespace vn {

inline constexpr int kUiLanguageCount = 6;

struct UiLanguage {
    const char* code;          // written to the settings file: "en", "es", ...
    const char* display_name;  // shown in the language chooser, never translated
};

// The language list, index 0 to 5; an index outside that range gives English.
const UiLanguage& ui_language_entry(int index);

// The current language (0..5). While the setting is unset (-1) or out of range
// it is detected from the system locale once and stored in the setting.
int ui_language();

// The language index for a locale: Chinese 5, German 3, Spanish 1, French 2,
// Portuguese 4, anything else English (0).
int language_for_locale(const QLocale& locale);

// The text of a key in the current language; the English text when that
// language's text is empty; empty for a null, empty or unknown key. Keys are
// ASCII and case-sensitive.
QString ui_text(const char* key);

// The rows of one language (0..5).
std::span<const UiTextEntry> ui_text_rows(int language);

// The lookup `ui_text` runs, on given tables: the text of key in `rows`, else the
// text of key in `english`, with the deployment markers filled in.
QString lookup_ui_text(std::span<const UiTextEntry> rows, std::span<const UiTextEntry> english,
                       const char* key);

// Fills "%s" and "%d" fields of a table text in order with the given values
// ("%%" stays a percent sign); missing values leave the field empty.
QString format_ui_text(const QString& pattern, const QStringList& values);

}  // namespace vn
