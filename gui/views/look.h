// The look of VelkoNode as far as the shell uses it: the 16-entry theme
// palette, the loading bar of the header band with its 80 ms animation step,
// and the version texts.
#pragma once

#include <QRgb>
#include <QString>

#include <array>

namespace vn {

// Palette entries by role.
inline constexpr int kLabelBackground = 0;
inline constexpr int kEditBackground = 1;
inline constexpr int kCaptionBackground = 2;
inline constexpr int kSideBarBorder = 3;
inline constexpr int kTextColour = 4;
inline constexpr int kSystemColour = 5;
inline constexpr int kAccentColour = 6;
inline constexpr int kOwnMessageColour = 7;
inline constexpr int kOtherMessageColour = 8;
inline constexpr int kOwnWhisperColour = 9;
inline constexpr int kOtherWhisperColour = 10;
inline constexpr int kSidePanelColour = 14;
// Not inline: the node library's console colours have their own
// vn::kWelcomeColour, and inline variables of one name are merged into one.
constexpr int kWelcomeColour = 15;

// Fixed colours of the chat.
inline constexpr QRgb kJoinNoticeOrange = 0xFFFF8C24;
inline constexpr QRgb kThreadNoteAmber = 0xFFFFB040;

using ThemePalette = std::array<QRgb, 16>;

// The palette in force (the dark palette of the first theme until themes
// are applied).
const ThemePalette& theme_palette();

// Replaces the palette in force (apply_theme does).
void set_theme_palette(const ThemePalette& palette);

// Applies the saved theme and brightness everywhere (gui/webview/theme_apply.cpp).
void apply_theme();

// The header band's loading bar. It shows from program start, before the
// node has said anything, and gives way to the logo only once the node has
// reported 100 and the bar has stayed there for a few ticks.
struct LoadingBar {
    int target = 0;      // percent the bar moves towards
    double shown = 0.0;  // percent drawn
    bool visible = true;
    int hold = 0;  // ticks in a row at 100
};

LoadingBar& loading_bar();

// The 80 ms animation step: stars, the mention highlight's flashing and end,
// the loading bar's easing, the active backdrop; asks for a header repaint
// when animated.
void backdrop_tick();

// Ticks since start (the channel label flashes by it).
int& animation_tick_counter();

// The channel label's text colour: the accent entry, alternating with orange
// every 6 ticks while the mention highlight runs.
inline constexpr QRgb kChannelFlashOrange = 0xFFFF7830;
QRgb channel_label_colour(const ThemePalette& palette, int tick, bool highlight);

// The version label's text colour: the system entry until the update check
// has answered, then red when a newer build exists, else the accent entry.
inline constexpr QRgb kUpdateAvailableRed = 0xFFFF5C48;
QRgb version_label_colour(const ThemePalette& palette, bool answered, bool update);

// This program's build number, and "%d.%03d" of a build number.
inline constexpr int kBuildNumber = 3003;
QString format_version(int build);

// The version caption: "version", a blank, and the build in version form.
QString version_label_text();

}  // namespace vn
