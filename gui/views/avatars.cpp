// Avatar requests, the node lookup batch, the download workers and the cache.
#include "gui/views/avatars.h"

#include <QBuffer>
#include <QHash>
#include <QImageReader>
#include <QList>
#include <QPair>
#include <QSet>

#include <atomic>
#include <chrono>

#include "gui/dialogs/list_row_painter.h"
#include "gui/dialogs/list_window_hooks.h"
#include "gui/dialogs/tool_windows.h"
#include "gui/shell/app_messages.h"
#include "gui/shell/frame_state.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/node_child.h"
#include "gui/shell/node_commands.h"
#include "gui/views/html_view.h"
#include "gui/views/public_fetch.h"
#include "gui/views/view_services.h"
#include "gui/views/worker_threads.h"
#include "gui/webview/page_origin.h"
#include "gui/webview/page_protocol.h"

Q_DECLARE_METATYPE(vn::AvatarResult)

namespace vn {
namespace {

constexpr int kMaxAvatarWorkers = 4;
constexpr int kMaxDecodedSide = 16384;

struct AvatarState {
    QStringList pending_lookups;
    QHash<QString, QImage> cache;
    QImage own;
    QSet<QString> in_flight;
    QList<QPair<QString, QString>> queue;  // (key, url)
    // Cache key -> the address whose download failed (unreachable, too big,
    // too slow, not a picture). That address is not fetched again: a new
    // address for the key is.
    QHash<QString, QString> failed;
    // The pages' addresses of the cached pictures: cache key -> number, and
    // number -> the picture as PNG, made by the download's worker.
    QHash<QString, quint32> page_number;
    QHash<quint32, QByteArray> page_png;
};

AvatarState& avatars() {
    static AvatarState state;
    return state;
}

std::atomic<int>& avatar_workers() {
    static std::atomic<int> count{0};
    return count;
}

bool is_https_avatar_url(const QString& url) {
    return url.size() > 7 && url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

bool is_own_key(const QString& k) {
    const QString own = handle_key(gui_channel_state().own_handle);
    return k.isEmpty() || (!own.isEmpty() && k.compare(own, Qt::CaseInsensitive) == 0);
}

// The own picture's entries (its page address, and its download while no own
// handle is known) are kept under the empty key. No other user can have it:
// an empty handle key always names the user (is_own_key), whatever a sender
// calls himself, so a handle never shares the own picture's entries.
const QString& own_slot() {
    static const QString slot;
    return slot;
}

// Page-address numbers are never used twice in a run, not even after the
// cache was emptied: the engine may still hold what an earlier number showed.
quint32 next_page_number() {
    static quint32 next = 0;
    return ++next;
}

void drop_page_address(const QString& slot) {
    AvatarState& a = avatars();
    const auto it = a.page_number.constFind(slot);
    if (it == a.page_number.constEnd())
        return;
    a.page_png.remove(*it);
    a.page_number.erase(it);
}

void give_page_address(const QString& slot, const QByteArray& png) {
    drop_page_address(slot);
    AvatarState& a = avatars();
    const quint32 number = next_page_number();
    a.page_number.insert(slot, number);
    if (!png.isEmpty())
        a.page_png.insert(number, png);
}

const QString& avatar_path_prefix() {
    static const QString prefix = QStringLiteral("/avatar/");
    return prefix;
}

void avatar_fetch_worker(QString key, QString url, std::int32_t generation) {
    PublicFetchLimits limits;
    limits.max_bytes = kAvatarByteCap;
    limits.cut_at_cap = false;
    const PublicFetchResult r = fetch_public_url(url.toStdString(), limits);
    AvatarResult result{key, url, generation, QImage()};
    if (r.received && r.status >= 200 && r.status <= 299) {
        result.image = decode_avatar_image(r.body);
        result.png = avatar_png(result.image);
    }
    if (!frame_state().shutting_down.load() &&
        frame_state().worker_generation.load() == generation) {
        AppPost post;
        post.code = AppMessage::AvatarResult;
        post.extra = QVariant::fromValue(result);
        post_to_main_window(std::move(post));
    }
    avatar_workers().fetch_sub(1);
    if (!frame_state().shutting_down.load()) {
        AppPost done;
        done.code = AppMessage::AvatarWorkerDone;
        post_to_main_window(std::move(done));
    }
}

void start_avatar_worker(const QString& key, const QString& url) {
    if (!is_https_avatar_url(url)) {
        avatars().in_flight.remove(key);
        return;
    }
    const std::int32_t generation = frame_state().worker_generation.load();
    avatar_workers().fetch_add(1);
    if (!start_worker_thread(
            [key, url, generation] { avatar_fetch_worker(key, url, generation); })) {
        avatar_workers().fetch_sub(1);
        avatars().in_flight.remove(key);
    }
}

}  // namespace

QImage decode_avatar_image(const std::string& bytes) {
    if (bytes.empty())
        return {};
    QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxDecodedSide || size.height() > kMaxDecodedSide)
        return {};
    if (size.width() > kAvatarMaxSide || size.height() > kAvatarMaxSide) {
        const double k =
            std::min(double(kAvatarMaxSide) / size.height(), double(kAvatarMaxSide) / size.width());
        reader.setScaledSize(
            QSize(std::max(1, int(size.width() * k)), std::max(1, int(size.height() * k))));
    }
    QImage image = reader.read();
    if (image.isNull() || image.width() == 0)
        return {};
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage cached_avatar(const QString& handle) {
    const QString k = handle_key(handle);
    if (is_own_key(k))
        return avatars().own;
    return avatars().cache.value(k);
}

const QImage* cached_avatar_picture(const QString& handle) {
    const QString k = handle_key(handle);
    AvatarState& a = avatars();
    if (is_own_key(k))
        return a.own.isNull() ? nullptr : &a.own;
    const auto it = a.cache.constFind(k);
    return it == a.cache.constEnd() || it->isNull() ? nullptr : &*it;
}

QString avatar_page_address(const QString& handle) {
    const QString k = handle_key(handle);
    const bool own = is_own_key(k);
    const AvatarState& a = avatars();
    if (own ? a.own.isNull() : !a.cache.contains(k))
        return {};
    const auto it = a.page_number.constFind(own ? own_slot() : k);
    if (it == a.page_number.constEnd())
        return {};
    return page_url(avatar_path_prefix().mid(1) + QString::number(*it) + QStringLiteral(".png"));
}

bool avatar_page_copy(const QString& path, QByteArray* png) {
    if (!path.startsWith(avatar_path_prefix()) || !path.endsWith(QLatin1String(".png")))
        return false;
    const QString digits =
        path.mid(avatar_path_prefix().size(), path.size() - avatar_path_prefix().size() - 4);
    bool ok = false;
    const quint32 number = digits.toUInt(&ok);
    const AvatarState& a = avatars();
    if (!ok || digits != QString::number(number))
        return false;
    const auto it = a.page_png.constFind(number);
    if (it == a.page_png.constEnd())
        return false;
    *png = *it;
    return true;
}

QByteArray avatar_png(const QImage& image) {
    QByteArray bytes;
    if (image.isNull())
        return bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "PNG"))
        bytes.clear();
    return bytes;
}

