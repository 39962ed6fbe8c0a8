// The program's fonts stand for Windows fonts given by their cell height: a
// font made for a height has a line (ascent plus descent) of that many
// pixels, whatever the face's own proportions.
#include <gtest/gtest.h>

#include <QFontMetricsF>

#include <cmath>

#include "gui/shell/app_fonts.h"

namespace vn {
namespace {

TEST(AppFontsTest, EachFontsLineIsItsCellHeight) {
    const AppFonts& f = app_fonts();
    const struct {
        const QFont& font;
        int cell_height;
    } rows[] = {{f.ui, 16},         {f.input, 22},   {f.bold20, 20},
                {f.semibold15, 15}, {f.console, 15}, {f.semibold13, 13},
                {f.semibold12, 12}, {f.channel, 24}, {f.balance, 18}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.cell_height);
        const QFontMetricsF metrics(row.font);
        // Whole pixels of em: the line comes within half an em pixel's line.
        EXPECT_LE(std::abs(metrics.ascent() + metrics.descent() - row.cell_height), 1.0);
        EXPECT_LT(row.font.pixelSize(), row.cell_height);
    }
}

TEST(AppFontsTest, TheEmFollowsTheFacesProportions) {
    // Faces of different proportions: the em found gives each a line of the
    // asked height.
    QFont sans(QStringLiteral("DejaVu Sans"));
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    for (int height : {12, 16, 40}) {
        SCOPED_TRACE(height);
        for (const QFont& face : {sans, mono}) {
            QFont sized(face);
            sized.setPixelSize(em_pixels_for_cell_height(face, height));
            const QFontMetricsF metrics(sized);
            EXPECT_LE(std::abs(metrics.ascent() + metrics.descent() - height), 1.0);
        }
    }
    // The smallest height still gives a font.
    EXPECT_EQ(em_pixels_for_cell_height(sans, 0), 1);
}

}  // namespace
}  // namespace vn
