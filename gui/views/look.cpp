// The palette, the loading bar and the version texts. Themes, backdrops and
// the star field are not drawn yet; the first theme's dark palette is used.
#include "gui/views/look.h"

#include "gui/shell/gui_hooks.h"
#include "gui/shell/ui_texts.h"

namespace vn {
namespace {

constexpr int kHideAfterTicks = 5;

ThemePalette& palette_slot() {
    static ThemePalette palette = {
        0xFF0B0F0D,  // 0 label background
        0xFF080C0A,  // 1 edit and chat-log background
        0xFF101412,  // 2 caption background
        0xFF2A2E2C,  // 3 side-bar border
        0xFFE4E8E6,  // 4 text
        0xFF8FA39A,  // 5 captions and system lines
        0xFF3CE6B4,  // 6 channel name and accents
        0xFFFFD166,  // 7 own messages
        0xFF9AD0FF,  // 8 others' messages
        0xFF1A1E1C, 0xFF202422, 0xFF262A28, 0xFF2C302E, 0xFF323634,
        0xFFC8D2CC,  // 14 side panel
        0xFF7CF2D0,  // 15 welcome line
    };
    return palette;
}

}  // namespace

const ThemePalette& theme_palette() {
    return palette_slot();
}

void apply_theme() {}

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
