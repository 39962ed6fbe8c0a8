// The list windows' rows: each fill reads the shell's state (admin channels,
// banned handles, users present, contacts, followed threads) into the open
// window's list box, and the row builders give the painter each row.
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

// The open list boxes, keyed by the ToolList value as an int. The map holds plain pointers and
// does not own the boxes, so a box has to be taken out with set_tool_list_box(list, nullptr)
// before it is destroyed.
QHash<int, ListBoxSink*>& list_boxes() {
    static QHash<int, ListBoxSink*> boxes;
    return boxes;
}

// The "@" is for display only. Avatar keys and avatar requests use the handle without it.
QString at_handle(const QString& handle) {
    return QStringLiteral("@") + handle;
}

// Used when an item has no entry behind it: the row repeats the text already in the list box and
// leaves the other fields at their defaults, while the builders of real rows set placeholder to
// false.
ToolRow placeholder_row(const QString& list_text) {
    ToolRow row;
    row.title = list_text;
    return row;
}

// The common base of the contact, banned, present and direct-message rows; their builders add a
// subtitle or badge where they have one.
ToolRow handle_row(const QString& handle) {
    ToolRow row;
    row.title = at_handle(handle);
    row.avatar_key = handle;
    row.placeholder = false;
    row.circle_avatar = true;
    return row;
}

// Items count from 1, and 0 marks a line of plain text such as "none". With three entries, items 1
// to 3 pass while 0 and 4 are refused, so the list[item - 1] that follows stays within the list.
bool in_range(int item, qsizetype count) {
    return item >= 1 && item <= count;
}

// The followed threads of the current channel, in stored order.
QList<const ThreadEntry*> shown_threads() {
    // The pointers lead into followed_threads(), so they are meant for use straight away and must
    // not be kept across a change to that list. An item number is a place in this filtered list:
    // if the followed threads belong to channels A, B, A and A is current, item 2 is the third
    // stored thread.
    QList<const ThreadEntry*> out;
    const QString channel = gui_channel_state().current_channel;
    for (const ThreadEntry& t : followed_threads()) {
        if (iequals_trimmed(t.channel, channel))
            out.append(&t);
    }
    return out;
}

// Takes the first of these that is not empty: the starter's handle, the thread's name, a fixed
// text.
QString thread_row_text(const ThreadEntry& t) {
    const QString handle = thread_starter_handle(t);
    if (!handle.isEmpty())
        return at_handle(handle);
    if (!t.name.isEmpty())
        return t.name;
    return QStringLiteral("(thread)");
}

ToolRow channel_row(const QString& channel) {
    ToolRow row;
    row.title = channel;
    row.avatar_key = channel;
    row.placeholder = false;
    // Marks the row of the channel the user is in now, comparing with iequals_trimmed rather than
    // exactly.
    if (iequals_trimmed(channel, gui_channel_state().current_channel))
        row.subtitle = ui_text("now_in");
    return row;
}

// True when the last lookup has ended with a usable list: not running, not switched off, not
// failed. Rows and selections of the present list depend on it.
bool presence_settled() {
    const GuiChannelState& s = gui_channel_state();
    return !s.presence_looking && !s.presence_off && !s.presence_failed;
}

}  // namespace

// The one shared set of hooks. They start out unset, so a caller has to test a hook before using
// it.
ListWindowHooks& list_window_hooks() {
    static ListWindowHooks hooks;
    return hooks;
}

SpendViewHooks& spend_view_hooks() {
    static SpendViewHooks hooks;
    return hooks;
}

// Registers a box under its list. A second box for the same list replaces the first, and null
// takes the entry out, after which the fills for that list do nothing.
void set_tool_list_box(ToolList list, ListBoxSink* box) {
    if (box == nullptr)
        list_boxes().remove(static_cast<int>(list));
    else
        list_boxes().insert(static_cast<int>(list), box);
}

