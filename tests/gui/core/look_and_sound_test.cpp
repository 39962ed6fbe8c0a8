// The drawn look and the sound clips: scene generators, cursor files, the WAV
// reader and resampler, and the header band painted into an image.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "gui/shell/gui_clock.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/ui_settings.h"
#include "gui/views/backdrop_scenes.h"
#include "gui/views/cursor_files.h"
#include "gui/views/header_band.h"
#include "gui/views/html_view.h"
#include "gui/views/look.h"
#include "gui/views/sound_effects.h"
#include "gui/views/wav_audio.h"
#include "gui/views/window_dress.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

std::string le(std::uint32_t v, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

std::string wav(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                const std::string& data, std::uint32_t data_size_claim = 0) {
    std::string fmt = le(tag, 2) + le(channels, 2) + le(rate, 4) + le(rate * channels * 2, 4) +
                      le(channels * 2, 2) + le(bits, 2);
    std::string body = "WAVEfmt " + le(16, 4) + fmt + "LIST" + le(3, 4) + "abc" +
                       std::string(1, '\0') + "data" +
                       le(data_size_claim ? data_size_claim : data.size(), 4) + data;
    return "RIFF" + le(static_cast<std::uint32_t>(body.size()), 4) + body;
}

std::string mono_samples(std::initializer_list<std::int16_t> v) {
    std::string s;
    for (std::int16_t x : v)
        s += le(static_cast<std::uint16_t>(x), 2);
    return s;
}

TEST(BackdropScenes, GeneratorAndLayouts) {
    for (std::uint32_t s : {0u, 1u, 0xDEADBEEFu})
        EXPECT_EQ(lcg_next(lcg_next(s)), s * 389569705u + 1196435762u);
    EXPECT_EQ(four_letter_seed("Velk"), 0x56656C6Bu);
    BackdropScenes a;
    seed_starfield(a);
    ASSERT_EQ(a.stars.size(), 160u);
    const std::uint32_t s1 = lcg_next(four_letter_seed("Velk")), s2 = lcg_next(s1);
    EXPECT_EQ(a.stars[0].x, static_cast<int>((s1 >> 16) % 252));
    EXPECT_EQ(a.stars[0].y, static_cast<int>((s2 >> 16) % 2400));
    EXPECT_EQ(a.stars[0].colour, 0xFFC8E6FFu);
    EXPECT_EQ(a.stars[5].colour, 0xFFFFECB4u);
    // A 300-pixel window leaves a 48-pixel backdrop.
    layout_matrix_rain(a, 48, 96);
    layout_rose_petals(a, 48, 96);
    layout_dragon_scene(a, 48, 96);
    EXPECT_EQ(a.rain.size(), 3u);
    EXPECT_EQ(a.rain_rows, 5);
    EXPECT_EQ(a.roses.size(), 4u);
    EXPECT_EQ(a.petals.size(), 14u);
    EXPECT_EQ(a.dragons.size(), 3u);
    EXPECT_EQ(a.sparks.size(), 28u);
    EXPECT_EQ(a.dragons[1].direction, -1);
    BackdropScenes b;
    layout_dragon_scene(b, 48, 96);
    layout_rose_petals(b, 48, 96);
    EXPECT_EQ(b.sparks[7].x, a.sparks[7].x);
    EXPECT_EQ(b.petals[3].y, a.petals[3].y);
    // A rain column restarts above the band; a left-flying dragon wraps.
    a.rain[0].head = 40;
    advance_scenes(a, 0, 1);
    EXPECT_LE(a.rain[0].head, -6.0f);
    EXPECT_GE(a.rain[0].head, -25.0f);
    a.dragons[1].x = -149.9f;
    advance_scenes(a, 2, 1);
    EXPECT_EQ(a.dragons[1].x, 48.0f + 150.0f);
    a.petals[0].y = 104.5f;
    advance_scenes(a, 1, 0);
    EXPECT_EQ(a.petals[0].y, -6.0f);
}

TEST(CursorFiles, LayoutHotSpotsAndMask) {
    CursorPixels one{};
    put_pixel(one, 3, 3, 0xFF28ECD6);
    const CursorPixels once = one;
    put_pixel(one, 3, 3, 0xFF28ECD6);
    EXPECT_EQ(one, once);
    put_pixel(one, 40, 3, 0xFF28ECD6);
    EXPECT_EQ(one, once);
    for (const auto& [pixels, hot] :
         {std::pair{draw_arrow_cursor(), 1}, std::pair{draw_hand_cursor(), 13}}) {
        const std::string f = cur_file_bytes(pixels, hot);
        ASSERT_EQ(f.size(), 4286u);
        EXPECT_EQ(f.substr(0, 22), le(0, 2) + le(2, 2) + le(1, 2) + "\x20\x20" +
                                       std::string(2, '\0') + le(hot, 2) + le(1, 2) + le(4264, 4) +
                                       le(22, 4));
        EXPECT_EQ(f.substr(22, 24), le(40, 4) + le(32, 4) + le(64, 4) + le(1, 2) + le(32, 2) +
                                        le(0, 4) + le(4096, 4));
        // Bottom row first; bit 7 of a mask byte is the row's leftmost pixel.
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const std::uint8_t alpha = pixels[static_cast<std::size_t>((y * 32 + x) * 4 + 3)];
                const std::size_t row = static_cast<std::size_t>(31 - y);
                EXPECT_EQ(static_cast<std::uint8_t>(f[62 + row * 128 + x * 4 + 3]), alpha);
                const bool masked =
                    (static_cast<std::uint8_t>(f[4158 + row * 4 + x / 8]) >> (7 - x % 8)) & 1;
                EXPECT_EQ(masked, alpha < 16) << x << "," << y;
                EXPECT_LE(alpha == 255 ? 0 : alpha, 170);
            }
        }
        EXPECT_EQ(f, cur_file_bytes(hot == 1 ? draw_arrow_cursor() : draw_hand_cursor(), hot));
    }
    // The arrow's tip is drawn, its far corner is not.
    const CursorPixels arrow = draw_arrow_cursor();
    EXPECT_EQ(arrow[(1 * 32 + 1) * 4 + 3], 255);
    EXPECT_EQ(arrow[(31 * 32 + 31) * 4 + 3], 0);
}

