// The cursor rasteriser and the .cur writer.
#include "gui/views/cursor_files.h"

#include <QDir>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "node/core/file_replace.h"

namespace vn {
namespace {

// Draws two cursors in software into a 32 x 32 pixel buffer, which then becomes either a QCursor
// or the bytes of a .cur file, so both uses show the same picture. Every shape ends in put_pixel,
// which clips to the buffer and blends. The order of drawing matters: fills first, outlines and
// highlight over them, and the glow last, because it is worked out from the alpha already in the
// buffer.
constexpr std::uint32_t kCursorFill = 0xFF28ECD6;
constexpr std::uint32_t kCursorShade = 0xFF12B8A8;
constexpr std::uint32_t kCursorOutline = 0xFF041814;
constexpr std::uint32_t kCursorHighlight = 0xFFB45CFF;
// 22 bytes of directory, 40 of bitmap header, 4096 of colour and 128 of mask.
constexpr int kCurFileSize = 4286;

// Writes the low byte first: 4264 in four bytes becomes A8 10 00 00. The range must lie inside the
// string, which is not grown.
void put_le(std::string& b, std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Bresenham from (x0, y0) to (x1, y1), both ends included.
template <typename Plot>
void bresenham(int x0, int y0, int x1, int y1, Plot plot) {
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    while (true) {
        plot(x0, y0);
        if (x0 == x1 && y0 == y1)
            break;
        // Taken once before both tests, so that the x step does not affect the y test and one
        // round can step diagonally: (0, 0) to (2, 1) plots (0, 0), (1, 1), (2, 1).
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void outline_polygon(CursorPixels& p, const std::vector<CursorPoint>& pts) {
    for (std::size_t k = 0; k < pts.size(); ++k) {
        const CursorPoint a = pts[k];
        const CursorPoint b = pts[(k + 1) % pts.size()];
        draw_thick_line(p, a.x, a.y, b.x, b.y, kCursorOutline, 1);
    }
}

void one_pixel_line(CursorPixels& p, int x0, int y0, int x1, int y1, std::uint32_t c) {
    bresenham(x0, y0, x1, y1, [&](int x, int y) { put_pixel(p, x, y, c); });
}

void draw_finger(CursorPixels& p, int left, int right, int top) {
    // The finger's lower end gets no line of its own; the palm's outline, drawn later, runs along
    // row 16.
    fill_polygon(p, {{left, top}, {right, top}, {right, 16}, {left, 16}}, kCursorFill);
    draw_thick_line(p, left, top, right, top, kCursorOutline, 1);
    draw_thick_line(p, right, top, right, 16, kCursorOutline, 1);
    draw_thick_line(p, left, top, left, 16, kCursorOutline, 1);
}

}  // namespace

// Blends with straight alpha. A colour of alpha 0 changes nothing, so this cannot erase a pixel.
void put_pixel(CursorPixels& p, int x, int y, std::uint32_t c) {
    const std::uint32_t e = c >> 24;
    if (x < 0 || y < 0 || x > 31 || y > 31 || e == 0)
        return;
    std::uint8_t* px = &p[static_cast<std::size_t>((y * 32 + x) * 4)];
    const std::uint32_t src[3] = {c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF};
    const std::uint32_t d = px[3];
    // A nearly opaque colour, or an empty pixel below, needs no mixing and is stored as it is,
    // alpha included.
    if (e >= 250 || d == 0) {
        for (int i = 0; i < 3; ++i)
            px[i] = static_cast<std::uint8_t>(src[i]);
        px[3] = static_cast<std::uint8_t>(e);
        return;
    }
    // The colours are weighted by alpha and divided by the resulting alpha. A channel of 255 at
    // alpha 128 over an opaque 0 gives g = 128 + 127 = 255 and the value 128.
    const std::uint32_t f = (255 - e) * d;
    const std::uint32_t g = e + f / 255;
    for (int i = 0; i < 3; ++i)
        px[i] = static_cast<std::uint8_t>((src[i] * e + f * px[i] / 255) /
                                          std::max<std::uint32_t>(g, 1));
    px[3] = static_cast<std::uint8_t>(g);
}

void draw_thick_line(CursorPixels& p, int x0, int y0, int x1, int y1, std::uint32_t c, int r) {
    bresenham(x0, y0, x1, y1, [&](int x, int y) {
        for (int dy = -r; dy <= r; ++dy) {
            for (int dx = -r; dx <= r; ++dx) {
                // The added 1 lets the corners in: radius 1 stamps a full 3 x 3 block. Stamps
                // overlap along the line, so a translucent colour would build up.
                if (dx * dx + dy * dy <= r * r + 1)
                    put_pixel(p, x + dx, y + dy, c);
            }
        }
    });
}

// Fills between pairs of sorted edge crossings on each row, so the parts a self-crossing outline
// encloses twice stay empty.
void fill_polygon(CursorPixels& p, const std::vector<CursorPoint>& pts, std::uint32_t c) {
    if (pts.empty())
        return;
    int top = pts[0].y, bottom = pts[0].y;
    for (const CursorPoint& q : pts) {
        top = std::min(top, q.y);
        bottom = std::max(bottom, q.y);
    }
    const std::size_t n = pts.size();
    for (int y = std::max(0, top); y <= std::min(31, bottom); ++y) {
        std::vector<int> xs;
        for (std::size_t k = 0; k < n && xs.size() < 16; ++k) {
            const CursorPoint a = pts[k];
            const CursorPoint b = pts[(k + 1) % n];
            // Counting an edge's upper end but not its lower one makes a shared corner count once
            // and leaves out level edges, which would divide by zero below. The lowest row is
            // therefore left to the outline: a box from 1 to 16 fills rows 1 to 15.
            if (!((a.y <= y && y < b.y) || (b.y <= y && y < a.y)))
                continue;
            const double t = static_cast<double>(y - a.y) * (b.x - a.x) / (b.y - a.y);
            xs.push_back(a.x + static_cast<int>(std::lround(t)));
        }
        std::sort(xs.begin(), xs.end());
        for (std::size_t i = 0; i + 1 < xs.size(); i += 2) {
            for (int x = std::clamp(xs[i], 0, 31); x <= std::clamp(xs[i + 1], 0, 31); ++x)
                put_pixel(p, x, y, c);
        }
    }
}

void add_cursor_glow(CursorPixels& p) {
    // The mask is taken before any glow is drawn; otherwise glow pixels would spawn more glow.
    std::array<bool, 1024> mask{};
    for (int i = 0; i < 1024; ++i)
        mask[static_cast<std::size_t>(i)] = p[static_cast<std::size_t>(i * 4 + 3)] > 80;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            if (mask[static_cast<std::size_t>(y * 32 + x)])
                continue;
            std::uint32_t a = 0;
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    const int u = x + dx, v = y + dy;
                    if (u >= 0 && v >= 0 && u < 32 && v < 32 &&
                        mask[static_cast<std::size_t>(v * 32 + u)])
                        ++a;
                }
            }
            // The more solid neighbours in the 5 x 5 square, the stronger the glow: 1 gives alpha
            // 7, and the most possible, 24, gives 170, which still fits the top byte.
            if (a > 0)
                put_pixel(p, x, y, ((a * 85 / 12) << 24) | 0x28ECD6);
        }
    }
}

