// The rows of every list in the tool windows: the row record a window hands
// over, the initial tile's colour and letter, and the painter (hover or
// selection pill, avatar circle or tile, badges, title and subtitle).
#pragma once

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRect>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace vn {

inline constexpr int kListRowHeight = 54;

struct ListRow {
    QString title;       // first line; a placeholder row's whole text
    QString subtitle;    // second line; nothing drawn when empty
    QString avatar_key;  // handle or name of the avatar; empty: the title
    bool placeholder = false;
    bool green_badge = false;
    bool accent_badge = false;  // only when green_badge is false
    bool circle_avatar = true;  // false: a rounded square tile, no picture
};

// 32-bit FNV-1a over UTF-16 code units (each unit XORed whole).
std::uint32_t fnv1a_utf16(const QString& text);

// The tile colour of a key under an accent colour (same handle, same colour).
QRgb initial_tile_colour(const QString& key, QRgb accent);

// The first letter or digit of the key in upper case; "?" when none.
QString tile_initial(const QString& key);

// Adds a closed rounded rectangle to a path: four quarter arcs of diameter
// 2 r clockwise from the top-left corner; the radius is kept as given.
void append_rounded_rect(QPainterPath& path, double x, double y, double w, double h, double r);

// The lines a placeholder row shows of its text in a row `row_width` pixels
// wide, top to bottom.
QStringList placeholder_row_lines(const QString& text, int row_width);

// Paints one row into its rectangle; picture is the avatar (may be null).
void draw_list_item(QPainter& painter, const QRect& item, const ListRow& row, bool selected,
                    bool hovered, const QImage* picture);

// The avatar picture a circle row shows for a key: the user's own picture
// for the own handle, else the cached one; null when none. Set by the
// avatar service; unset gives none.
using AvatarPictureSource = const QImage* (*)(const QString& key);
void set_avatar_picture_source(AvatarPictureSource source);
const QImage* avatar_picture_for(const QString& key);

}  // namespace vn
