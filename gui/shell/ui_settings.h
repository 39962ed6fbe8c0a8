// The GUI's user settings (theme, sounds, timestamps, font size, language,
// lookup, Auto Pay, spending chart, indexer), held on the UI thread.
#pragma once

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

// The process-wide settings (UI thread only).
UiSettings& ui_settings();

// Reads the settings files into ui_settings(); missing files keep the defaults.
void load_ui_settings();

// Rewrites the settings files from ui_settings().
void save_ui_settings();

// Writes the indexer-choice file shared with VNS (node/chain/indexer_choice.h
// reads it: a second vn::read_indexer_choice() here would clash with that one
// when the GUI links the node library).
void save_indexer_choice();

}  // namespace vn
