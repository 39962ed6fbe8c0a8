// Where VelkoNode's windows were: one slot per remembered window (the main
// window, the direct-message windows, the message list, the thread window,
// the threads, contacts and favourite-channels windows), the file
// vn_dm_wnd.txt that keeps them across runs, the clamp onto the screens' work
// areas, and the capture and placement of windows. Widget-free: the widget
// layer reads and applies rectangles through WindowPlacementHooks. UI thread
// only.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>
#include <optional>

namespace vn {

// The remembered place of one window. x, y is where the window's frame goes
// (its outer top-left corner); width and height its size.
struct WindowSlot {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool valid = false;  // the rectangle may be used
    bool open = false;   // the window is open, or was at the last exit
    QString key;         // thread root id, direct-message peer, else empty
};

// The tool windows with a slot of their own.
enum class SlotKind { Dm, Msg, Thread, Threads, Contacts, ChannelList };

struct WindowLayout {
    WindowSlot main;          // open is never used; see main_show_state
    int main_show_state = 1;  // 3 maximized, 1 normal
    WindowSlot dm;       // the last remembered direct-message window: a new one's default place
    WindowSlot msg;      // the direct-message list
    WindowSlot thread;   // the thread window; key = its root id
    WindowSlot threads;  // the threads window
    WindowSlot contacts;
    WindowSlot chlist;          // the favourite channels
    QList<WindowSlot> dm_list;  // every "dm" line read at start, each keyed by its peer
};

WindowLayout& window_layout();
WindowSlot& layout_slot(SlotKind kind);

// A thread window to open again once its channel is current (set at start
// from an open "thread" slot with a key).
struct PendingThreadReopen {
    bool pending = false;
    QString root_id;
};
PendingThreadReopen& pending_thread_reopen();

inline constexpr int kToolMinWidth = 320;
inline constexpr int kToolMinHeight = 240;
inline constexpr int kMainMinWidth = 800;
inline constexpr int kMainMinHeight = 500;

// The main window's placement as the widget layer reads it.
struct MainPlacement {
    QRect normal;  // the restored (not maximized) rectangle
    bool maximized = false;
    bool minimized = false;
    bool restore_maximized = false;  // minimized from the maximized state
};

// What the core asks of the window system. Empty members mean: nothing can
// be read, nothing placed, no work area known.
struct WindowPlacementHooks {
    // A window's rectangle (frame position, size); none when it cannot be read.
    std::function<std::optional<QRect>(QObject* window)> outer_rect;
    // Places a window without activating it; with move false only its size.
    std::function<void(QObject* window, const QRect& rect, bool move)> place;
    // The main window's placement; none when there is no main window.
    std::function<std::optional<MainPlacement>()> main_placement;
    // The work area (screen without panels) of the screen at a point; an
    // empty rectangle when none is known. Unset: the screens Qt reports.
    std::function<QRect(QPoint at)> work_area;
    // Whether the window system lets a client place its windows (not on
    // Wayland). Unset: decided from Qt's platform name.
    std::function<bool()> positions_honoured;
};
WindowPlacementHooks& window_placement_hooks();

// The work area of the screen at a point: the hook's when one is set, else
// that of the screen Qt reports there (the primary screen off every screen);
// an empty rectangle when none is known.
QRect work_area_at(QPoint at);

// True when windows may be moved to saved positions (X11 and others, not
// Wayland, where only sizes are restored).
bool window_positions_honoured();

// The same on the work area of the slot's screen; nothing for a null or
// invalid slot.
void clamp_to_work_area(WindowSlot* slot, int min_w, int min_h);

// A window's rectangle into a slot (valid when at least 200 by 160), then
// clamped with the tool-window minimums.
void capture_window_rect(QObject* window, WindowSlot* slot);

// The main window's normal rectangle and show state into the main slot.
void capture_main_placement();

// A tool window just created: its key (when not empty) and open flag set; it
// goes to the slot's place when the slot is valid, else its place is taken
// into the slot; the file is saved.
void place_tool_window(QObject* window, WindowSlot* slot, const QString& key);

// A tool window's move or resize ended / it is being destroyed: its place is
// captured and its open flag set / cleared, and the file saved. While the
// program shuts down the open flag stays and nothing is saved: the shutdown
// capture has written the file as it was at the close. A direct-message
// window's move also makes its peer (key, when not empty) the slot's key.
void tool_window_move_ended(QObject* window, WindowSlot* slot, const QString& key = {});
void tool_window_destroyed(QObject* window, WindowSlot* slot);

// The tool windows with a slot that are open now (the direct-message windows
// are found through open_dm_windows()).
void note_placed_window(SlotKind kind, QObject* window);  // null: closed
QObject* placed_window(SlotKind kind);

// Rewrites vn_dm_wnd.txt from the slots and the open windows.
void save_window_layout();

// The shutdown capture: sets the shutting-down flag, captures the main window,
// every open tool window and the last direct-message window, and saves.
void remember_open_windows();

// Reads vn_dm_wnd.txt into the slots (missing file: every slot at its start
// value); sets the pending thread reopen from an open "thread" slot, and the
// direct-message restore when a "dm" slot with a peer was open.
void load_window_layout();

// The saved main rectangle, clamped with the main minimums, and whether it
// was maximized; none when no valid main line was read.
std::optional<QRect> saved_main_rect(bool* maximized);

// Where a new direct-message window for a peer goes: the saved slot of that
// peer, else the "dm" slot moved 32 pixels right and down for each window
// already open; none when neither is valid.
std::optional<QRect> dm_window_start_rect(const QString& peer, int already_open);

// The file read with the current work areas (userinfo_file_rules.h has the
// rules themselves).
void read_window_layout_text(const QByteArray& bytes, WindowLayout& layout);

namespace testing {
// Every slot at its start value, no pending reopen, no window noted, no hooks.
void reset_window_layout_for_tests();
}  // namespace testing

}  // namespace vn
