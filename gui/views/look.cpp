// The palette, the loading bar, the 80 ms animation tick and the version
// texts. apply_theme is in gui/webview/theme_apply.cpp; the band's painting
// is in header_band.cpp.
#include "gui/views/look.h"

#include "gui/shell/gui_clock.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/ui_relabel.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/backdrop_scenes.h"
#include "gui/views/header_band.h"
#include "gui/views/html_view.h"
#include "gui/views/sound_effects.h"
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

int& animation_tick_counter() {
    static int ticks = 0;
    return ticks;
}

QRgb channel_label_colour(const ThemePalette& palette, int tick, bool highlight) {
    if (highlight && (tick / 6) % 2 != 0)
        return kChannelFlashOrange;
    return palette[kAccentColour];
}

QRgb version_label_colour(const ThemePalette& palette, bool answered, bool update) {
    if (!answered)
        return palette[kSystemColour];
    return update ? kUpdateAvailableRed : palette[kAccentColour];
}

void backdrop_tick() {
    BackdropScenes& scenes = backdrop_scenes();
    if (scenes.stars.empty())
        seed_starfield(scenes);
    const UiSettings& s = ui_settings();
    const GuiHooks& hooks = gui_hooks();
    const int tick = ++animation_tick_counter();
    // The side bar draws its own stars only while its page is not ready.
    if (tick % 4 == 0 && !side_view().ready && hooks.side_stars_moved)
        hooks.side_stars_moved();
    // While the highlight runs, every tick repaints the channel label: the
    // flash's step, or its own colour once the highlight has ended now.
    const bool highlight = mention_highlight_active();
    if (expire_mention_highlight(monotonic_ms()) && hooks.header_changed)
        hooks.header_changed();
    if (highlight && hooks.channel_label_changed)
        hooks.channel_label_changed();
    if (hooks.present_dots_tick)
        hooks.present_dots_tick(tick);
    LoadingBar& bar = loading_bar();
    const bool loading = bar.visible;
    if (loading) {
        bar.shown += (bar.target - bar.shown) * 0.28;
        if (bar.target < 100 && bar.shown > bar.target - 0.2) {
            bar.shown = bar.target;
            bar.hold = 0;
        } else if (bar.target >= 100 && bar.shown >= 99.2) {
            bar.shown = 100.0;
            if (++bar.hold >= kHideAfterTicks) {
                bar.visible = false;
                bar.hold = 0;
            }
        } else {
            bar.hold = 0;
        }
    }
    // Stars move every tick; the active theme's scene moves with them.
    const bool raining = !loading && s.theme != 1 && s.theme != 2 && backdrop_rain_mode() != 0;
    const std::vector<RainColumn> rain_before = raining ? scenes.rain : std::vector<RainColumn>{};
    advance_scenes(scenes, s.theme, backdrop_rain_mode());
    if (!hooks.backdrop_moved)
        return;
    // The rain alone repaints only the columns that moved; the loading bar
    // and the other scenes move all over the band.
    if (raining) {
        const QRegion moved = rain_moved_region(rain_before, scenes.rain, scenes.rain_rows);
        if (!moved.isEmpty())
            hooks.backdrop_moved(moved);
    } else if (loading || s.theme == 1 || s.theme == 2) {
        hooks.backdrop_moved(QRegion(whole_backdrop_rect()));
    }
}

QString format_version(int build) {
    if (build < 0)
        build = kBuildNumber;
    return QStringLiteral("%1.%2").arg(build / 1000).arg(build % 1000, 3, 10, QLatin1Char('0'));
}

QString version_label_text() {
    return ui_text("version") + QLatin1Char(' ') + format_version(kBuildNumber);
}

}  // namespace vn
