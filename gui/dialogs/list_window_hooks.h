// The list and menu windows as the GUI core drives them: which window a
// command opens, the rows their lists show, the prompts and file pickers they
// ask through, and the commands their buttons send. The widgets
// (list_tool_window.cpp and its neighbours) fill in the hooks and the list
// sinks; without them the core opens nothing and asks nothing.
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "gui/shell/window_layout.h"

namespace vn {

class ListBoxSink;

// Every window this half of the tool windows opens.
enum class ListWindowKind {
    ChannelMenu,    // VNChannelOptions
    AdminMenu,      // VNAdminOptions
    Locks,          // VNLocks
    ReadMe,         // VNReadMe
    Report,         // VNReport
    Recall,         // VNRecall (a new one each time)
    DmRecall,       // VNDMRecall
    ThreadRecall,   // VNThreadRecall
    Snapshot,       // VNSnapshot
    Contacts,       // VNContacts
    Threads,        // VNThreads
    DmList,         // VNMessages
    Favourites,     // VNChannelList
    Present,        // VNPresent
    AdminChannels,  // VNAdminChannels
    Banned,         // VNBannedList
    Spend,          // VNSpend
    SpendZoom,      // VNSpendZoom
};

// The window class name (the relabelling's key) of a kind.
QString list_window_class(ListWindowKind kind);

// A one-line prompt as the windows ask it.
struct PromptParams {
    QObject* owner = nullptr;
    QString title;
    QString caption;
    int max_chars = 0;  // 0: no limit
    QString initial;
    QString hint;
};

// A page for the page viewer.
struct LegalPageSpec {
    QString title;
    QString page_name;
    QString html;
    const char* title_key = nullptr;  // the title's text key: a language change retitles it
    // Builds the document again (null: it stays): a theme change redraws it
    // in the new colours.
    QString (*build_html)() = nullptr;
};

// One row of a tool window's list as the painter draws it.
struct ToolRow {
    QString title;
    QString subtitle;
    QString avatar_key;  // empty: the title
    bool placeholder = true;
    bool green_badge = false;
    bool accent_badge = false;
    bool circle_avatar = false;
};

// One item of a right-click menu.
struct ToolMenuItem {
    int id = 0;
    QString text;
};

struct ListWindowHooks {
    // Creates the window, or brings the open one forward (a channel recall
    // window is created anew each time). Returns true when it was open.
    std::function<bool(ListWindowKind kind, QObject* owner)> show_window;
    // Closes the window when it is open.
    std::function<void(ListWindowKind kind)> close_window;
    // True while the window is open.
    std::function<bool(ListWindowKind kind)> window_open;
    // A one-line prompt; true with the answer in out when confirmed.
    std::function<bool(const PromptParams& request, QString* out)> prompt;
    // The file picker of the snapshot window: save (with a suggested name)
    // or open. Empty when cancelled.
    std::function<QString(bool save, const QString& suggested)> pick_file;
    // Shows a page in the page viewer (a viewer already open is replaced).
    std::function<void(const LegalPageSpec& page, QObject* owner)> show_page;
    // A right-click menu at a screen point; the chosen item's id, 0 for none.
    std::function<int(const QList<ToolMenuItem>& items, QPoint at, QObject* owner)> show_menu;
    // The header text of the users-present window.
    std::function<void(const QString& text)> show_present_header;
    // Starts a conversation with a friend the user picks.
    std::function<void()> start_new_dm;
    // Repaints the open windows' lists (an avatar picture arrived).
    std::function<void()> repaint_lists;
    // Retitles the open page viewer in the language now chosen.
    std::function<void()> retitle_page_viewer;
};

ListWindowHooks& list_window_hooks();

// The list boxes of the open windows (null while closed).
enum class ToolList { AdminChannels, Banned, Present, Friends, Blocked, Threads };
void set_tool_list_box(ToolList list, ListBoxSink* box);
ListBoxSink* tool_list_box(ToolList list);

// What the spending window shows is filled by the spend log's owner: the
// two totals, the chart pages and the range names. Unset: the totals stay
// "0.00000000 BSV" and the charts empty.
struct SpendViewHooks {
    std::function<void()> refresh_spend_views;
    // Shows the two totals (this run, all time) in the open spending window.
    std::function<void(const QString& session, const QString& all_time)> show_spend_totals;
};
SpendViewHooks& spend_view_hooks();

// The rows the lists are drawn from, by the row's item number (0 and numbers
// past the list: a placeholder of the row's own text).
ToolRow contact_row(bool blocked, int item, const QString& list_text);
ToolRow thread_row(int item, const QString& list_text);
ToolRow favourite_row(int item, const QString& list_text);
ToolRow admin_channel_row(int item, const QString& list_text);
ToolRow banned_row(int item, const QString& list_text);
ToolRow present_row(int item, const QString& list_text);
ToolRow dm_list_row(int item, const QString& list_text);

// The entry behind a selected row's item number; empty for anything else.
QString contact_at(bool blocked, int item);
QString thread_root_at(int item);
QString admin_channel_at(int item);
QString banned_handle_at(int item);
QString present_handle_at(int item);
QString dm_peer_at(int item);
QString favourite_at(int item);

// The commands of the windows' buttons (by control id) and list double
// clicks; friends_item and blocked_item are the selected rows (0: none).
void contacts_command(int id, int friends_item, int blocked_item, QObject* owner);
void threads_open(int item);
void dm_list_command(int id, int item);
void favourites_add(QObject* owner, std::function<void(int row)> select_row);
void favourites_join(int item);
void request_present_list();
void present_open_dm(int item);
void admin_channels_join(int item);

// The right-click menus of the lists.
void show_channel_list_menu(int item, QPoint at, QObject* owner);
void show_admin_channel_menu(int item, QPoint at, QObject* owner);
void show_unban_menu(int item, QPoint at, QObject* owner);
void show_dm_list_menu(int item, QPoint at, QObject* owner);

// A button of a menu window (channel menu, admin menu, locks, read-me,
// recall and snapshot windows); true when the button closes its window.
// owner: the window the menu window belongs to; window: the menu window
// itself, which owns the boxes of its own checks (the snapshot's).
bool menu_window_command(ListWindowKind kind, int id, QObject* owner, QObject* window = nullptr);

// The report window's send button with the whole text of its edit box; the
// window owns the boxes of its checks.
void report_send(QObject* window, const QString& text);

// The spending window's style buttons and range chooser.
void spend_style_chosen(int style);
void spend_range_chosen(int index);
QStringList spend_range_texts();
// The range the chooser shows: the saved one, or 7 days when it is out of range.
int shown_spend_range();

// The page of a read-me button (empty page name: not a page button).
LegalPageSpec readme_page(int id);

// The admin prompts.
void prompt_join_fee(QObject* owner);
void prompt_lock_token(QObject* owner, bool change);
void prompt_ban(QObject* owner);

// The peer of the direct-message window that asks for its recall window.
QString& dm_recall_peer();

// Opens the direct-message and thread recall windows for the asking window.
void open_dm_recall_window(QObject* owner);
void open_thread_recall_window(QObject* owner);

// The places of a window's controls for a client size, in the order the
// window creates them (see each window's list in tool_window_layout.cpp).
QList<QRect> tool_window_layout(ListWindowKind kind, QSize client);

QList<QRect> legal_viewer_layout(QSize client);

// Where a window opens next to its owner's frame rectangle (its size is
// the client size); the smallest size it may be shrunk to (empty: fixed).
QRect tool_window_default_rect(ListWindowKind kind, const QRect& owner);
QSize tool_window_minimum(ListWindowKind kind);
// The report window's corner beside a reference rectangle: to its right,
// or to its left when it would pass the virtual screen's width.
QPoint report_window_origin(const QRect& reference, int virtual_width);

// The saved size a remembered window is raised to before it is placed.
void raise_saved_size(ListWindowKind kind);

// The remembered slot of a window, none for one without.
std::optional<SlotKind> tool_window_slot(ListWindowKind kind);

namespace testing {
// No hooks, no list boxes, no recall peer.
void reset_list_windows_for_tests();
}  // namespace testing

}  // namespace vn
