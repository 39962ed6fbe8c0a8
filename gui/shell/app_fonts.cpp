// The program's fonts.
#include "gui/shell/app_fonts.h"

namespace vn {
namespace {

QFont make_font(const char* family, int pixels, int weight, bool condensed = false) {
    QFont font(QString::fromLatin1(family));
    font.setPixelSize(pixels);
    font.setWeight(static_cast<QFont::Weight>(weight));
    if (condensed)
        font.setStretch(QFont::Condensed);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

constexpr const char* kSans = "DejaVu Sans";
constexpr const char* kMono = "DejaVu Sans Mono";

}  // namespace

const AppFonts& app_fonts() {
    static const AppFonts fonts{
        make_font(kSans, 16, QFont::Normal),     make_font(kSans, 22, QFont::Normal),
        make_font(kSans, 20, QFont::Bold),       make_font(kSans, 15, QFont::DemiBold),
        make_font(kMono, 15, QFont::Normal),     make_font(kSans, 13, QFont::DemiBold),
        make_font(kSans, 12, QFont::DemiBold),   make_font(kSans, 24, QFont::Bold, true),
        make_font(kSans, 18, QFont::Bold, true),
    };
    return fonts;
}

}  // namespace vn