CursorPixels draw_arrow_cursor() {
    CursorPixels p{};
    const std::vector<CursorPoint> body = {{1, 1},  {20, 18}, {12, 18}, {15, 30},
                                           {9, 30}, {10, 18}, {1, 13}};
    fill_polygon(p, body, kCursorFill);
    fill_polygon(p, {{4, 6}, {16, 17}, {12, 17}}, kCursorShade);
    outline_polygon(p, body);
    one_pixel_line(p, 3, 4, 11, 28, kCursorHighlight);
    add_cursor_glow(p);
    return p;
}

CursorPixels draw_hand_cursor() {
    CursorPixels p{};
    draw_finger(p, 11, 15, 1);
    draw_finger(p, 16, 20, 8);
    draw_finger(p, 21, 25, 10);
    draw_finger(p, 26, 29, 12);
    const std::vector<CursorPoint> palm = {{10, 16}, {29, 16}, {28, 27}, {14, 27}};
    const std::vector<CursorPoint> thumb = {{5, 15}, {11, 16}, {11, 22}, {6, 21}};
    fill_polygon(p, palm, kCursorFill);
    fill_polygon(p, thumb, kCursorFill);
    fill_polygon(p, {{16, 27}, {26, 27}, {25, 31}, {17, 31}}, kCursorShade);
    outline_polygon(p, palm);
    outline_polygon(p, thumb);
    one_pixel_line(p, 13, 1, 13, 5, kCursorHighlight);
    add_cursor_glow(p);
    return p;
}

