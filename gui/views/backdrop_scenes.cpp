// Scene generation and motion of the header band's backdrops.
#include "gui/views/backdrop_scenes.h"

#include <algorithm>
#include <cmath>

#include "gui/shell/ui_relabel.h"

namespace vn {
namespace {

// Builds each backdrop scene from a fixed seed and moves it tick by tick. The layout functions
// fill the vectors in the one shared BackdropScenes and return early while the size they were
// built for still holds, so a painter can call them before every draw without restarting the
// motion. advance_scenes then changes those same objects in place; on a scene that has not been
// laid out it finds empty vectors and does nothing.
constexpr float kTwoPi = 6.2831855f;

// Takes off one turn at most, which is enough because a tick's step is far below a turn: the
// fastest star adds 2 * 0.356 = 0.712.
float wrap_phase(float p) {
    return p > kTwoPi ? p - kTwoPi : p;
}

int& rain_mode_slot() {
    static int mode = 1;
    return mode;
}

// Mixing in the column number keeps columns with equal states from falling in step. The head
// starts 6 to 25 rows above the band, so the column slides in from the top; the new state also
// gives it new glyphs, since the painter draws them from it.
void restart_column(RainColumn& c, std::uint32_t i) {
    c.state = lcg_next(c.state, i);
    c.head = -static_cast<float>(((c.state >> 16) % 20) + 6);
    c.speed = static_cast<float>((c.state >> 8) % 20) * 0.07f + 0.28f;
    c.length = static_cast<std::int32_t>(((c.state >> 4) % 14) + 8);
}

void advance_dragons(BackdropScenes& s) {
    // A dragon reaches about 80 units behind and 54 ahead of its x at a scale below 1, so 150
    // pixels past either edge it is out of sight when it jumps to the other side.
    const float far = static_cast<float>(std::max(1, s.dragon_width) + 150);
    for (Dragon& d : s.dragons) {
        // This phase is not wrapped: the wings follow the sine of 2.05 times it, which would jump
        // if a whole turn were taken off.
        d.phase += 0.156f;
        d.x += 2.0f * static_cast<float>(d.direction) * d.speed;
        d.y = std::clamp(d.y + 0.16f * std::sin(d.phase), 46.0f, 70.0f);
        if (d.direction > 0 && d.x > far)
            d.x = -150.0f;
        if (d.direction < 0 && d.x < -150.0f)
            d.x = far;
    }
    for (Spark& k : s.sparks)
        k.phase = wrap_phase(k.phase + 2.0f * k.speed);
}

void advance_roses(BackdropScenes& s) {
    for (Rose& r : s.roses)
        r.phase = wrap_phase(r.phase + 2.0f * r.speed);
    const float far = static_cast<float>(std::max(1, s.rose_width));
    for (Petal& p : s.petals) {
        p.phase = wrap_phase(p.phase + 0.08f);
        p.x += 2.0f * (0.55f * std::sin(p.phase) + p.drift_x);
        p.y += 2.0f * (0.18f * std::cos(0.7f * p.phase) + p.drift_y);
        if (p.x > far + 12.0f)
            p.x = -10.0f;
        // A petal below the band re-enters above it. Its x may be up to 12 past the right edge,
        // and the remainder brings it back: at width 800, 807.6 becomes 7.
        if (p.y > 104.0f) {
            p.y = -6.0f;
            p.x = std::fmod(std::trunc(p.x), far);
        }
    }
}

}  // namespace

BackdropScenes& backdrop_scenes() {
    static BackdropScenes scenes;
    return scenes;
}

int backdrop_rain_mode() {
    return rain_mode_slot();
}

void set_backdrop_rain_mode(int mode) {
    // A mode outside 0 to 2 switches the rain off.
    rain_mode_slot() = mode >= 0 && mode <= 2 ? mode : 0;
}

// Stars fill a fixed 252 x 2400 field whatever the window's height; draw_side_stars leaves out
// those below its area. Each star uses two generator steps and hands the second on as the next
// star's seed.
void seed_starfield(BackdropScenes& s) {
    s.stars.clear();
    std::uint32_t seed = four_letter_seed("Velk");
    for (int i = 0; i < 160; ++i) {
        const std::uint32_t s1 = lcg_next(seed);
        const std::uint32_t s2 = lcg_next(s1);
        Star star;
        star.x = static_cast<std::int32_t>((s1 >> 16) % 252);
        star.y = static_cast<std::int32_t>((s2 >> 16) % 2400);
        star.size = static_cast<std::int32_t>(((s2 >> 8) & 1) + 1);
        // The test for 9 comes first, so star 45, a multiple of both 9 and 5, takes the first
        // colour.
        star.colour = i % 9 == 0 ? 0xFFC8E6FF : (i % 5 == 0 ? 0xFFFFECB4 : 0xFFFFFFFF);
        star.phase = static_cast<float>((s2 >> 4) % 628) / 100.0f;
        star.speed = static_cast<float>((s2 >> 10) % 18) * 0.018f + 0.05f;
        s.stars.push_back(star);
        seed = s2;
    }
}

void layout_matrix_rain(BackdropScenes& s, int width, int height) {
    int columns = width / 16;
    if (columns < 2)
        columns = 1;
    int rows = height / 18;
    if (rows < 5)
        rows = 4;
    // The counts are compared, not the pixels: going from 800 to 810 wide keeps 50 columns, and
    // the rain runs on undisturbed.
    if (columns == s.rain_columns && rows == s.rain_rows && !s.rain.empty())
        return;
    s.rain_columns = columns;
    s.rain_rows = rows;
    s.rain.assign(static_cast<std::size_t>(columns), {});
    std::uint32_t h = four_letter_seed("Matr");
    for (int i = 0; i < columns; ++i) {
        h = h * 1664525u + 97u * static_cast<std::uint32_t>(i) + 1013904223u;
        RainColumn& c = s.rain[static_cast<std::size_t>(i)];
        // The cast to int comes before the subtraction, as an unsigned value would wrap below 20.
        // With 5 rows the heads start between -20 and 8.
        c.head = static_cast<float>(
            static_cast<int>((h >> 16) % static_cast<std::uint32_t>(rows + 24)) - 20);
        c.speed = static_cast<float>((h >> 8) % 20) * 0.07f + 0.28f;
        c.length = static_cast<std::int32_t>(((h >> 4) % 14) + 8);
        c.state = h;
    }
}

void layout_rose_petals(BackdropScenes& s, int w, int h_px) {
    // Only the width is compared, so a new height alone keeps the old layout. The lower limit of 8
    // also keeps the remainders below from dividing by zero.
    if (w < 8 || h_px < 8 || (w == s.rose_width && !s.roses.empty()))
        return;
    s.rose_width = w;
    s.roses.clear();
    s.petals.clear();
    int n = w / 88;
    if (n < 5)
        n = 4;
    const auto uw = static_cast<std::uint32_t>(w);
    const auto uh = static_cast<std::uint32_t>(h_px);
    std::uint32_t h = four_letter_seed("Rose");
    for (int i = 0; i < n; ++i) {
        h = h * 1664525u + 53u * static_cast<std::uint32_t>(i) + 1013904223u;
        Rose r;
        r.x = (static_cast<float>(w) / static_cast<float>(n)) * static_cast<float>(i) + 28.0f;
        r.y = static_cast<float>(((h >> 16) % 28) + 18);
        r.phase = static_cast<float>((h >> 8) % 628) / 100.0f;
        r.speed = static_cast<float>((h >> 4) % 12) * 0.004f + 0.018f;
        r.size = static_cast<float>(((h >> 12) % 10) + 14);
        s.roses.push_back(r);
    }
    for (std::uint32_t j = 0; j < 14; ++j) {
        h = h * 1664525u + 17u * j + 1013904223u;
        Petal p;
        p.x = static_cast<float>((h >> 16) % uw);
        p.y = static_cast<float>((h >> 8) % uh);
        p.drift_x = static_cast<float>((h >> 4) % 10) * 0.08f + 0.25f;
        p.drift_y = static_cast<float>((h >> 10) & 7) * 0.04f + 0.08f;
        p.phase = static_cast<float>((h >> 6) % 628) / 100.0f;
        p.size = static_cast<float>(((h >> 2) % 5) + 4);
        s.petals.push_back(p);
    }
}

void layout_dragon_scene(BackdropScenes& s, int w, int h_px) {
    if (w < 8 || h_px < 8 || (w == s.dragon_width && !s.dragons.empty()))
        return;
    s.dragon_width = w;
    s.dragons.clear();
    s.sparks.clear();
    const auto uw = static_cast<std::uint32_t>(w);
    std::uint32_t h = four_letter_seed("Drag");
    for (std::uint32_t j = 0; j < 3; ++j) {
        h = h * 1664525u + 41u * j + 1013904223u;
        Dragon d;
        d.x = static_cast<float>((h >> 16) % uw);
        d.y = static_cast<float>(((h >> 8) % 10) + 50);
        d.speed = static_cast<float>((h >> 4) % 12) * 0.07f + 0.62f;
        d.phase = static_cast<float>((h >> 6) % 628) / 100.0f;
        d.scale = static_cast<float>((h >> 10) & 7) * 0.04f + 0.7f;
        d.direction = j == 1 ? -1 : 1;
        s.dragons.push_back(d);
    }
    std::uint32_t seed = four_letter_seed("Star");
    // The number of sparks grows with the width: 800 pixels give 66 + 24 = 90.
    for (int i = 0; i <= w / 12 + 23; ++i) {
        const std::uint32_t s1 = lcg_next(seed);
        seed = lcg_next(s1);
        Spark k;
        k.x = static_cast<std::int32_t>((s1 >> 16) % uw);
        // Keeps y from 3 to h_px - 4; the check at the top leaves at least 2 for the divisor.
        k.y = static_cast<std::int32_t>(((seed >> 16) % static_cast<std::uint32_t>(h_px - 6)) + 3);
        k.size = static_cast<std::int32_t>(((seed >> 8) % 3) + 1);
        k.colour = i % 8 == 0 ? 0xFFFFC440 : (i % 5 != 0 ? 0xFFFFF8DC : 0xFFFFE48C);
        k.phase = static_cast<float>((seed >> 4) % 628) / 100.0f;
        k.speed = static_cast<float>((seed >> 10) % 22) * 0.014f + 0.035f;
        s.sparks.push_back(k);
    }
}

void advance_scenes(BackdropScenes& s, int theme, int rain_mode) {
    for (Star& star : s.stars)
        star.phase = wrap_phase(star.phase + 2.0f * star.speed);
    if (theme == 2) {
        advance_dragons(s);
    } else if (theme == 1) {
        advance_roses(s);
    } else if (rain_mode != 0) {
        for (std::size_t i = 0; i < s.rain.size(); ++i) {
            RainColumn& c = s.rain[i];
            c.head += 2.0f * c.speed;
            // The tail, not the head, decides: with 5 rows and length 8 a column restarts once its
            // head is past row 15.
            if (c.head - static_cast<float>(c.length) > static_cast<float>(s.rain_rows + 2))
                restart_column(c, static_cast<std::uint32_t>(i));
        }
    }
}

}  // namespace vn
