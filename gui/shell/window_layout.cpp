// The window slots, their file and the placement of windows.
#include "gui/shell/window_layout.h"

#include <QGuiApplication>
#include <QMap>
#include <QScreen>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "gui/dialogs/tool_windows.h"
#include "gui/shell/frame_state.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/userinfo_files.h"

namespace vn {
namespace {

constexpr const char* kLayoutFile = "vn_dm_wnd.txt";
constexpr qsizetype kLayoutLinePiece = 511;
constexpr qsizetype kKindWordMax = 15;
constexpr qsizetype kKeyWordMax = 255;
constexpr int kCaptureMinWidth = 200;
constexpr int kCaptureMinHeight = 160;
constexpr int kMainValidWidth = 400;
constexpr int kMainValidHeight = 300;
constexpr int kDmCascadeStep = 32;

QMap<SlotKind, QObject*>& placed_windows() {
    static QMap<SlotKind, QObject*> windows;
    return windows;
}

int clamp_to_int(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

QRect default_work_area(QPoint at) {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return {};
    QScreen* screen = QGuiApplication::screenAt(at);
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

QRect work_area_at(QPoint at) {
    const WindowPlacementHooks& hooks = window_placement_hooks();
    return hooks.work_area ? hooks.work_area(at) : default_work_area(at);
}

QRect slot_rect(const WindowSlot& slot) {
    return QRect(slot.x, slot.y, slot.width, slot.height);
}

void set_slot_rect(WindowSlot& slot, const QRect& r) {
    slot.x = r.x();
    slot.y = r.y();
    slot.width = r.width();
    slot.height = r.height();
}

// A rectangle read from a window: valid when at least min by min, then clamped.
bool capture_into(QObject* window, WindowSlot& slot, int valid_w, int valid_h) {
    const WindowPlacementHooks& hooks = window_placement_hooks();
    if (window == nullptr || !hooks.outer_rect)
        return false;
    const std::optional<QRect> rect = hooks.outer_rect(window);
    if (!rect)
        return false;
    set_slot_rect(slot, *rect);
    slot.valid = rect->width() >= valid_w && rect->height() >= valid_h;
    clamp_to_work_area(&slot, kToolMinWidth, kToolMinHeight);
    return true;
}

bool worth_writing(const WindowSlot& slot) {
    return slot.valid || slot.open || !slot.key.isEmpty();
}

// The key as written: only printable ASCII 33..126.
QByteArray key_bytes(const QString& key) {
    QByteArray out;
    for (const QChar c : key) {
        if (c.unicode() >= 33 && c.unicode() <= 126)
            out += static_cast<char>(c.unicode());
    }
    return out;
}

void append_slot_line(QByteArray& out, const char* kind, const WindowSlot& slot) {
    if (!worth_writing(slot))
        return;
    out += QByteArray(kind) + ' ' + QByteArray::number(slot.x) + ' ' + QByteArray::number(slot.y) +
           ' ' + QByteArray::number(slot.width) + ' ' + QByteArray::number(slot.height) + ' ' +
           (slot.open ? '1' : '0');
    const QByteArray key = key_bytes(slot.key);
    if (!key.isEmpty())
        out += ' ' + key;
    out += '\n';
}

// One line as a scanner of "word int int int int int word" reads it, as far
// as it goes.
struct LayoutLine {
    QByteArray kind;
    std::int64_t numbers[5] = {0, 0, 0, 0, 0};
    int count = 0;
    QByteArray key;
    bool has_key = false;
};

bool is_space_byte(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

LayoutLine scan_layout_line(const QByteArray& line) {
    LayoutLine out;
    qsizetype at = 0;
    const qsizetype n = line.size();
    auto skip_space = [&] {
        while (at < n && is_space_byte(line.at(at)))
            ++at;
    };
    auto word = [&](qsizetype max, QByteArray& into) {
        skip_space();
        while (at < n && !is_space_byte(line.at(at)) && into.size() < max)
            into += line.at(at++);
        return !into.isEmpty();
    };
    if (!word(kKindWordMax, out.kind))
        return out;
    for (; out.count < 5; ++out.count) {
        skip_space();
        qsizetype p = at;
        bool negative = false;
        if (p < n && (line.at(p) == '+' || line.at(p) == '-'))
            negative = line.at(p++) == '-';
        if (p >= n || line.at(p) < '0' || line.at(p) > '9')
            return out;
        std::int64_t v = 0;
        for (; p < n && line.at(p) >= '0' && line.at(p) <= '9'; ++p)
            v = std::min<std::int64_t>(v * 10 + (line.at(p) - '0'), INT64_C(1) << 40);
        out.numbers[out.count] = negative ? -v : v;
        at = p;
    }
    out.has_key = word(kKeyWordMax, out.key);
    return out;
}

void read_layout_line(const QByteArray& piece, WindowLayout& layout) {
    const LayoutLine line = scan_layout_line(piece);
    if (line.kind.isEmpty() || line.count < 4)
        return;
    WindowSlot slot;
    slot.x = clamp_to_int(line.numbers[0]);
    slot.y = clamp_to_int(line.numbers[1]);
    slot.width = clamp_to_int(line.numbers[2]);
    slot.height = clamp_to_int(line.numbers[3]);
    slot.valid = true;
    clamp_to_work_area(&slot, kToolMinWidth, kToolMinHeight);
    slot.open = line.count >= 5 && line.numbers[4] != 0;
    if (line.has_key)
        slot.key = QString::fromLatin1(line.key);
    const QByteArray& kind = line.kind;
    if (kind == "dm") {
        layout.dm_list.append(slot);
        layout.dm = slot;
    } else if (kind == "msg") {
        layout.msg = slot;
    } else if (kind == "thread") {
        layout.thread = slot;
    } else if (kind == "threads") {
        layout.threads = slot;
    } else if (kind == "contacts") {
        layout.contacts = slot;
    } else if (kind == "chlist") {
        layout.chlist = slot;
    } else if (kind == "main") {
        layout.main.x = slot.x;
        layout.main.y = slot.y;
        layout.main.width = slot.width;
        layout.main.height = slot.height;
        layout.main.valid = true;
        clamp_to_work_area(&layout.main, kMainMinWidth, kMainMinHeight);
        layout.main_show_state = (line.count >= 5 && line.numbers[4] == 3) ? 3 : 1;
    }
}

// The "dm" lines of the file: one per open direct-message window, in the
// order they were opened, else the "dm" slot alone.
QList<WindowSlot> dm_lines_to_write() {
    QList<WindowSlot> lines;
    for (const DmWindowRecord* w : open_dm_windows()) {
        if (w == nullptr || w->window == nullptr || w->peer.isEmpty())
            continue;
        WindowSlot slot = window_layout().dm;
        slot.key = w->peer;
        slot.open = true;
        WindowSlot read;
        if (capture_into(w->window, read, kCaptureMinWidth, kCaptureMinHeight)) {
            set_slot_rect(slot, slot_rect(read));
            slot.valid = read.valid;
        }
        lines.append(slot);
    }
    if (open_dm_windows().isEmpty())
        lines.append(window_layout().dm);
    return lines;
}

WindowSlot thread_line_to_write() {
    WindowSlot slot = window_layout().thread;
    const PendingThreadReopen& pending = pending_thread_reopen();
    if (pending.pending && !pending.root_id.isEmpty()) {
        slot.open = true;
        slot.key = pending.root_id;
    }
    return slot;
}

}  // namespace

WindowLayout& window_layout() {
    static WindowLayout layout;
    return layout;
}

WindowSlot& layout_slot(SlotKind kind) {
    WindowLayout& l = window_layout();
    switch (kind) {
        case SlotKind::Dm:
            return l.dm;
        case SlotKind::Msg:
            return l.msg;
        case SlotKind::Thread:
            return l.thread;
        case SlotKind::Threads:
            return l.threads;
        case SlotKind::Contacts:
            return l.contacts;
        case SlotKind::ChannelList:
            break;
    }
    return l.chlist;
}

PendingThreadReopen& pending_thread_reopen() {
    static PendingThreadReopen pending;
    return pending;
}

WindowPlacementHooks& window_placement_hooks() {
    static WindowPlacementHooks hooks;
    return hooks;
}

bool window_positions_honoured() {
    const WindowPlacementHooks& hooks = window_placement_hooks();
    if (hooks.positions_honoured)
        return hooks.positions_honoured();
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return true;
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void clamp_slot_to_area(WindowSlot& slot, int min_w, int min_h, const QRect& area) {
    slot.width = std::max(slot.width, min_w);
    slot.height = std::max(slot.height, min_h);
    if (area.isEmpty())
        return;
    // 64-bit sums: a hand-edited file may hold numbers near the int limits.
    const std::int64_t right = std::int64_t{area.left()} + area.width();
    const std::int64_t bottom = std::int64_t{area.top()} + area.height();
    std::int64_t x = slot.x;
    std::int64_t y = slot.y;
    if (x + 60 > right)
        x = right - 60;
    if (y + 40 > bottom)
        y = bottom - 40;
    if (x + slot.width < std::int64_t{area.left()} + 60)
        x = area.left();
    if (y < area.top())
        y = area.top();
    slot.x = clamp_to_int(x);
    slot.y = clamp_to_int(y);
}

void clamp_to_work_area(WindowSlot* slot, int min_w, int min_h) {
    if (slot == nullptr || !slot->valid)
        return;
    clamp_slot_to_area(*slot, min_w, min_h, work_area_at(QPoint(slot->x, slot->y)));
}

void capture_window_rect(QObject* window, WindowSlot* slot) {
    if (slot != nullptr)
        capture_into(window, *slot, kCaptureMinWidth, kCaptureMinHeight);
}

void capture_main_placement() {
    const WindowPlacementHooks& hooks = window_placement_hooks();
    if (!hooks.main_placement)
        return;
    const std::optional<MainPlacement> placement = hooks.main_placement();
    if (!placement)
        return;
    WindowLayout& l = window_layout();
    set_slot_rect(l.main, placement->normal);
    l.main.valid = placement->normal.width() >= kMainValidWidth &&
                   placement->normal.height() >= kMainValidHeight;
    if (placement->minimized) {
        l.main_show_state = placement->restore_maximized ? 3 : 1;
    } else {
        l.main_show_state = placement->maximized ? 3 : 1;
    }
    clamp_to_work_area(&l.main, kMainMinWidth, kMainMinHeight);
}

void place_tool_window(QObject* window, WindowSlot* slot, const QString& key) {
    if (slot == nullptr)
        return;
    if (!key.isEmpty())
        slot->key = key;
    slot->open = true;
    if (window != nullptr) {
        if (slot->valid) {
            WindowSlot copy = *slot;
            clamp_to_work_area(&copy, kToolMinWidth, kToolMinHeight);
            const WindowPlacementHooks& hooks = window_placement_hooks();
            if (hooks.place)
                hooks.place(window, slot_rect(copy), window_positions_honoured());
        } else {
            capture_window_rect(window, slot);
        }
    }
    save_window_layout();
}

void tool_window_move_ended(QObject* window, WindowSlot* slot) {
    if (slot == nullptr)
        return;
    capture_window_rect(window, slot);
    if (frame_state().shutting_down)
        return;
    slot->open = true;
    save_window_layout();
}

void tool_window_destroyed(QObject* window, WindowSlot* slot) {
    if (slot == nullptr || frame_state().shutting_down)
        return;
    capture_window_rect(window, slot);
    slot->open = false;
    save_window_layout();
}

void note_placed_window(SlotKind kind, QObject* window) {
    if (window != nullptr) {
        placed_windows().insert(kind, window);
    } else {
        placed_windows().remove(kind);
    }
}

QObject* placed_window(SlotKind kind) {
    return placed_windows().value(kind, nullptr);
}

QByteArray window_layout_file_text(const WindowLayout& layout, const QList<WindowSlot>& dm_lines,
                                   const WindowSlot& thread) {
    QByteArray out;
    for (const WindowSlot& dm : dm_lines)
        append_slot_line(out, "dm", dm);
    append_slot_line(out, "msg", layout.msg);
    append_slot_line(out, "thread", thread);
    append_slot_line(out, "threads", layout.threads);
    append_slot_line(out, "contacts", layout.contacts);
    append_slot_line(out, "chlist", layout.chlist);
    if (layout.main.valid) {
        const WindowSlot& m = layout.main;
        out += "main " + QByteArray::number(m.x) + ' ' + QByteArray::number(m.y) + ' ' +
               QByteArray::number(m.width) + ' ' + QByteArray::number(m.height) + ' ' +
               QByteArray::number(layout.main_show_state == 3 ? 3 : 1) + '\n';
    }
    return out;
}

void read_window_layout_text(const QByteArray& bytes, WindowLayout& layout) {
    for (const QByteArray& piece : read_line_pieces(bytes, kLayoutLinePiece))
        read_layout_line(piece, layout);
}

void save_window_layout() {
    write_userinfo_file(kLayoutFile, window_layout_file_text(window_layout(), dm_lines_to_write(),
                                                             thread_line_to_write()));
}

void remember_open_windows() {
    frame_state().shutting_down = true;
    capture_main_placement();
    WindowLayout& l = window_layout();
    if (QObject* thread = placed_window(SlotKind::Thread)) {
        capture_window_rect(thread, &l.thread);
        l.thread.open = true;
        const PendingThreadReopen& pending = pending_thread_reopen();
        const ThreadWindowInfo* info = open_thread_window();
        if (pending.pending) {
            l.thread.key = pending.root_id;
        } else if (info != nullptr) {
            l.thread.key = info->root_id;
        }
    }
    for (SlotKind kind :
         {SlotKind::Threads, SlotKind::Msg, SlotKind::Contacts, SlotKind::ChannelList}) {
        if (QObject* window = placed_window(kind)) {
            capture_window_rect(window, &layout_slot(kind));
            layout_slot(kind).open = true;
        }
    }
    const QList<DmWindowRecord*> dms = open_dm_windows();
    if (!dms.isEmpty() && dms.last() != nullptr) {
        capture_window_rect(dms.last()->window, &l.dm);
        l.dm.open = true;
        l.dm.key = dms.last()->peer;
    }
    save_window_layout();
}

void load_window_layout() {
    WindowLayout& l = window_layout();
    l.dm_list.clear();
    QByteArray bytes;
    if (!read_userinfo_file(kLayoutFile, &bytes))
        return;
    read_window_layout_text(bytes, l);
    if (l.thread.open && !l.thread.key.isEmpty()) {
        pending_thread_reopen() = PendingThreadReopen{true, l.thread.key};
    }
    // Direct-message windows open at the last exit come back once the peers
    // are known to be friends (the profile or the contacts list arrives).
    for (const WindowSlot& dm : l.dm_list) {
        if (dm.open && !dm.key.isEmpty())
            gui_channel_state().dm_restore_pending = true;
    }
}

std::optional<QRect> saved_main_rect(bool* maximized) {
    WindowSlot main = window_layout().main;
    if (!main.valid)
        return std::nullopt;
    clamp_to_work_area(&main, kMainMinWidth, kMainMinHeight);
    if (maximized != nullptr)
        *maximized = window_layout().main_show_state == 3;
    return slot_rect(main);
}

std::optional<QRect> dm_window_start_rect(const QString& peer, int already_open) {
    for (const WindowSlot& slot : window_layout().dm_list) {
        if (slot.valid && iequals(slot.key, normalize_handle(peer)))
            return slot_rect(slot);
    }
    const WindowSlot& dm = window_layout().dm;
    if (!dm.valid)
        return std::nullopt;
    const int step = kDmCascadeStep * std::max(already_open, 0);
    return slot_rect(dm).translated(step, step);
}

namespace testing {
void reset_window_layout_for_tests() {
    window_layout() = WindowLayout{};
    pending_thread_reopen() = PendingThreadReopen{};
    placed_windows().clear();
    window_placement_hooks() = WindowPlacementHooks{};
}
}  // namespace testing

}  // namespace vn
