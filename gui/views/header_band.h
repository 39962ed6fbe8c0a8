// The header band of the main window (the top 96 pixels): the theme's
// backdrop right of the side bar edge, and the logo or, while the node
// starts, the loading bar; drawn with QPainter into any paint device.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QRect>
#include <QRegion>

#include <vector>

#include "gui/views/backdrop_scenes.h"

namespace vn {

inline constexpr int kHeaderBandHeight = 96;
inline constexpr int kSideBarEdgeX = 252;

// The centre of the logo and loading bar for a band width.
int header_centre_x(int width);

// The part of the band the animation tick repaints: right of the side bar
// edge, ending 6 pixels above the chat log's top when that top is below
// y = 8 (chat_log_top < 0: no chat log).
QRect header_dirty_rect(int width, int chat_log_top);

// The side bar's stars in an area of the side bar (drawn while its page is
// not ready): twinkling by phase, larger and crossed stars when bright.
void draw_side_stars(QPainter& painter, const QRect& area, const std::vector<Star>& stars);

// Paints the whole band (0, 0)-(width, 96); with a region, only what meets
// it (the rain's columns whose glyphs miss the region are not drawn at all).
void paint_header_band(QPainter& painter, int width);
void paint_header_band(QPainter& painter, int width, const QRegion& region);

// The backdrop's whole area, right of the side bar edge and wider than any
// window: what a tick changed when everything in the band moves.
QRect whole_backdrop_rect();

// The band's pixels one step of the rain changed: the strips under the glyphs
// of each column that draws differently after the step. A column's drawing
// follows from its head row, state and length alone, so a column that stayed
// in its row, or that draws nothing before and after, is left out.
QRegion rain_moved_region(const std::vector<RainColumn>& before,
                          const std::vector<RainColumn>& after, int rows);

// The program's own logo (drawn, no picture file) centred on (cx, 48), 86 x 86.
// draw_logo stamps a copy drawn once per device pixel ratio; draw_logo_shapes
// draws it shape by shape.
void draw_logo(QPainter& painter, int cx);
void draw_logo_shapes(QPainter& painter, int cx);

// The program icon: the logo on a transparent 96 x 96 image.
QImage program_icon_image();

// The loading bar centred on cx with a shown value in percent.
void draw_loading_bar(QPainter& painter, int cx, double shown);

void draw_matrix_rain(QPainter& painter, const QRect& area, int rain_mode);
void draw_rose_scene(QPainter& painter, const QRect& area, bool dark);
void draw_dragon_scene(QPainter& painter, const QRect& area, bool dark);

// One dragon, its origin at the band rectangle's top-left.
void draw_dragon(QPainter& painter, const Dragon& dragon, bool dark);

// A closed cardinal spline through the points with a tension, as cubic
// Bézier segments (control points at tension / 3 of the neighbours' chord).
QPainterPath closed_cardinal_path(const std::vector<QPointF>& points, double tension);

}  // namespace vn