ListBoxSink* tool_list_box(ToolList list) {
    return list_boxes().value(static_cast<int>(list), nullptr);
}

QString list_window_class(ListWindowKind kind) {
    // Indexed by the kind's number, so the names must stand in the order of the enum: a kind added
    // or moved there needs the same change here. The last name, VNSpendZoom, is at index 17.
    static const char* const names[] = {
        "VNChannelOptions", "VNAdminOptions", "VNLocks",        "VNReadMe",   "VNReport",
        "VNRecall",         "VNDMRecall",     "VNThreadRecall", "VNSnapshot", "VNContacts",
        "VNThreads",        "VNMessages",     "VNChannelList",  "VNPresent",  "VNAdminChannels",
        "VNBannedList",     "VNSpend",        "VNSpendZoom"};
    return QString::fromLatin1(names[static_cast<int>(kind)]);
}

// Fills.

void fill_admin_channels_list() {
    ListBoxSink* box = tool_list_box(ToolList::AdminChannels);
    if (box == nullptr)
        return;
    box->clear_rows();
    const QStringList& channels = admin_channel_list();
    if (channels.isEmpty()) {
        // Item 0 keeps this line from being taken for a channel: admin_channel_at(0) gives an
        // empty string and admin_channel_row(0) only repeats the text.
        box->add_row(ui_text(admin_lookup().running ? "looking_up" : "none"), 0);
        return;
    }
    for (int i = 0; i < channels.size(); ++i)
        box->add_row(channels[i], i + 1);
}

void fill_banned_list() {
    ListBoxSink* box = tool_list_box(ToolList::Banned);
    if (box == nullptr)
        return;
    box->clear_rows();
    const BannedList& list = banned_list();
    // Failure comes first, so any handles still held are not listed after a failed lookup.
    if (list.failed) {
        box->add_row(ui_text("banned_fail"), 0);
        return;
    }
    // Only an empty list waits with this text. Handles that are already there while the lookup
    // runs are listed below.
    if (list.running && list.handles.isEmpty()) {
        box->add_row(ui_text("looking_up"), 0);
        return;
    }
    // The notice carries item 0, so it does not shift the numbering: the first handle is then the
    // second line of the box but still item 1.
    if (list.truncated)
        box->add_row(ui_text("banned_incomplete"), 0);
    for (int i = 0; i < list.handles.size(); ++i) {
        box->add_row(at_handle(list.handles[i]), i + 1);
        request_avatar(list.handles[i]);
    }
    // Not an else of the notice above: a list that is both truncated and empty shows both lines.
    if (list.handles.isEmpty())
        box->add_row(ui_text("none"), 0);
}

void fill_present_list() {
    const GuiChannelState& s = gui_channel_state();
    ListWindowHooks& hooks = list_window_hooks();
    // The header is set before the box is looked up, so it is brought up to date even when no list
    // box is registered.
    if (hooks.show_present_header) {
        QString header;
        if (s.presence_looking) {
            header = present_looking_text(0);
        } else if (s.presence_incomplete) {
            // Tested before the count, so a list known to be incomplete is not given a total.
            header = ui_text("present_incomplete");
        } else if (!s.presence_off && !s.presence_failed) {
            // With 12 users the header is "12 " followed by the translated text. When presence is
            // off or has failed the header is cleared, and a line in the box tells why.
            header = QString::number(s.presence.size()) + QLatin1Char(' ') +
                     ui_text("present_in_channel");
        }
        hooks.show_present_header(header);
    }
    ListBoxSink* box = tool_list_box(ToolList::Present);
    if (box == nullptr)
        return;
    box->clear_rows();
    // The box stays blank until the first users arrive; the header already says that the lookup is
    // running.
    if (s.presence_looking && s.presence.isEmpty())
        return;
    if (s.presence_off) {
        box->add_row(ui_text("present_off"), 0);
        return;
    }
    if (s.presence_failed) {
        box->add_row(ui_text("present_fail"), 0);
        return;
    }
    for (int i = 0; i < s.presence.size(); ++i) {
        // The item number is the place in s.presence plus one, which present_row and
        // present_handle_at turn back into an index.
        box->add_row(at_handle(s.presence[i].handle), i + 1);
        request_avatar(s.presence[i].handle);
    }
    if (s.presence.isEmpty())
        box->add_row(ui_text("present_empty"), 0);
}

