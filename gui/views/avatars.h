// Avatars: the pages get a handle's https URL through the "avatar" op; the
// native windows get a decoded image, downloaded once by at most 4 workers
// through the public-address fetch, scaled to at most 1024 x 1024 and cached.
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

// The cached image of a handle key (empty = own); null when none.
QImage cached_avatar(const QString& handle);

// The cached picture of a handle key (empty = own) for the drawn list rows
// and the profile card; null when none. Valid until the cache next changes.
const QImage* cached_avatar_picture(const QString& handle);

// Makes the drawn list rows and the profile card show the cached pictures.
void install_avatar_picture_source();

// The main window's handling of a worker's result.
struct AvatarResult {
    QString key;
    QString url;
    std::int32_t generation = 0;
    QImage image;
};
void on_avatar_result(const AvatarResult& result);

// Workers running now.
int avatar_worker_count();

// Queued downloads.
int avatar_queue_length();

// The main window is going away: drop the queue and every cached image.
void clear_avatar_state();

// Asks the node for the URL of a handle unless known or asked already.
void queue_avatar_lookup(const QString& handle);

namespace testing {
// No avatar known, asked for or being fetched, as at start.
void reset_avatars_for_tests();
}  // namespace testing

}  // namespace vn
