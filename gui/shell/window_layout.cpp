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
#include "gui/shell/userinfo_file_rules.h"
#include "gui/shell/userinfo_files.h"

namespace vn {
namespace {

constexpr const char* kLayoutFile = "vn_dm_wnd.txt";
// A captured rectangle below this size is still stored, but its slot is marked invalid, so it is
// not used to place a window. The main window has its own, larger limits below.
constexpr int kCaptureMinWidth = 200;
constexpr int kCaptureMinHeight = 160;
constexpr int kMainValidWidth = 400;
constexpr int kMainValidHeight = 300;
constexpr int kDmCascadeStep = 32;

// The pointers are not owned. A closed window has to be taken out with a null note_placed_window()
// call, because remember_open_windows() hands whatever is still listed here to the outer_rect
// hook.
QMap<SlotKind, QObject*>& placed_windows() {
    static QMap<SlotKind, QObject*> windows;
    return windows;
}

QRect default_work_area(QPoint at) {
    // Without a GUI application, as in a console test, there are no screens to ask.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return {};
    QScreen* screen = QGuiApplication::screenAt(at);
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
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
    // The slot is touched only once a rectangle was read, so a failed read keeps the previous
    // place.
    set_slot_rect(slot, *rect);
    // Validity is judged on the size as read, before the clamp, which skips invalid slots. A 250
    // by 180 window is valid and goes to the clamp with the 320 by 240 minimums; a 180 by 400 one
    // is stored as it is, invalid.
    slot.valid = rect->width() >= valid_w && rect->height() >= valid_h;
    clamp_to_work_area(&slot, kToolMinWidth, kToolMinHeight);
    return true;
}

// The direct-message windows of the last exit that still wait to come back
// (their peers not yet known as friends): their lines stay in the file, so a
// program closed before they come back opens them at its next start.
QList<WindowSlot> dm_lines_waiting() {
    QList<WindowSlot> lines;
    if (!gui_channel_state().dm_restore_pending)
        return lines;
    for (const WindowSlot& slot : window_layout().dm_list) {
        // A peer whose window is already back is left out, since dm_lines_to_write() adds a line
        // for each open window and the peer would be listed twice.
        if (slot.open && !slot.key.isEmpty() && find_dm_window(slot.key) == nullptr)
            lines.append(slot);
    }
    return lines;
}

// The "dm" lines of the file: those still waiting to come back, then one per
// open direct-message window, in the order they were opened, else the "dm"
// slot (read back as the last line, it is where a new window opens).
QList<WindowSlot> dm_lines_to_write() {
    QList<WindowSlot> lines = dm_lines_waiting();
    if (open_dm_windows().isEmpty()) {
        const WindowSlot& dm = window_layout().dm;
        // The "dm" slot must come last, so a waiting line with the same key gives way to it
        // instead of naming that peer twice.
        lines.removeIf([&dm](const WindowSlot& w) { return iequals(w.key, dm.key); });
        lines.append(dm);
        return lines;
    }
    for (const DmWindowRecord* w : open_dm_windows()) {
        if (w == nullptr || w->window == nullptr || w->peer.isEmpty())
            continue;
        // Starting from the "dm" slot gives a window whose rectangle cannot be read a usable place
        // in its line.
        WindowSlot slot = window_layout().dm;
        slot.key = w->peer;
        slot.open = true;
        // Read into a separate slot so that only the rectangle and its validity are taken over;
        // the key and open flag set above stay.
        WindowSlot read;
        if (capture_into(w->window, read, kCaptureMinWidth, kCaptureMinHeight)) {
            set_slot_rect(slot, slot_rect(read));
            slot.valid = read.valid;
        }
        lines.append(slot);
    }
    return lines;
}

// A thread still waiting to be reopened is written as open under its root id, so closing the
// program before it comes back does not lose it. Only the returned copy changes, not the live
// slot.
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
        // Leaves the switch so that the function ends in a return for any value, while the missing
        // default lets the compiler warn about a new kind without a case.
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

QRect work_area_at(QPoint at) {
    const WindowPlacementHooks& hooks = window_placement_hooks();
    return hooks.work_area ? hooks.work_area(at) : default_work_area(at);
}

bool window_positions_honoured() {
    const WindowPlacementHooks& hooks = window_placement_hooks();
    if (hooks.positions_honoured)
        return hooks.positions_honoured();
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr)
        return true;
    // A prefix test, because Qt also has platform names such as "wayland-egl".
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

void clamp_to_work_area(WindowSlot* slot, int min_w, int min_h) {
    if (slot == nullptr || !slot->valid)
        return;
    // The slot's top-left corner picks the screen, so a window spanning two screens is fitted to
    // the one holding that corner.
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
    // The normal rectangle is kept even while the window is maximized, so there is a size to
    // return to.
    set_slot_rect(l.main, placement->normal);
    l.main.valid = placement->normal.width() >= kMainValidWidth &&
                   placement->normal.height() >= kMainValidHeight;
    // For a minimized window the state it would return to counts: minimized from maximized gives
    // 3, from normal gives 1.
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
            // Only a copy is clamped. A slot at x 2500 on a screen now unplugged places its window
            // on a present screen, yet keeps 2500 until the next capture.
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

void tool_window_move_ended(QObject* window, WindowSlot* slot, const QString& key) {
    if (slot == nullptr)
        return;
    // Captured before the shutdown test: during shutdown the slot's rectangle still follows the
    // window, but its open flag, key and the file do not.
    capture_window_rect(window, slot);
    if (frame_state().shutting_down)
        return;
    slot->open = true;
    if (!key.isEmpty())
        slot->key = key;
    save_window_layout();
}

void tool_window_destroyed(QObject* window, WindowSlot* slot) {
    // Windows torn down during shutdown must not clear their open flags, or they would not count
    // as open at the next start.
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

void read_window_layout_text(const QByteArray& bytes, WindowLayout& layout) {
    read_window_layout_lines(bytes, layout, work_area_at);
}

void save_window_layout() {
    // The "dm" and "thread" lines are rebuilt at each save from the open and waiting windows, not
    // copied from the slots alone.
    write_userinfo_file(kLayoutFile, window_layout_file_text(window_layout(), dm_lines_to_write(),
                                                             thread_line_to_write()));
}

void remember_open_windows() {
    // Set before anything else, so windows destroyed from here on leave the slots alone. The save
    // at the end does not test the flag and still goes through.
    frame_state().shutting_down = true;
    capture_main_placement();
    WindowLayout& l = window_layout();
    if (QObject* thread = placed_window(SlotKind::Thread)) {
        capture_window_rect(thread, &l.thread);
        l.thread.open = true;
        const PendingThreadReopen& pending = pending_thread_reopen();
        const ThreadWindowInfo* info = open_thread_window();
        // A pending reopen wins over the thread shown now; with neither, the slot keeps its
        // earlier key.
        if (pending.pending) {
            l.thread.key = pending.root_id;
        } else if (info != nullptr) {
            l.thread.key = info->thread_id;
        }
    }
    // The thread and direct-message windows are handled apart because their slots also need a key.
    // Slots of windows not open are left as they are.
    for (SlotKind kind :
         {SlotKind::Threads, SlotKind::Msg, SlotKind::Contacts, SlotKind::ChannelList}) {
        if (QObject* window = placed_window(kind)) {
            capture_window_rect(window, &layout_slot(kind));
            layout_slot(kind).open = true;
        }
    }
    const QList<DmWindowRecord*> dms = open_dm_windows();
    // The last window in the list supplies the "dm" slot, the default place for a new one; the
    // save below still writes a line for each open window.
    if (!dms.isEmpty() && dms.last() != nullptr) {
        capture_window_rect(dms.last()->window, &l.dm);
        l.dm.open = true;
        l.dm.key = dms.last()->peer;
    }
    save_window_layout();
}

void load_window_layout() {
    WindowLayout& l = window_layout();
    // Cleared before the read, so lines of an earlier load do not survive a file that cannot be
    // read.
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
        // One open line with a peer is enough; the flag is set here, never cleared.
        if (dm.open && !dm.key.isEmpty())
            gui_channel_state().dm_restore_pending = true;
    }
}

std::optional<QRect> saved_main_rect(bool* maximized) {
    // A copy, so fitting the rectangle to the present screens does not change the stored place.
    // When the slot is invalid, *maximized is left unwritten.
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
        // The peer's own place is returned without the cascade step, and the first valid match in
        // the list wins.
        if (slot.valid && iequals(slot.key, normalize_handle(peer)))
            return slot_rect(slot);
    }
    const WindowSlot& dm = window_layout().dm;
    if (!dm.valid)
        return std::nullopt;
    // With two windows open, a "dm" slot at 100, 80 gives 164, 144; a negative count is taken as
    // zero.
    const int step = kDmCascadeStep * std::max(already_open, 0);
    return slot_rect(dm).translated(step, step);
}

namespace testing {
// Clears only the state held here; the shutting-down flag and the direct-message restore flag
// belong to other state and keep their values.
void reset_window_layout_for_tests() {
    window_layout() = WindowLayout{};
    pending_thread_reopen() = PendingThreadReopen{};
    placed_windows().clear();
    window_placement_hooks() = WindowPlacementHooks{};
}
}  // namespace testing

}  // namespace vn
