// The main window's commands that open windows, the openers the menu windows
// share, and the reopening and closing of the list windows.
#include <QHash>

#include "gui/dialogs/dialog_rules.h"
#include "gui/dialogs/list_window_hooks.h"
#include "gui/dialogs/list_window_internals.h"
#include "gui/dialogs/tool_windows.h"
#include "gui/shell/admin_ban_state.h"
#include "gui/shell/app_messages.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_clock.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/list_files.h"
#include "gui/shell/main_layout.h"
#include "gui/shell/node_commands.h"
#include "gui/shell/ui_flows.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/view_services.h"

namespace vn {

// Openings.

bool show_list_window(ListWindowKind kind, QObject* owner) {
    // The hook decides whether a window appears, and its result is passed back. With no hook set
    // the call does nothing and returns false, a result the openers below ignore.
    ListWindowHooks& hooks = list_window_hooks();
    return hooks.show_window ? hooks.show_window(kind, owner) : false;
}

// Shows the window before filling it, because a fill returns at once when no list box is
// registered for its list. The friends and blocked lists have a box each, so there are two fills.
void open_contacts_window(QObject* owner) {
    show_list_window(ListWindowKind::Contacts, owner);
    fill_contacts_list(false);
    fill_contacts_list(true);
    // Sent last: the rows come from the contacts already held, and the node is asked for the list
    // as well.
    send_node_command(QStringLiteral("list contacts"));
}

void open_threads_window(QObject* owner) {
    show_list_window(ListWindowKind::Threads, owner);
    fill_threads_list();
}

void open_dm_list_window(QObject* owner) {
    show_list_window(ListWindowKind::DmList, owner);
    fill_dm_list();
}

void open_channel_list_window(QObject* owner) {
    show_list_window(ListWindowKind::Favourites, owner);
    fill_channel_list();
}

void open_present_window(QObject* owner) {
    show_list_window(ListWindowKind::Present, owner);
    request_present_list();
}

// The check comes first, so without a channel no window opens.
void open_recall_window(QObject* owner) {
    if (require_channel())
        show_list_window(ListWindowKind::Recall, owner);
}

void open_spend_window(QObject* owner) {
    show_list_window(ListWindowKind::Spend, owner);
    // The hook may be unset, so it is tested before the call.
    if (spend_view_hooks().refresh_spend_views)
        spend_view_hooks().refresh_spend_views();
}

void open_admin_channels_window(QObject* owner) {
    // Must be set before the fill at the end: an empty list then reads "looking_up" instead of
    // "none".
    admin_lookup().running = true;
    send_node_command(QStringLiteral("admin channels"));
    show_list_window(ListWindowKind::AdminChannels, owner);
    fill_admin_channels_list();
}

void open_banned_list_window(QObject* owner) {
    // A new lookup replaces what the last one found.
    BannedList& list = banned_list();
    // With running set and the handles cleared below, fill_banned_list shows the single
    // "looking_up" row.
    list.running = true;
    // The fill tests this flag before anything else, so one left over from an earlier lookup would
    // hide the new one behind the failure text.
    list.failed = false;
    list.truncated = false;
    list.handles.clear();
    list.refusal = BanListRefusal::None;
    // The old result is cleared before the command goes out, so the clearing cannot wipe anything
    // the new lookup stores.
    send_node_command(QStringLiteral("list banned"));
    show_list_window(ListWindowKind::Banned, owner);
    fill_banned_list();
}

void prompt_join_channel(QObject* owner) {
    ListWindowHooks& hooks = list_window_hooks();
    if (!hooks.prompt)
        return;
    // The name's greatest length goes to the prompt as a number; the last two fields stay empty.
    PromptParams request{owner,
                         ui_text("join_channel_title"),
                         ui_text("channel_name"),
                         static_cast<int>(kMaxChannelNameLength),
                         {},
                         {}};
    QString answer;
    // Reached only when the prompt hook returned true; otherwise the answer is dropped and no
    // channel is asked for.
    if (hooks.prompt(request, &answer))
        request_join_channel(answer);
}

// Turns a command or button id of the main window into the matching opener or prompt, with the
// main window as owner. An id not listed here does nothing.
void open_command_window(int command_id) {
    QObject* owner = main_window();
    switch (command_id) {
        case kJoinCommandId:
            prompt_join_channel(owner);
            break;
        case kContactsButtonId:
            open_contacts_window(owner);
            break;
        case kBanCommandId:
            prompt_ban(owner);
            break;
        case kRecallCommandId:
            open_recall_window(owner);
            break;
        case kJoinFeeCommandId:
            prompt_join_fee(owner);
            break;
        case kAdminMenuButtonId:
            // The menu windows, like the read-me and snapshot windows below, have no list to fill,
            // so they are shown directly without an opener of their own.
            show_list_window(ListWindowKind::AdminMenu, owner);
            break;
        case kThreadsButtonId:
            open_threads_window(owner);
            break;
        case kDirectMessagesButtonId:
            open_dm_list_window(owner);
            break;
        case kReadMeButtonId:
            show_list_window(ListWindowKind::ReadMe, owner);
            break;
        case kFavouritesCommandId:
            open_channel_list_window(owner);
            break;
        case kUsersPresentCommandId:
            open_present_window(owner);
            break;
        case kSpendingButtonId:
            open_spend_window(owner);
            break;
        case kSnapshotCommandId:
            show_list_window(ListWindowKind::Snapshot, owner);
            break;
        case kChannelsButtonId:
            show_list_window(ListWindowKind::ChannelMenu, owner);
            break;
        default:
            break;
    }
}

// Goes through the openers instead of show_list_window, so each reopened window is filled too, and
// reopening the contacts also sends "list contacts" again.
void reopen_list_windows() {
    // In this order, each above the one before.
    QObject* owner = main_window();
    if (layout_slot(SlotKind::Contacts).open)
        open_contacts_window(owner);
    if (layout_slot(SlotKind::ChannelList).open)
        open_channel_list_window(owner);
    // The slot names differ from the window kinds: Msg stands for the DmList window, and
    // ChannelList above for Favourites.
    if (layout_slot(SlotKind::Msg).open)
        open_dm_list_window(owner);
    if (layout_slot(SlotKind::Threads).open)
        open_threads_window(owner);
}

// Asks the hook to close each kind in turn without checking first which ones are open.
void destroy_list_windows() {
    ListWindowHooks& hooks = list_window_hooks();
    if (!hooks.close_window)
        return;
    // Counts on the kinds being numbered from 0 without gaps and on SpendZoom being the last. A
    // kind added after it would not be closed here.
    for (int k = 0; k <= static_cast<int>(ListWindowKind::SpendZoom); ++k)
        hooks.close_window(static_cast<ListWindowKind>(k));
}

}  // namespace vn
