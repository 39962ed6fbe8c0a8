// The program's fonts. The Windows faces become installed Debian fonts of the
// same kind: a sans for "Segoe UI", a mono for "Consolas" and a condensed
// sans for "Bahnschrift" (the DejaVu families; CJK text falls back to the
// system's CJK font).
#pragma once

#include <QFont>

namespace vn {

struct AppFonts {
    QFont ui;          // sans 16 px
    QFont input;       // sans 22 px
    QFont bold20;      // sans 20 px bold
    QFont semibold15;  // sans 15 px semibold
    QFont console;     // mono 15 px: the chat log
    QFont semibold13;  // sans 13 px semibold
    QFont semibold12;  // sans 12 px semibold
    QFont channel;     // condensed sans 24 px bold
    QFont balance;     // condensed sans 18 px bold
};

// Created on first use; needs a QGuiApplication.
const AppFonts& app_fonts();

}  // namespace vn