// Fills one of the two contact boxes. The same flag picks both the box and the list, as it does in
// contact_row and contact_at, so an item number means something only together with its flag.
void fill_contacts_list(bool blocked) {
    ListBoxSink* box = tool_list_box(blocked ? ToolList::Blocked : ToolList::Friends);
    if (box == nullptr)
        return;
    box->clear_rows();
    const GuiChannelState& s = gui_channel_state();
    const QList<ContactEntry>& list = blocked ? s.blocked : s.friends;
    if (list.isEmpty()) {
        box->add_row(ui_text("contacts_empty"), 0);
        return;
    }
    for (int i = 0; i < list.size(); ++i) {
        box->add_row(at_handle(list[i].handle), i + 1);
        request_avatar(list[i].handle);
    }
}

void fill_threads_list() {
    ListBoxSink* box = tool_list_box(ToolList::Threads);
    if (box == nullptr)
        return;
    box->clear_rows();
    // Runs before shown_threads collects its pointers and before the rows ask for the starters'
    // handles.
    fill_thread_starters();
    const QList<const ThreadEntry*> threads = shown_threads();
    for (int i = 0; i < threads.size(); ++i) {
        box->add_row(thread_row_text(*threads[i]), i + 1);
        const QString handle = thread_starter_handle(*threads[i]);
        // A thread without a known starter has no handle to request an avatar for.
        if (!handle.isEmpty())
            request_avatar(handle);
    }
    if (threads.isEmpty())
        box->add_row(ui_text("threads_empty"), 0);
}

// Rows.

ToolRow contact_row(bool blocked, int item, const QString& list_text) {
    const GuiChannelState& s = gui_channel_state();
    const QList<ContactEntry>& list = blocked ? s.blocked : s.friends;
    // Also catches the "contacts_empty" line, which was added as item 0.
    if (!in_range(item, list.size()))
        return placeholder_row(list_text);
    const ContactEntry& entry = list[item - 1];
    ToolRow row = handle_row(entry.handle);
    // A note that only repeats the handle would show the same word twice, so it is left out.
    if (!entry.note.isEmpty() && !iequals(entry.note, entry.handle))
        row.subtitle = entry.note;
    return row;
}

// Filters the threads anew on each call, so the item must come from a fill made with the same
// channel and the same followed threads.
ToolRow thread_row(int item, const QString& list_text) {
    const QList<const ThreadEntry*> threads = shown_threads();
    if (!in_range(item, threads.size()))
        return placeholder_row(list_text);
    const ThreadEntry& t = *threads[item - 1];
    ToolRow row;
    row.title = thread_row_text(t);
    row.subtitle = t.text;
    const QString handle = thread_starter_handle(t);
    // The key falls back in steps from handle to name to root id.
    row.avatar_key = !handle.isEmpty() ? handle : (!t.name.isEmpty() ? t.name : t.root_id);
    // Marks unread activity: seen 100 with last activity 120 gets the badge, equal times do not.
    row.accent_badge = t.seen < t.last_activity;
    row.circle_avatar = true;
    row.placeholder = false;
    return row;
}

// Like the admin row below, this shares channel_row, so the current channel is marked in both
// lists.
ToolRow favourite_row(int item, const QString& list_text) {
    const QStringList& list = favourite_channels();
    return in_range(item, list.size()) ? channel_row(list[item - 1]) : placeholder_row(list_text);
}

ToolRow admin_channel_row(int item, const QString& list_text) {
    const QStringList& list = admin_channel_list();
    return in_range(item, list.size()) ? channel_row(list[item - 1]) : placeholder_row(list_text);
}