TEST(WavAudio, ReaderAcceptsOnlyChecked16BitPcm) {
    const std::string data16 = mono_samples({1, 2, 3, 4, 5, 6, 7, 8});
    struct Case {
        std::string file;
        bool ok;
    } cases[] = {
        {wav(1, 1, 22050, 16, data16), true},
        {wav(1, 1, 22050, 8, data16), false},
        {wav(3, 1, 22050, 16, data16), false},
        {wav(1, 1, 7999, 16, data16), false},
        {wav(1, 0, 22050, 16, data16), false},
        {wav(1, 1, 22050, 16, mono_samples({1, 2})), false},
        {wav(1, 1, 22050, 16, data16, 1000), false},
        {"RIFX" + wav(1, 1, 22050, 16, data16).substr(4), false},
        {wav(1, 1, 22050, 16, data16).substr(0, 43), false},
        {wav(1, 1, 22050, 16, std::string(4194304, '\0')), false},
    };
    for (const Case& c : cases) {
        WavFormat f;
        std::string pcm;
        EXPECT_EQ(read_wav_bytes(c.file, f, pcm), c.ok) << c.file.size();
        if (c.ok) {
            EXPECT_EQ(pcm, data16);
            EXPECT_EQ(f.samples_per_second, 22050u);
        }
    }
    for (int id = 201; id <= 212; ++id) {
        WavFormat f;
        std::string pcm;
        ASSERT_TRUE(read_wav_bytes(synthesise_sound_effect(id), f, pcm)) << id;
        const double seconds = static_cast<double>(pcm.size()) / 2 / f.samples_per_second;
        EXPECT_GE(seconds, 0.6);
        EXPECT_LE(seconds, 1.35);
    }
    EXPECT_TRUE(synthesise_sound_effect(213).empty());
}

TEST(WavAudio, Resampler) {
    WavFormat mono{1, 1, 22050, 44100, 2, 16};
    const std::vector<std::int16_t> out =
        resample_linear(mono, mono_samples({0, 100, 200, 300, 400, 500, 600, 700}));
    ASSERT_EQ(out.size(), 17u * 2);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
    // Frame 1 sits at 22050/48000 = 0.459 of the way to the second sample.
    EXPECT_EQ(out[2], 45);
    EXPECT_EQ(out[32], 700);  // past the end the last frame repeats
    WavFormat stereo{1, 2, 48000, 192000, 4, 16};
    const std::vector<std::int16_t> mixed =
        resample_linear(stereo, mono_samples({-3, 0, 100, 201, 32767, 32767}));
    EXPECT_EQ(mixed, (std::vector<std::int16_t>{-1, -1, 150, 150, 32767, 32767}));
    WavFormat bad = mono;
    bad.bits_per_sample = 8;
    EXPECT_TRUE(resample_linear(bad, mono_samples({1, 2})).empty());
    EXPECT_TRUE(resample_linear(mono, std::string(1, 'x')).empty());
}

