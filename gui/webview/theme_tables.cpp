// The colour tables.
#include "gui/webview/theme_tables.h"

namespace vn {
namespace {

// Index: theme * 2 + dark.
constexpr ThemePalette kPalettes[6] = {
    // theme 0 light
    {0xFFA4A8A6, 0xFFC6C8C6, 0xFF121812, 0xFF0A9646, 0xFF080C0A, 0xFF006E40, 0xFF008246, 0xFF006E60,
     0xFF8C5810, 0xFF185040, 0xFF006E52, 0xFFA8B0AC, 0xFF98A89E, 0xFF100A0C, 0xFFF0F8EC,
     0xFF005248},
    // theme 0 dark
    {0xFF080808, 0xFF000000, 0xFF0A0A0A, 0xFF204E30, 0xFFE2E8E2, 0xFF6E8C76, 0xFF2E8C3E, 0xFF50FFDC,
     0xFFDCA848, 0xFF185A46, 0xFF50C88C, 0xFF101010, 0xFF202420, 0xFFFFFFFF, 0xFFECEEEC,
     0xFF46A860},
    // theme 1 light
    {0xFFA8A2A4, 0xFFC8C2C4, 0xFF140E10, 0xFF962852, 0xFF0C080A, 0xFF6E3048, 0xFF8C2848, 0xFF006E60,
     0xFFA81848, 0xFF782440, 0xFFB02C60, 0xFFB0A4A8, 0xFFA4949C, 0xFF100A0C, 0xFFF0E8EC,
     0xFF8C2444},
    // theme 1 dark
    {0xFF080808, 0xFF000000, 0xFF0A0A0A, 0xFF4E2030, 0xFFE8E2E4, 0xFF8C6E76, 0xFFA03E58, 0xFF50FFDC,
     0xFFDC8CA0, 0xFF5A1E32, 0xFFC8788C, 0xFF101010, 0xFF241C20, 0xFFFFFFFF, 0xFFECE8EA,
     0xFFA8506C},
    // theme 2 light
    {0xFFA8A49C, 0xFFC8C4BA, 0xFF14100A, 0xFFA87018, 0xFF0C0A06, 0xFF78501C, 0xFFA86C10, 0xFF006E60,
     0xFF8C5408, 0xFF784818, 0xFF945414, 0xFFB0A898, 0xFFA49C88, 0xFF100C08, 0xFFF0EADC,
     0xFF8C5008},
    // theme 2 dark
    {0xFF080808, 0xFF000000, 0xFF0A0A0A, 0xFF4E3A1C, 0xFFE8E4DA, 0xFF8C7C60, 0xFFB48C38, 0xFF50FFDC,
     0xFFD4A850, 0xFF503810, 0xFFC49438, 0xFF101010, 0xFF242018, 0xFFFFFFFF, 0xFFECEAE2,
     0xFFC49840},
};

// Rows follow the order of kPalettes, since table_index serves both tables: each line holds one
// theme, light entry first, then dark. The values in an entry are window_bg, list_bg and text,
// matched by position, so reordering the struct's fields would silently swap colours.
constexpr ToolWindowColours kToolColours[6] = {
    {0xFFA8ACAA, 0xFFC4C6C4, 0xFF0C1C14}, {0xFF161816, 0xFF080A08, 0xFFF0F4F0},
    {0xFFB0A8AC, 0xFFC6C0C2, 0xFF28101C}, {0xFF181416, 0xFF0A080A, 0xFFF4ECF0},
    {0xFFB0AAA0, 0xFFC6C2B8, 0xFF281C0C}, {0xFF181612, 0xFF0A0906, 0xFFF4F0E4},
};

// Keeps the index within 0 to 5 for any int, so the lookups below need no bounds check of their
// own. A further theme needs two rows in both tables as well as a change here.
int table_index(int theme, bool dark) {
    const int t = (theme == 1 || theme == 2) ? theme : 0;
    // Theme 2 dark gives 2 * 2 + 1 = 5, the last row; theme 7 light falls back to 0.
    return t * 2 + (dark ? 1 : 0);
}

}  // namespace

ThemePalette theme_table(int theme, bool dark) {
    return kPalettes[table_index(theme, dark)];
}

ToolWindowColours tool_window_table(int theme, bool dark) {
    return kToolColours[table_index(theme, dark)];
}

// Takes no theme: all three share these greys. Pass caption_text_colour the same flag, so that
// light text lands on the dark caption and dark text on the light one.
QRgb caption_colour(bool dark) {
    return dark ? 0xFF323436 : 0xFF828486;
}

QRgb caption_text_colour(bool dark) {
    return dark ? 0xFFD6D8DA : 0xFF18181A;
}

}  // namespace vn
