// The GUI's user settings (theme, sounds, timestamps, font size, language,
// lookup, Auto Pay, spending chart, indexer), held on the UI thread, and the
// three files that keep them: vn_ui.txt (key=value lines in a fixed order),
// vn_font.txt (the font size alone) and vn_indexer.txt (shared with VNS).
#pragma once

#include <QByteArray>

namespace vn {

struct UiSettings {
    int theme = 0;               // 0 Velko, 1 Rose, 2 Golden Dragon
    bool dark = true;            // dark variant of the theme
    bool sfx = false;            // sound effects on
    int sfx_theme = 0;           // 0 default, 1 sci-fi, 2 flowers, 3 dragon
    bool timestamps = true;      // time stamps shown in the chat ("ts")
    int font_px = 15;            // chat font size in pixels, 11..24
    int language = -1;           // 0..5; -1 while not chosen ("lang")
    bool lookup = true;          // channel lookup (presence) on
    bool autopay = false;        // the user's Auto Pay choice ...
    bool autopay_known = false;  // ... valid only once this is set
    int spend_range = 1;         // 0 24 h, 1 7 days, 2 3 months, 3 1 year, 4 all
    int spend_style = 0;         // 0 chart, 1 line graph
    int indexer = 2;             // 0 WhatsOnChain, 1 JungleBus, 2 Virodu Dozad
};

inline constexpr int kMinFontPx = 11;
inline constexpr int kMaxFontPx = 24;

// The process-wide settings (UI thread only).
UiSettings& ui_settings();

// Reads vn_font.txt, vn_indexer.txt and vn_ui.txt, in that order, into
// ui_settings(); a missing file keeps what was there.
void load_ui_settings();

// Rewrites vn_ui.txt and then, when that worked, vn_font.txt.
void save_ui_settings();

// Reads vn_indexer.txt into the indexer setting (kept when the file is missing
// or empty). Named apart from the node's reader of the same file, which the
// GUI links too and which reads it by other rules.
void read_gui_indexer_choice();

// Writes the indexer setting to vn_indexer.txt as "woc", "junglebus" or "oi".
void save_indexer_choice();

}  // namespace vn
