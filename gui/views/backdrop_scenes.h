// The header band's animated scenes, generated from fixed seeds with a 32-bit
// linear congruential generator so that one area size always gives one
// picture: the side bar's stars, the matrix rain, the rose scene and the
// dragon scene, and their motion per 80 ms tick. State only; painting is in
// header_band.h.
#pragma once

#include <QRgb>

#include <cstdint>
#include <vector>

namespace vn {

// next(s) = s * 1664525 + 1013904223 + k (mod 2^32).
constexpr std::uint32_t lcg_next(std::uint32_t s, std::uint32_t k = 0) {
    return s * 1664525u + 1013904223u + k;
}

// Four ASCII letters as a big-endian 32-bit seed.
constexpr std::uint32_t four_letter_seed(const char (&w)[5]) {
    return (std::uint32_t(std::uint8_t(w[0])) << 24) | (std::uint32_t(std::uint8_t(w[1])) << 16) |
           (std::uint32_t(std::uint8_t(w[2])) << 8) | std::uint32_t(std::uint8_t(w[3]));
}

struct Star {
    std::int32_t x = 0, y = 0, size = 1;
    QRgb colour = 0;
    float phase = 0, speed = 0;
};
struct RainColumn {
    float head = 0, speed = 0;
    std::int32_t length = 0;
    std::uint32_t state = 0;
};
struct Rose {
    float x = 0, y = 0, phase = 0, speed = 0, size = 0;
};
struct Petal {
    float x = 0, y = 0, drift_x = 0, drift_y = 0, phase = 0, size = 0;
};
struct Dragon {
    float x = 0, y = 0, speed = 0, phase = 0, scale = 0;
    std::int32_t direction = 1;
};
struct Spark {
    std::int32_t x = 0, y = 0, size = 1;
    QRgb colour = 0;
    float phase = 0, speed = 0;
};

struct BackdropScenes {
    std::vector<Star> stars;
    std::vector<RainColumn> rain;
    int rain_columns = 0, rain_rows = 0;
    std::vector<Rose> roses;
    std::vector<Petal> petals;
    int rose_width = 0;  // 0 forces a new layout
    std::vector<Dragon> dragons;
    std::vector<Spark> sparks;
    int dragon_width = 0;
};

// The scene state of the header band (UI thread only).
BackdropScenes& backdrop_scenes();

void seed_starfield(BackdropScenes& s);
void layout_matrix_rain(BackdropScenes& s, int width, int height);
void layout_rose_petals(BackdropScenes& s, int width, int height);
void layout_dragon_scene(BackdropScenes& s, int width, int height);

// One tick of motion: the stars always, then the active theme's scene.
void advance_scenes(BackdropScenes& s, int theme, int rain_mode);

// The matrix rain's colour: 0 off, 1 green (at every start), 2 red.
void set_backdrop_rain_mode(int mode);

}  // namespace vn
