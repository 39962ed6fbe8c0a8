// The palette, the loading bar and the version texts. Backdrops and the star
// field are not drawn yet. apply_theme is in gui/webview/theme_apply.cpp.
#include "gui/views/look.h"

#include "gui/shell/gui_hooks.h"
#include "gui/shell/ui_texts.h"
#include "gui/webview/theme_tables.h"

namespace vn {
namespace {

constexpr int kHideAfterTicks = 5;

ThemePalette& palette_slot() {
    // The first theme's dark table until the settings are applied.
    static ThemePalette palette = theme_table(0, true);
    return palette;
}

}  // namespace

const ThemePalette& theme_palette() {
    return palette_slot();
}

void set_theme_palette(const ThemePalette& palette) {
    palette_slot() = palette;
}

LoadingBar& loading_bar() {
    static LoadingBar bar;
    return bar;
}

void backdrop_tick() {
    LoadingBar& bar = loading_bar();
    if (!bar.visible)
        return;
    bar.shown += (bar.target - bar.shown) * 0.28;
    if (bar.target < 100 && bar.target - bar.shown < 0.2 && bar.target - bar.shown > -0.2) {
        bar.shown = bar.target;
    }
    if (bar.target >= 100 && bar.shown >= 99.2) {
        bar.shown = 100.0;
        if (++bar.hold >= kHideAfterTicks) {
            bar.visible = false;
            bar.hold = 0;
        }
    } else {
        bar.hold = 0;
    }
    if (gui_hooks().header_changed)
        gui_hooks().header_changed();
}

QString format_version(int build) {
    return QStringLiteral("%1.%2").arg(build / 1000).arg(build % 1000, 3, 10, QLatin1Char('0'));
}

QString version_label_text() {
    return tr("version") + QLatin1Char(' ') + format_version(kBuildNumber);
}

}  // namespace vn