// The string starts as zeros, so only fields with other values are written. The picture's size,
// 4264, is 40 + 4096 + 128, and its data begins at 22, right after the directory.
std::string cur_file_bytes(const CursorPixels& p, int hot_x) {
    std::string b(kCurFileSize, '\0');
    put_le(b, 2, 2, 2);
    put_le(b, 4, 1, 2);
    put_le(b, 6, 32, 1);
    put_le(b, 7, 32, 1);
    put_le(b, 10, static_cast<std::uint32_t>(hot_x), 2);
    put_le(b, 12, 1, 2);
    put_le(b, 14, 4264, 4);
    put_le(b, 18, 22, 4);
    put_le(b, 22, 40, 4);
    put_le(b, 26, 32, 4);
    // The height is doubled because the format counts the colour rows and the mask rows together.
    put_le(b, 30, 64, 4);
    put_le(b, 34, 1, 2);
    put_le(b, 36, 32, 2);
    put_le(b, 42, 4096, 4);
    for (int row = 0; row < 32; ++row) {
        const int source = 31 - row;  // bottom row first
        for (int i = 0; i < 128; ++i)
            b[static_cast<std::size_t>(62 + row * 128 + i)] =
                static_cast<char>(p[static_cast<std::size_t>(source * 128 + i)]);
        for (int x = 0; x < 32; ++x) {
            // A mask bit of 1 marks a see-through pixel. Each row has 4 bytes, leftmost pixel in
            // the highest bit: x = 10 sets 0x20 in byte 1.
            if (p[static_cast<std::size_t>((source * 32 + x) * 4 + 3)] < 16) {
                const std::size_t at = static_cast<std::size_t>(4158 + row * 4 + x / 8);
                b[at] = static_cast<char>(static_cast<std::uint8_t>(b[at]) | (0x80 >> (x % 8)));
            }
        }
    }
    return b;
}

QImage cursor_image(const CursorPixels& p) {
    // Format_ARGB32 keeps straight alpha in blue-green-red-alpha byte order
    // on little-endian machines, as the pixel buffer does.
    QImage image(32, 32, QImage::Format_ARGB32);
    for (int y = 0; y < 32; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < 32; ++x) {
            const std::uint8_t* px = p.data() + (y * 32 + x) * 4;
            row[x] = qRgba(px[2], px[1], px[0], px[3]);
        }
    }
    return image;
}

// Made once on first use and kept to the end of the process (never
// destroyed after the application object is gone).
const QCursor& program_arrow_cursor() {
    // A QPixmap needs the application object, so the first call must come after that exists.
    static const QCursor* cursor = new QCursor(
        QPixmap::fromImage(cursor_image(draw_arrow_cursor())), kArrowCursorHotX, kCursorHotY);
    return *cursor;
}

const QCursor& program_hand_cursor() {
    static const QCursor* cursor = new QCursor(QPixmap::fromImage(cursor_image(draw_hand_cursor())),
                                               kHandCursorHotX, kCursorHotY);
    return *cursor;
}

namespace {

// Writes one cursor file of the drawn pixels with its hot spot's x; false
// when the file cannot be written.
bool write_cur_file(const std::string& path, const CursorPixels& pixels, int hot_x) {
    std::string error;
    return replace_file_contents(path, cur_file_bytes(pixels, hot_x), error);
}

}  // namespace

bool build_cursor_files(const QString& folder) {
    // The result is not looked at; a folder that could not be made shows up as a failed write.
    QDir().mkpath(folder);
    const std::string base = folder.toStdString() + '/';
    // Both writes run before the results are joined, so a failed arrow does not keep the hand from
    // being written.
    const bool arrow = write_cur_file(base + "vn_arrow.cur", draw_arrow_cursor(), kArrowCursorHotX);
    const bool hand = write_cur_file(base + "vn_hand.cur", draw_hand_cursor(), kHandCursorHotX);
    return arrow && hand;
}

}  // namespace vn
