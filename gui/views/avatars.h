// Avatars: each picture is downloaded once by at most 4 workers through the
// public-address fetch, scaled to at most 1024 x 1024 and cached. The native
// windows draw the cached image; the pages load the same copy from the page
// origin (the "avatar" op and the rendered entries carry its address), so an
// avatar host sees one request per picture whatever the pages redraw.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <string>

namespace vn {

inline constexpr std::size_t kAvatarByteCap = 0x200000;
inline constexpr int kAvatarMaxSide = 1024;

// Decodes image bytes and scales them down to fit 1024 x 1024 (aspect kept,
// each side at least 1); null when undecodable or the picture's own size is
// beyond 16384 pixels a side.
QImage decode_avatar_image(const std::string& bytes);

// The picture as the pages get it (PNG); empty when it cannot be encoded.
// Made on the download's worker thread, not the GUI's.
QByteArray avatar_png(const QImage& image);

// The cached image of a handle key (empty = own); null when none.
QImage cached_avatar(const QString& handle);

// The cached picture of a handle key (empty = own) for the drawn list rows
// and the profile card; null when none. Valid until the cache next changes.
const QImage* cached_avatar_picture(const QString& handle);

// The page-origin address of the picture cached for a handle key (empty =
// own); empty while none is cached. Every new picture of a handle gets an
// address of its own, so a page never shows an earlier one from its cache.
QString avatar_page_address(const QString& handle);

// The PNG of the picture at a page-origin path ("/avatar/<number>.png");
// false for a path that names no picture cached now.
bool avatar_page_copy(const QString& path, QByteArray* png);

// Makes the drawn list rows and the profile card show the cached pictures.
void install_avatar_picture_source();

// The main window's handling of a worker's result.
struct AvatarResult {
    QString key;
    QString url;
    std::int32_t generation = 0;
    QImage image;
    QByteArray png;  // the same picture as avatar_png gives it
};
void on_avatar_result(const AvatarResult& result);

// Workers running now.
int avatar_worker_count();

// Queued downloads.
int avatar_queue_length();

// The main window is going away: drop the queue and every cached image.
void clear_avatar_state();

// The handle key as an "avatars" line carries it and the node's answer
// names it: without blanks and control characters (the node splits its
// command line at blanks, the line to the node turns line breaks into blanks,
// the answer's fields are split at the field separator and an escape sequence
// is taken out of it), and without the marks a handle may begin with.
QString avatar_lookup_word(const QString& key);

// Asks the node for the URL of a handle unless known or asked already; the
// lookup goes out, and counts as answered, in the form avatar_lookup_word
// gives, so each handle is asked for once whatever characters it holds.
void queue_avatar_lookup(const QString& handle);

namespace testing {
// Waits for running downloads and forgets every request, result and failure.
void reset_avatars_for_tests();
}  // namespace testing

}  // namespace vn