void install_avatar_picture_source() {
    set_avatar_picture_source(cached_avatar_picture);
}

void request_avatar(const QString& handle) {
    AvatarState& a = avatars();
    const GuiChannelState& g = gui_channel_state();
    QString k = handle_key(handle);
    if (k.isEmpty())
        k = handle_key(g.own_handle);
    const bool own = is_own_key(k);
    if (own && !a.own.isNull())
        return;
    if (!k.isEmpty() && a.cache.contains(k))
        return;
    // The download is known by the handle key, the own one while no own
    // handle is known by the own slot (the empty key).
    if (a.in_flight.contains(k))
        return;
    QString url = k.isEmpty() ? QString() : g.avatar_urls.value(k);
    if (url.isEmpty() && own)
        url = g.own_avatar_url;
    if (!url.isEmpty()) {
        if (is_https_avatar_url(url) && a.failed.value(k) != url) {
            a.in_flight.insert(k);
            a.queue.append({k, url});
            pump_avatar_queue();
        }
        return;
    }
    if (!k.isEmpty())
        queue_avatar_lookup(k);
}

QString avatar_lookup_word(const QString& key) {
    QString word;
    word.reserve(key.size());
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        if (u > 0x20 && u != 0x7f)
            word.append(c);
    }
    return handle_key(word);
}

