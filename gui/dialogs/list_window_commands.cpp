// The list windows' buttons, double clicks and right-click menus, turned into
// command lines and other windows.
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

namespace {

// A handle asked for (title key, caption "handle"); empty when cancelled.
QString ask_handle(QObject* owner, const char* title_key) {
    QString answer;
    // The 0 sets no length limit, so the raw answer may be of any length before it is normalized.
    // Callers test only for an empty result, which makes a cancelled prompt and an answer that
    // normalizes to nothing end the same way: no command is sent.
    if (!ask_list_prompt(PromptParams{owner, ui_text(title_key), ui_text("handle"), 0, {}, {}},
                         &answer))
        return {};
    return normalize_handle(answer);
}

// Returns 0 when no menu hook is set, the same value as a menu closed without a choice. Item ids
// must therefore start at 1, or a dismissed menu would run a command.
int choose(const QList<ToolMenuItem>& items, QPoint at, QObject* owner) {
    ListWindowHooks& hooks = list_window_hooks();
    return hooks.show_menu ? hooks.show_menu(items, at, owner) : 0;
}

// Both sides are trimmed and compared without regard to case. An empty current channel or the
// kNoChannel marker counts as being in no channel, so the menus then still offer to join.
bool is_current_channel(const QString& channel) {
    const QString current = trim(gui_channel_state().current_channel);
    return !current.isEmpty() && !iequals(current, QString::fromLatin1(kNoChannel)) &&
           iequals(current, trim(channel));
}

}  // namespace

// Each case settles on one handle and sends nothing when it stays empty. An item number of 0 means
// that list has no selected row.
void contacts_command(int id, int friends_item, int blocked_item, QObject* owner) {
    QString handle;
    switch (id) {
        case 432:
            handle = ask_handle(owner, "add_friend");
            if (!handle.isEmpty())
                send_node_command(QStringLiteral("friend ") + handle);
            break;
        case 433:
            // A selected friend wins over a selected blocked entry. With friends_item 0 and
            // blocked_item 2, the second lookup supplies the handle.
            handle = contact_at(false, friends_item);
            if (handle.isEmpty())
                handle = contact_at(true, blocked_item);
            if (!handle.isEmpty())
                send_node_command(QStringLiteral("unfriend ") + handle);
            break;
        case 434:
            handle = contact_at(false, friends_item);
            if (handle.isEmpty())
                handle = contact_at(true, blocked_item);
            // Only blocking falls back to a prompt, so someone in neither list can be blocked by
            // typing the handle.
            if (handle.isEmpty())
                handle = ask_handle(owner, "block");
            if (!handle.isEmpty())
                send_node_command(QStringLiteral("block ") + handle);
            break;
        case 435:
            // Looks in the blocked list alone; a selected friend has no effect here.
            handle = contact_at(true, blocked_item);
            if (!handle.isEmpty())
                send_node_command(QStringLiteral("unblock ") + handle);
            break;
        case 436:
            close_list_window(ListWindowKind::Contacts);
            break;
        default:
            break;
    }
}

void threads_open(int item) {
    const QString root = thread_root_at(item);
    if (!root.isEmpty())
        open_thread_window(root);
}

void dm_list_command(int id, int item) {
    switch (id) {
        case 230:
        case 231: {
            const QString peer = dm_peer_at(item);
            if (!peer.isEmpty())
                open_dm_window(peer, false);
            break;
        }
        case 233:
            if (list_window_hooks().start_new_dm)
                list_window_hooks().start_new_dm();
            break;
        case 232:
            close_list_window(ListWindowKind::DmList);
            break;
        default:
            break;
    }
}

// Adds a channel to the saved favourites, or points at the entry already there. select_row may be
// empty and is called only for a duplicate; a new name is appended, saved and shown without being
// selected.
void favourites_add(QObject* owner, std::function<void(int row)> select_row) {
    QString answer;
    if (!ask_list_prompt(PromptParams{owner,
                                      ui_text("add_new_channel"),
                                      ui_text("channel_name"),
                                      static_cast<int>(kMaxChannelNameLength),
                                      {},
                                      {}},
                         &answer)) {
        return;
    }
    const QString name = clip_channel_name(answer);
    if (name.isEmpty())
        return;
    QStringList& list = favourite_channels();
    // The comparison ignores case and outer spaces. With "News" and "Chat" listed, entering "chat"
    // matches at i = 1, so select_row gets the zero-based index 1 and nothing is saved.
    for (int i = 0; i < list.size(); ++i) {
        if (iequals_trimmed(list[i], name)) {
            if (select_row)
                select_row(i);
            return;
        }
    }
    list.append(name);
    save_channels_file();
    fill_channel_list();
}

void favourites_join(int item) {
    const QString channel = favourite_at(item);
    if (channel.isEmpty())
        return;
    request_join_channel(channel);
    close_list_window(ListWindowKind::Favourites);
}