// The stamped logo must land where the shapes themselves would, at every
// device pixel ratio; only the rounding of one extra composition may differ.
TEST(HeaderBand, LogoStampMatchesTheShapes) {
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        QImage stamped(200 * ratio, kHeaderBandHeight * ratio, QImage::Format_ARGB32);
        stamped.setDevicePixelRatio(ratio);
        stamped.fill(qRgb(0x06, 0x0A, 0x0E));
        QImage drawn = stamped;
        {
            QPainter p(&stamped);
            draw_logo(p, 101);
        }
        {
            QPainter p(&drawn);
            draw_logo_shapes(p, 101);
        }
        int worst = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb a = stamped.pixel(x, y), b = drawn.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)),
                                  std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            }
        }
        EXPECT_LE(worst, 2);
        EXPECT_NE(drawn.pixel(101 * ratio, 70 * ratio), qRgb(0x06, 0x0A, 0x0E));  // the dot
    }
}

TEST(HeaderBand, PaintsBackdropLogoBarAndDragon) {
    QImage image(1000, kHeaderBandHeight, QImage::Format_ARGB32);
    const auto paint = [&] {
        image.fill(Qt::transparent);
        QPainter p(&image);
        paint_header_band(p, image.width());
    };
    const auto distinct_colours = [&](QRect r) {
        QSet<QRgb> seen;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                seen.insert(image.pixel(x, y));
        return seen.size();
    };
    EXPECT_EQ(header_centre_x(300), 320);
    EXPECT_EQ(header_centre_x(1000), 626);
    ui_settings().theme = 2;
    loading_bar().visible = false;
    paint();
    EXPECT_EQ(image.pixel(kSideBarEdgeX, 40), qRgb(0x36, 0x38, 0x3A));
    EXPECT_EQ(image.pixel(10, 10), theme_palette()[kLabelBackground] | 0xFF000000);
    EXPECT_GT(distinct_colours(QRect(253, 0, 747, 96)), 40);      // dragons and sparks
    EXPECT_GT(distinct_colours(QRect(626 - 43, 5, 86, 86)), 10);  // the logo
    ui_settings().theme = 0;
    loading_bar().visible = true;
    loading_bar().shown = 50;
    paint();
    EXPECT_EQ(image.pixel(626 - 100, 61), qRgb(0xD2, 0xFC, 0xFF));  // filled half
    EXPECT_EQ(image.pixel(626 + 100, 61), qRgb(0x06, 0x0A, 0x0E));  // empty half
    loading_bar() = LoadingBar{};
    ui_settings() = UiSettings{};
    // One dragon alone, mirrored: the head points the other way.
    Dragon d{100, 48, 1, 0, 1, 1};
    QImage right(200, 96, QImage::Format_ARGB32), left(200, 96, QImage::Format_ARGB32);
    for (auto [img, dir] : {std::pair{&right, 1}, std::pair{&left, -1}}) {
        img->fill(Qt::transparent);
        QPainter p(img);
        d.direction = dir;
        draw_dragon(p, d, true);
    }
    EXPECT_NE(qAlpha(right.pixel(150, 45)), 0);  // head at u = 50
    EXPECT_EQ(qAlpha(right.pixel(50, 30)), 0);
    EXPECT_NE(qAlpha(left.pixel(50, 45)), 0);
}