void queue_avatar_lookup(const QString& handle) {
    const GuiChannelState& g = gui_channel_state();
    QString k = handle_key(handle);
    if (k.isEmpty())
        k = handle_key(g.own_handle);
    // The node answers the word it read, and only that word comes back as the
    // answer's handle: the lookup is asked, and counted answered, as sent.
    const QString word = avatar_lookup_word(k);
    AvatarState& a = avatars();
    if (word.isEmpty() || g.avatar_urls.contains(k) || g.answered_avatars.contains(word) ||
        a.pending_lookups.contains(word))
        return;
    a.pending_lookups.append(word);
    if (!pipeline_state().chat_rerendering)
        flush_avatar_requests();
}

void flush_avatar_requests() {
    AvatarState& a = avatars();
    if (a.pending_lookups.isEmpty())
        return;
    const QString line = QStringLiteral("avatars ") + a.pending_lookups.join(QLatin1Char(' '));
    // A lookup is asked for while a message is being drawn: it must not feed
    // a send failure back into the line pipeline, where it would abandon the
    // user's pending send mid-draw. While the node waits for an answer the
    // line is held like any command; a node that cannot be written to keeps
    // the handles for the next flush.
    if (command_hold()) {
        send_node_command(line);
    } else if (!write_node_line(line)) {
        return;
    }
    a.pending_lookups.clear();
}

void forget_avatar(const QString& handle) {
    AvatarState& a = avatars();
    if (handle.isEmpty() || is_self_handle(handle)) {
        a.own = QImage();
        a.in_flight.remove(own_slot());
        a.failed.remove(own_slot());
        drop_page_address(own_slot());
    }
    if (!handle.isEmpty()) {
        a.cache.remove(handle);
        a.in_flight.remove(handle);
        a.failed.remove(handle);
        drop_page_address(handle);
    }
    a.queue.removeIf([&](const QPair<QString, QString>& e) { return e.first == handle; });
}

void post_avatar_op(const QString& handle_key_text) {
    const QString address = avatar_page_address(handle_key_text);
    if (handle_key_text.isEmpty() || address.isEmpty())
        return;
    post_op_to_ready_views(QStringLiteral("{\"op\":\"avatar\",\"handle\":") +
                           json_quote(handle_key_text) + QStringLiteral(",\"url\":") +
                           json_quote(address) + QLatin1Char('}'));
}

void pump_avatar_queue() {
    AvatarState& a = avatars();
    if (frame_state().shutting_down.load()) {
        a.queue.clear();
        return;
    }
    while (avatar_workers().load() < kMaxAvatarWorkers && !a.queue.isEmpty()) {
        const QPair<QString, QString> next = a.queue.takeFirst();
        start_avatar_worker(next.first, next.second);
    }
}

void on_avatar_result(const AvatarResult& r) {
    AvatarState& a = avatars();
    if (frame_state().shutting_down.load() ||
        r.generation != frame_state().worker_generation.load())
        return;
    const bool own = r.key.isEmpty() || is_self_handle(r.key);
    if (r.image.isNull()) {
        a.in_flight.remove(r.key);
        if (!r.url.isEmpty())
            a.failed.insert(r.key, r.url);
        pump_avatar_queue();
        return;
    }
    const GuiChannelState& g = gui_channel_state();
    // A picture of an address the handle no longer has (changed or cleared)
    // is not shown.
    const QString current = own ? g.own_avatar_url : g.avatar_urls.value(r.key);
    if (!r.url.isEmpty() && r.url != current) {
        a.in_flight.remove(r.key);
        return;
    }
    if (own)
        a.own = r.image;
    else
        a.cache.insert(r.key, r.image);
    give_page_address(own ? own_slot() : r.key, r.png);
    // The windows that draw the picture show it now, and so do the pages.
    post_avatar_op(own ? handle_key(g.own_handle) : r.key);
    repaint_profile_window();
    if (list_window_hooks().repaint_lists)
        list_window_hooks().repaint_lists();
    pump_avatar_queue();
}

int avatar_worker_count() {
    return avatar_workers().load();
}

int avatar_queue_length() {
    return static_cast<int>(avatars().queue.size());
}

void clear_avatar_state() {
    AvatarState& a = avatars();
    a.queue.clear();
    a.cache.clear();
    a.own = QImage();
    a.page_number.clear();
    a.page_png.clear();
}

namespace testing {
void reset_avatars_for_tests() {
    // Downloads still running end first, so none posts into the next test.
    (void)join_worker_threads(std::chrono::seconds(30));
    avatars() = AvatarState{};
}
}  // namespace testing

}  // namespace vn
