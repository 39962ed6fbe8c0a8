// The built-in text table of the VelkoNode user interface: one array of
// (key, text) rows per language, all in the same key order, compiled in.
#pragma once

#include <cstddef>

namespace vn {

inline constexpr std::size_t kUiTextRowCount = 271;

// One row of one language. Texts are UTF-8; "%s" and "%d" are filled by the
// caller, and "{update_page}" / "{paymail_domain}" by the lookup from settings.
struct UiTextEntry {
    const char* key;
    const char* text;
};

// The rows of each language, in table order (the order of the language list).
extern const UiTextEntry kUiTextsEn[kUiTextRowCount];
extern const UiTextEntry kUiTextsEs[kUiTextRowCount];
extern const UiTextEntry kUiTextsFr[kUiTextRowCount];
extern const UiTextEntry kUiTextsDe[kUiTextRowCount];
extern const UiTextEntry kUiTextsPt[kUiTextRowCount];
extern const UiTextEntry kUiTextsZh[kUiTextRowCount];

}  // namespace vn
