// The GUI settings and their files.
#include "gui/shell/ui_settings.h"

#include <QString>

#include <cstring>
#include <limits>

#include "gui/shell/gui_text.h"
#include "gui/shell/ui_texts.h"
#include "gui/shell/userinfo_file_rules.h"
#include "gui/shell/userinfo_files.h"

namespace vn {
namespace {

// Holds the settings in one process-wide object and moves them to and from their files. The byte
// formats belong to the rules functions called here; this code decides the order of the files and
// what a failed read or write does. Each file that can be read is laid over the values already
// held.
constexpr const char* kUiFile = "vn_ui.txt";
constexpr const char* kFontFile = "vn_font.txt";
constexpr const char* kIndexerFile = "vn_indexer.txt";

constexpr qsizetype kSmallSettingsFileBytes = 31;  // the font and indexer files

}  // namespace

UiSettings& ui_settings() {
    static UiSettings settings;
    return settings;
}

void load_ui_settings() {
    UiSettings& s = ui_settings();
    QByteArray bytes;
    if (read_userinfo_file(kFontFile, &bytes, kSmallSettingsFileBytes))
        read_font_file_text(bytes, s);
    read_gui_indexer_choice();
    // Read last, so a valid "font=" line here wins over the size from the font file.
    if (read_userinfo_file(kUiFile, &bytes))
        read_ui_settings_text(bytes, s);
}

void save_ui_settings() {
    // Settles an unset language first, so the file gets a real code and not the -1.
    const int language = ui_language();
    const UiSettings& s = ui_settings();
    if (!write_userinfo_file(kUiFile, ui_settings_file_text(s, language)))
        return;
    write_userinfo_file(kFontFile, QByteArray::number(s.font_px) + '\n');
}

void read_gui_indexer_choice() {
    QByteArray bytes;
    if (read_userinfo_file(kIndexerFile, &bytes, kSmallSettingsFileBytes))
        ui_settings().indexer = indexer_from_choice_text(bytes, ui_settings().indexer);
}

void save_indexer_choice() {
    write_userinfo_file(kIndexerFile, indexer_file_text(ui_settings().indexer));
}

}  // namespace vn