TEST(CursorFiles, NativeCursorsAreTheDrawnPixelsWithTheirHotSpots) {
    for (const auto& [cursor, pixels, hot] :
         {std::tuple{program_arrow_cursor(), draw_arrow_cursor(), QPoint(1, 1)},
          std::tuple{program_hand_cursor(), draw_hand_cursor(), QPoint(13, 1)}}) {
        EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
        EXPECT_EQ(cursor.hotSpot(), hot);
        const QImage image = cursor.pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(image.size(), QSize(32, 32));
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const std::uint8_t* px = pixels.data() + (y * 32 + x) * 4;
                const QRgb got = image.pixel(x, y);
                ASSERT_EQ(qAlpha(got), px[3]) << x << "," << y;
                if (px[3] == 255) {  // fully opaque pixels keep their exact colour
                    ASSERT_EQ(got, qRgba(px[2], px[1], px[0], 255)) << x << "," << y;
                }
            }
        }
    }
}

TEST(HeaderBand, TheProgramIconIsTheLogoOnATransparentSquare) {
    const QImage icon = program_icon_image();
    ASSERT_EQ(icon.size(), QSize(96, 96));
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(icon.pixel(95, 95)), 0);
    // The logo's ring fills the middle.
    EXPECT_GT(qAlpha(icon.pixel(48, 48)), 0);
}

