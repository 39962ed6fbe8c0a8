// The program's two drawn cursors (an arrow and a pointing hand, 32 x 32 in
// teal with a soft glow), rasterised by a tiny software renderer and written
// as standard .cur files into the web content folder for the pages.
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vn {

// 32 x 32 pixels, blue-green-red-alpha (straight alpha), rows top first.
using CursorPixels = std::array<std::uint8_t, 4096>;

struct CursorPoint {
    int x = 0, y = 0;
};

void put_pixel(CursorPixels& p, int x, int y, std::uint32_t argb);
void draw_thick_line(CursorPixels& p, int x0, int y0, int x1, int y1, std::uint32_t argb,
                     int radius);
void fill_polygon(CursorPixels& p, const std::vector<CursorPoint>& points, std::uint32_t argb);
void add_cursor_glow(CursorPixels& p);

CursorPixels draw_arrow_cursor();
CursorPixels draw_hand_cursor();

// The 4286 bytes of a .cur file for the pixels and hot spot (x, 1).
std::string cur_file_bytes(const CursorPixels& p, int hot_x);

// Draws both cursors and writes "vn_arrow.cur" and "vn_hand.cur" into the
// folder (created when missing). False when a file could not be written.
bool build_cursor_files(const QString& folder);

}  // namespace vn
