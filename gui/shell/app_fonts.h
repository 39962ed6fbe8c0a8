// The program's fonts. The Windows faces become installed Debian fonts of the
// same kind: a sans of Segoe UI's width (DejaVu Sans Condensed) for "Segoe
// UI", a mono for "Consolas" and a condensed sans for "Bahnschrift" (CJK
// text falls back to the system's CJK font). Each size is a Windows font height: the height of the
// character cell (ascent plus descent), as a positive height asks the
// Windows font mapper for. The windows' fixed control sizes were laid out
// for text of that height, so a face is made with the em that gives its
// line that many pixels.
#pragma once

#include <QFont>

namespace vn {

// The fonts by their cell heights in pixels.
struct AppFonts {
    QFont ui;          // sans 16
    QFont input;       // sans 22
    QFont bold20;      // sans 20 bold
    QFont semibold15;  // sans 15 semibold
    QFont console;     // mono 15: the chat log
    QFont semibold13;  // sans 13 semibold: the button font every drawn button's text uses
    QFont semibold12;  // sans 12 semibold
    QFont channel;     // condensed sans 24 bold
    QFont balance;     // condensed sans 18 bold
};

// The pixel em of `face` (its family, weight and stretch) whose ascent plus
// descent is `cell_height` pixels, rounded, at least 1.
int em_pixels_for_cell_height(const QFont& face, int cell_height);

// A font of the family with that cell height, weight (QFont::Weight) and,
// when asked, condensed stretch.
QFont cell_height_font(const char* family, int cell_height, int weight, bool condensed = false);

// Created on first use; needs a QGuiApplication.
const AppFonts& app_fonts();

}  // namespace vn