TEST(HeaderBand, TickRepaintsAboveTheChatLogAndMovesStarsAndDots) {
    const struct {
        int width, chat_log_top;
        QRect dirty;
    } rects[] = {
        {1000, 60, QRect(252, 0, 748, 54)},  // ends 6 above the log
        {1000, 96, QRect(252, 0, 748, 90)},  // the laid-out log's top
        {1000, 8, QRect(252, 0, 748, 96)},   // a log at the very top: the whole band
        {1000, -1, QRect(252, 0, 748, 96)},  // no log
        {400, 120, QRect(252, 0, 148, 114)},
    };
    for (const auto& r : rects)
        EXPECT_EQ(header_dirty_rect(r.width, r.chat_log_top), r.dirty) << r.chat_log_top;

    // The tick: side stars every fourth tick while the side page is not
    // ready, the presence dots every tick, the band only while animated.
    int side = 0, band = 0;
    std::vector<int> dots;
    GuiHooks& hooks = gui_hooks();
    hooks.side_stars_moved = [&] { ++side; };
    hooks.backdrop_moved = [&](const QRegion&) { ++band; };
    hooks.present_dots_tick = [&](int tick) { dots.push_back(tick); };
    animation_tick_counter() = 0;
    ui_settings().theme = 0;
    loading_bar().visible = false;
    set_backdrop_rain_mode(0);
    side_view().ready = false;
    for (int i = 0; i < 8; ++i)
        backdrop_tick();
    EXPECT_EQ(side, 2);
    EXPECT_EQ(band, 0);  // theme 0, rain off, no loading bar: still
    EXPECT_EQ(dots, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    side_view().ready = true;
    ui_settings().theme = 1;
    for (int i = 0; i < 4; ++i)
        backdrop_tick();
    EXPECT_EQ(side, 2);  // the page draws the side bar now
    EXPECT_EQ(band, 4);
    side_view().ready = false;
    hooks = GuiHooks{};
    ui_settings() = UiSettings{};
    set_backdrop_rain_mode(1);
    animation_tick_counter() = 0;
}

// A column stands at x = 252 + 16 i; a point in its middle tells whether
// the region holds it.
bool rain_region_holds_column(const QRegion& region, int column) {
    return region.contains(QPoint(kSideBarEdgeX + 16 * column + 8, 40));
}

TEST(HeaderBand, ARainStepRepaintsTheColumnsThatDrawDifferentlyAndNoOthers) {
    // Three columns on the band's five rows; only the middle one moves.
    const RainColumn still{-30.0f, 0.5f, 8, 7u};
    const struct {
        const char* name;
        RainColumn was, now;
        bool repainted;
    } cases[] = {
        {"stays in its row", {2.2f, 0.3f, 8, 11u}, {2.8f, 0.3f, 8, 11u}, false},
        {"moves down a row", {2.8f, 0.3f, 8, 11u}, {3.4f, 0.3f, 8, 11u}, true},
        {"moves above the band", {-9.0f, 0.8f, 8, 11u}, {-7.4f, 0.8f, 8, 11u}, false},
        {"enters the top row", {-0.6f, 0.5f, 8, 11u}, {0.4f, 0.5f, 8, 11u}, true},
        {"its tail leaves the last row", {11.5f, 0.8f, 8, 11u}, {13.1f, 0.8f, 8, 11u}, true},
        {"restarts above after leaving", {30.0f, 0.8f, 8, 11u}, {-12.0f, 0.4f, 9, 99u}, false},
        {"new glyphs in the same row", {2.5f, 0.3f, 8, 11u}, {2.5f, 0.3f, 8, 12u}, true},
    };
    for (const auto& c : cases) {
        const QRegion moved = rain_moved_region({still, c.was, still}, {still, c.now, still}, 5);
        EXPECT_EQ(rain_region_holds_column(moved, 1), c.repainted) << c.name;
        EXPECT_FALSE(rain_region_holds_column(moved, 0)) << c.name;
        EXPECT_FALSE(rain_region_holds_column(moved, 2)) << c.name;
    }
    // A column the rain did not have before is new on the band.
    EXPECT_TRUE(rain_region_holds_column(rain_moved_region({still}, {still, still}, 5), 1));
}

TEST(HeaderBand, PaintingOnlyTheRainsMovedRegionGivesTheWholeNextPicture) {
    // Step by step, the last picture with only the moved region painted over
    // it must equal the next picture painted whole: the region holds every
    // pixel a step changes, glyph ink reaching past its column included.
    const std::vector<RainColumn> saved = backdrop_scenes().rain;
    ui_settings() = UiSettings{};
    loading_bar().visible = false;
    set_backdrop_rain_mode(1);
    const int width = 1000;
    const auto whole = [&] {
        QImage image(width, kHeaderBandHeight, QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        paint_header_band(p, width);
        return image;
    };
    QImage shown = whole();
    BackdropScenes& scenes = backdrop_scenes();
    int left_out = 0;
    for (int step = 0; step < 60; ++step) {
        const std::vector<RainColumn> before = scenes.rain;
        advance_scenes(scenes, 0, 1);
        const QRegion moved = rain_moved_region(before, scenes.rain, scenes.rain_rows);
        {
            QPainter p(&shown);
            p.setClipRegion(moved);
            paint_header_band(p, width, moved);
        }
        ASSERT_EQ(shown, whole()) << "step " << step;
        for (int column = 0; column < scenes.rain_columns; ++column)
            left_out += rain_region_holds_column(moved, column) ? 0 : 1;
    }
    // Some columns were left alone on some steps.
    EXPECT_GT(left_out, 0);
    scenes.rain = saved;
    ui_settings() = UiSettings{};
    loading_bar() = LoadingBar{};
}

TEST(HeaderBand, LabelColoursFollowTheHighlightTickAndTheUpdateAnswer) {
    ThemePalette p{};
    p[kSystemColour] = 0xFF101010;
    p[kAccentColour] = 0xFF202020;
    // The channel label: orange on the odd sixes of ticks, only in a highlight.
    const struct {
        int tick;
        bool highlight;
        QRgb want;
    } channel[] = {
        {0, true, p[kAccentColour]},    {5, true, p[kAccentColour]},
        {6, true, kChannelFlashOrange}, {11, true, kChannelFlashOrange},
        {12, true, p[kAccentColour]},   {18, true, kChannelFlashOrange},
        {6, false, p[kAccentColour]},   {11, false, p[kAccentColour]},
    };
    for (const auto& c : channel)
        EXPECT_EQ(channel_label_colour(p, c.tick, c.highlight), c.want) << c.tick << c.highlight;
    // The version label: no answer yet, then newer build or not.
    const struct {
        bool answered;
        bool update;
        QRgb want;
    } version[] = {
        {false, false, p[kSystemColour]},
        {false, true, p[kSystemColour]},
        {true, true, kUpdateAvailableRed},
        {true, false, p[kAccentColour]},
    };
    for (const auto& c : version)
        EXPECT_EQ(version_label_colour(p, c.answered, c.update), c.want) << c.answered << c.update;
}

TEST(HeaderBand, EveryTickOfTheMentionHighlightRepaintsTheChannelLabel) {
    test::ManualClock clock;
    clock.install();
    int repaints = 0;
    gui_hooks().channel_label_changed = [&] { ++repaints; };
    mention_state() = MentionState{};
    backdrop_tick();
    EXPECT_EQ(repaints, 0);
    mention_state().deadline = clock.ms + 5000;
    backdrop_tick();
    backdrop_tick();
    EXPECT_EQ(repaints, 2);
    // The tick that ends it repaints once more, in the label's own colour.
    clock.advance_ms(5000);
    backdrop_tick();
    EXPECT_EQ(repaints, 3);
    EXPECT_FALSE(mention_highlight_active());
    backdrop_tick();
    EXPECT_EQ(repaints, 3);
    gui_hooks() = GuiHooks{};
    mention_state() = MentionState{};
    animation_tick_counter() = 0;
    vn::testing::reset_gui_clock_for_tests();
}

TEST(HeaderBand, SideStarsTwinkleByPhaseAndGrowWhenBright) {
    constexpr double kHalfPi = 1.5707963;
    const QRgb white = qRgb(200, 100, 50);
    const struct {
        Star star;
        std::vector<QPoint> lit;
    } cases[] = {
        // Full brightness, size 1, x + y not a multiple of 11: one pixel.
        {{5, 5, 1, white, float(kHalfPi), 0}, {{5, 5}}},
        // Size 2 and bright: right and below too.
        {{20, 30, 2, white, float(kHalfPi), 0}, {{20, 30}, {21, 30}, {20, 31}}},
        // x + y = 22 and bright: the plus-shaped cross.
        {{10, 12, 1, white, float(kHalfPi), 0}, {{10, 12}, {9, 12}, {11, 12}, {10, 11}, {10, 13}}},
        // Dark phase (a = 0.08): skipped.
        {{40, 40, 2, white, float(-kHalfPi), 0}, {}},
        // Off the area: negative x, or more than 4 below its bottom.
        {{-1, 10, 1, white, float(kHalfPi), 0}, {}},
        {{30, 105, 1, white, float(kHalfPi), 0}, {}},
        // Within 4 below the bottom: still drawn (it shows in the next band).
        {{30, 103, 1, white, float(kHalfPi), 0}, {{30, 103}}},
    };
    for (const auto& c : cases) {
        QImage image(64, 120, QImage::Format_ARGB32);
        image.fill(Qt::black);
        {
            QPainter p(&image);
            draw_side_stars(p, QRect(0, 0, 64, 99), {c.star});
        }
        std::vector<QPoint> lit;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != qRgb(0, 0, 0))
                    lit.push_back(QPoint(x, y));
        std::vector<QPoint> want = c.lit;
        const auto order = [](QPoint a, QPoint b) {
            return std::pair(a.y(), a.x()) < std::pair(b.y(), b.x());
        };
        std::sort(want.begin(), want.end(), order);
        EXPECT_EQ(lit, want) << c.star.x << "," << c.star.y;
        if (!lit.empty()) {  // a of about 1 keeps the colour
            EXPECT_NEAR(qRed(image.pixel(c.star.x, c.star.y)), qRed(white), 1);
        }
    }
}

TEST(WindowDress, FrameGearAndToggle) {
    EXPECT_EQ(shifted_colour(0xFFC0C0C0, 78), QColor(0xFF, 0xFF, 0xFF));
    EXPECT_EQ(shifted_colour(0xFFC0C0C0, -110), QColor(0x52, 0x52, 0x52));
    QImage image(120, 60, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        draw_panel_frame(p, QRect(20, 20, 40, 20));
        draw_gear_button(p, QRectF(70, 0, 40, 40), false, false);
    }
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 0);      // beyond the glow
    EXPECT_EQ(qAlpha(image.pixel(18, 30)), 255);  // the border
    EXPECT_EQ(image.pixel(90, 20), theme_palette()[kCaptionBackground] | 0xFF000000);  // hole
    EXPECT_EQ(qAlpha(image.pixel(90, 9)), 255);  // the body between hub and teeth
    EXPECT_EQ(qAlpha(image.pixel(72, 2)), 0);    // outside the teeth
    for (bool dark : {true, false}) {
        ui_settings().dark = dark;
        QImage face(24, 24, QImage::Format_ARGB32);
        face.fill(Qt::transparent);
        QPainter p(&face);
        draw_theme_toggle_button(p, QRectF(0, 0, 24, 24), false, false);
        p.end();
        // The sun's disc is warm; the moon's upper right is cut away.
        if (dark) {
            EXPECT_GT(qRed(face.pixel(12, 12)), qBlue(face.pixel(12, 12)));
        } else {
            EXPECT_EQ(qAlpha(face.pixel(9, 14)), 255);
            EXPECT_LT(qAlpha(face.pixel(14, 10)), 100);  // cut away: only the shadow
        }
    }
    ui_settings() = UiSettings{};
}

}  // namespace
}  // namespace vn
