// The program's fonts.
#include "gui/shell/app_fonts.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace vn {
namespace {

// The face's line (ascent plus descent) per pixel of its em, measured once
// at a large size where hinting does not round it.
double line_per_em(const QFont& face) {
    constexpr int kReference = 256;
    QFont probe(face);
    probe.setPixelSize(kReference);
    const QFontMetricsF metrics(probe);
    const double line = metrics.ascent() + metrics.descent();
    return line > 0 ? line / kReference : 1.0;
}

}  // namespace

int em_pixels_for_cell_height(const QFont& face, int cell_height) {
    const double em = cell_height / line_per_em(face);
    return std::max(1, static_cast<int>(std::lround(em)));
}

QFont cell_height_font(const char* family, int cell_height, int weight, bool condensed) {
    QFont font(QString::fromLatin1(family));
    font.setWeight(static_cast<QFont::Weight>(weight));
    if (condensed)
        font.setStretch(QFont::Condensed);
    font.setHintingPreference(QFont::PreferFullHinting);
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setPixelSize(em_pixels_for_cell_height(font, cell_height));
    return font;
}

namespace {

constexpr const char* kSans = "DejaVu Sans";
constexpr const char* kMono = "DejaVu Sans Mono";

}  // namespace

const AppFonts& app_fonts() {
    // The sans faces are condensed: Segoe UI, which the layouts were drawn
    // with, is as narrow as DejaVu Sans Condensed, and the plain width cut
    // button and hint texts short in the fixed control sizes.
    static const AppFonts fonts{
        cell_height_font(kSans, 16, QFont::Normal, true),
        cell_height_font(kSans, 22, QFont::Normal, true),
        cell_height_font(kSans, 20, QFont::Bold, true),
        cell_height_font(kSans, 15, QFont::DemiBold, true),
        cell_height_font(kMono, 15, QFont::Normal),
        cell_height_font(kSans, 13, QFont::DemiBold, true),
        cell_height_font(kSans, 12, QFont::DemiBold, true),
        cell_height_font(kSans, 24, QFont::Bold, true),
        cell_height_font(kSans, 18, QFont::Bold, true),
    };
    return fonts;
}

}  // namespace vn