// Needs no test of failed or running: the text lines of that list are item 0 and fail the range
// check.
ToolRow banned_row(int item, const QString& list_text) {
    const QStringList& list = banned_list().handles;
    return in_range(item, list.size()) ? handle_row(list[item - 1]) : placeholder_row(list_text);
}

ToolRow present_row(int item, const QString& list_text) {
    const GuiChannelState& s = gui_channel_state();
    // During a new lookup the box can still list the users found before, since the fill adds them
    // when the list is not empty. Until the lookup settles those rows are drawn as plain text.
    if (!presence_settled() || !in_range(item, s.presence.size()) ||
        s.presence[item - 1].handle.isEmpty()) {
        return placeholder_row(list_text);
    }
    const PresenceEntry& entry = s.presence[item - 1];
    const std::int64_t now = unix_now();
    // Takes the later of the two times, so somebody who chatted after the last presence sign
    // counts as seen then: 1000 and 1300 give 1300. The subtitle and the green badge both use this
    // value and the same now.
    const std::int64_t last =
        std::max<std::int64_t>(entry.last_seen, last_chat_time_of(entry.handle));
    ToolRow row = handle_row(entry.handle);
    row.subtitle = present_seen_text(entry.handle, last, now);
    row.green_badge = present_is_green(last, now);
    return row;
}

ToolRow dm_list_row(int item, const QString& list_text) {
    const QList<DmEntry>& list = dm_entries();
    if (!in_range(item, list.size()))
        return placeholder_row(list_text);
    const DmEntry& entry = list[item - 1];
    ToolRow row = handle_row(entry.peer);
    row.subtitle = entry.last_text;
    // Unread while the time seen lies before the last message.
    row.accent_badge = entry.seen < entry.last;
    return row;
}

// Selections.

QString contact_at(bool blocked, int item) {
    // This and the functions below turn a chosen item back into its entry. An empty string means
    // no entry, as for a text line, and callers have to test for it.
    const GuiChannelState& s = gui_channel_state();
    const QList<ContactEntry>& list = blocked ? s.blocked : s.friends;
    return in_range(item, list.size()) ? list[item - 1].handle : QString();
}

QString thread_root_at(int item) {
    const QList<const ThreadEntry*> threads = shown_threads();
    return in_range(item, threads.size()) ? threads[item - 1]->root_id : QString();
}

QString admin_channel_at(int item) {
    const QStringList& list = admin_channel_list();
    return in_range(item, list.size()) ? list[item - 1] : QString();
}

QString banned_handle_at(int item) {
    const QStringList& list = banned_list().handles;
    // The other selections return the entry as stored; this one is passed through normalize_handle
    // first.
    return in_range(item, list.size()) ? normalize_handle(list[item - 1]) : QString();
}

QString present_handle_at(int item) {
    const GuiChannelState& s = gui_channel_state();
    // Tested here as in present_row, so a row drawn as plain text during a lookup cannot be chosen
    // either.
    if (!presence_settled() || !in_range(item, s.presence.size()))
        return {};
    return s.presence[item - 1].handle;
}

QString dm_peer_at(int item) {
    const QList<DmEntry>& list = dm_entries();
    return in_range(item, list.size()) ? list[item - 1].peer : QString();
}

QString favourite_at(int item) {
    const QStringList& list = favourite_channels();
    return in_range(item, list.size()) ? list[item - 1] : QString();
}

namespace testing {
void reset_list_windows_for_tests() {
    // Puts back fresh hooks, forgets the registered boxes without deleting them, and clears the
    // recall peer, so that one test leaves nothing behind for the next.
    list_window_hooks() = ListWindowHooks{};
    spend_view_hooks() = SpendViewHooks{};
    list_boxes().clear();
    dm_recall_peer().clear();
}
}  // namespace testing

}  // namespace vn