void show_channel_list_menu(int item, QPoint at, QObject* owner) {
    // The name is copied before the menu opens, so the choice acts on the channel that was clicked
    // even if the list is refilled meanwhile.
    const QString channel = favourite_at(item);
    if (channel.isEmpty())
        return;
    QList<ToolMenuItem> items;
    // The ids stay fixed whichever items are shown: for the current channel the menu holds only
    // the remove item, still with id 2.
    if (!is_current_channel(channel))
        items.append({1, ui_text("join_ch")});
    items.append({2, ui_text("remove_channel")});
    const int chosen = choose(items, at, owner);
    if (chosen == 1) {
        request_join_channel(channel);
        close_list_window(ListWindowKind::Favourites);
    } else if (chosen == 2) {
        // Removes by name rather than by row, so entries that differ only in case or outer spaces
        // go together. The list changes first because the save and the refill both follow from it.
        favourite_channels().removeIf(
            [&channel](const QString& entry) { return iequals_trimmed(entry, channel); });
        save_channels_file();
        fill_channel_list();
    }
}

void request_present_list() {
    GuiChannelState& s = gui_channel_state();
    // Old names are dropped before either branch, so a list from an earlier request is not shown
    // again.
    s.presence.clear();
    // With lookup switched off, no command goes to the node; the list is redrawn with presence_off
    // as its only set flag.
    if (!ui_settings().lookup) {
        s.presence_off = true;
        s.presence_failed = false;
        s.presence_incomplete = false;
        s.presence_looking = false;
        fill_present_list();
        return;
    }
    // Must come after the clear, which would otherwise wipe what it gathers. The list is then
    // filled once with the looking flag set, before the node is asked.
    presence_from_chat();
    s.presence_looking = true;
    s.presence_off = false;
    s.presence_failed = false;
    s.presence_incomplete = false;
    fill_present_list();
    send_node_command(QStringLiteral("users present"));
}

void present_open_dm(int item) {
    const QString handle = present_handle_at(item);
    if (!handle.isEmpty() && !is_self_handle(handle))
        open_dm_window(handle, false);
}

void admin_channels_join(int item) {
    const QString channel = admin_channel_at(item);
    if (!channel.isEmpty())
        request_join_channel(channel);
}

void show_admin_channel_menu(int item, QPoint at, QObject* owner) {
    const QString channel = admin_channel_at(item);
    if (channel.isEmpty())
        return;
    QList<ToolMenuItem> items;
    if (!is_current_channel(channel))
        items.append({3, ui_text("join_ch")});
    // Ids do not follow the display order: joining is 3 although it comes first, and it is left
    // out for the current channel.
    items.append({1, ui_text("abandon_admin")});
    items.append({2, ui_text("assign_admin")});
    const int chosen = choose(items, at, owner);
    if (chosen == 3) {
        request_join_channel(channel);
    } else if (chosen == 1) {
        // Giving up or assigning the admin role needs require_autopay to pass; joining does not.
        // For assigning, the check runs before the prompt, so no handle is asked for when it
        // fails.
        if (require_autopay(owner))
            send_node_command(QStringLiteral("leave admin ") + channel);
    } else if (chosen == 2 && require_autopay(owner)) {
        QString answer;
        if (!ask_list_prompt(PromptParams{owner,
                                          ui_text("assign_admin"),
                                          ui_text("assign_admin_handle"),
                                          static_cast<int>(kMaxChannelNameLength),
                                          {},
                                          {}},
                             &answer)) {
            return;
        }
        const QString handle = normalize_handle(answer);
        if (handle.isEmpty()) {
            // An empty handle and the user's own each get a warning instead of a command. Own
            // handle is matched regardless of case, after normalizing.
            warn_list_box(owner, "assign_admin", "enter_handle");
        } else if (iequals(handle, gui_channel_state().own_handle)) {
            warn_list_box(owner, "assign_admin", "already_admin");
        } else {
            // The channel comes before the handle, separated by one space.
            send_node_command(QStringLiteral("assign admin ") + channel + QLatin1Char(' ') +
                              handle);
        }
    }
}

void show_unban_menu(int item, QPoint at, QObject* owner) {
    const QString handle = banned_handle_at(item);
    if (handle.isEmpty())
        return;
    if (choose({{1, ui_text("unban_menu")}}, at, owner) != 1)
        return;
    // The command carries only the handle, not a channel. The channel check runs first, and when
    // it fails the autopay check is skipped.
    if (require_channel(owner) && require_autopay(owner))
        send_node_command(QStringLiteral("unban ") + handle);
}

void show_dm_list_menu(int item, QPoint at, QObject* owner) {
    const QString peer = dm_peer_at(item);
    if (!peer.isEmpty() && choose({{1, ui_text("open_dm")}}, at, owner) == 1)
        open_dm_window(peer, false);
}

bool ask_list_prompt(const PromptParams& request, QString* out) {
    ListWindowHooks& hooks = list_window_hooks();
    // The answer in out counts only when this returns true; callers return early otherwise.
    return hooks.prompt && hooks.prompt(request, out);
}

void close_list_window(ListWindowKind kind) {
    if (list_window_hooks().close_window)
        list_window_hooks().close_window(kind);
}

void warn_list_box(QObject* owner, const char* title_key, const char* text_key) {
    // Takes text table keys, not finished texts, and looks them up at the moment the box is shown.
    // Without the hook the warning is dropped silently.
    if (gui_hooks().show_warning_box)
        gui_hooks().show_warning_box(owner, ui_text(title_key), ui_text(text_key));
}

}  // namespace vn
