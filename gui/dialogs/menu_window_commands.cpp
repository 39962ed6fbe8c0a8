// The buttons of the menu windows (channel menu, admin menu, locks, read-me
// menu, the recall and channel-file windows), the report's send and the
// spending window's choices.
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

// The amount of a recall window's button: 100, 500, 2000 or all.
QString recall_amount(int index) {
    // The index must be 0 to 3, so a -1 from recall_index has to be sorted out before the call.
    static const char* const amounts[] = {"100", "500", "2000", "all"};
    return QString::fromLatin1(amounts[index]);
}

// The index (0..3) of an amount button among a recall window's ids, -1 else.
int recall_index(ListWindowKind kind, int id) {
    static const QHash<int, QList<int>> ids = {
        {static_cast<int>(ListWindowKind::Recall), {410, 412, 411, 413}},
        {static_cast<int>(ListWindowKind::DmRecall), {455, 456, 457, 458}},
        {static_cast<int>(ListWindowKind::ThreadRecall), {471, 472, 473, 474}}};
    // A kind that is not in the table yields an empty list and so -1. For the Recall window id 411
    // gives index 2, which recall_amount turns into "2000".
    return static_cast<int>(ids.value(static_cast<int>(kind)).indexOf(id));
}

bool recall_command(ListWindowKind kind, int id) {
    const int index = recall_index(kind, id);
    // No amount was chosen: the three close buttons return true to close their window, and an
    // unknown id returns false and leaves it open.
    if (index < 0)
        return id == 414 || id == 459 || id == 475;
    const QString amount = recall_amount(index);
    if (kind == ListWindowKind::Recall) {
        send_node_command(QStringLiteral("recall ") + amount);
    } else if (kind == ListWindowKind::DmRecall) {
        // Without a peer nothing is sent, yet the function still returns true and the window
        // closes. The same holds for a missing thread below.
        if (!dm_recall_peer().isEmpty())
            send_node_command(QStringLiteral("dm_recall ") + dm_recall_peer() + QLatin1Char(' ') +
                              amount);
    } else {
        // The thread is looked up when the button is pressed, so the command goes to the thread
        // window open at that moment.
        const ThreadWindowInfo* thread = open_thread_window();
        if (thread != nullptr && !thread->thread_id.isEmpty())
            send_node_command(QStringLiteral("thread_recall ") + thread->thread_id +
                              QLatin1Char(' ') + amount);
    }
    return true;
}

// Returns true only for the close button or once a command has been sent. A refusal at any step in
// between leaves the window open for another try.
bool snapshot_command(int id, QObject* window) {
    if (id == 463)
        return true;
    if (id != 461 && id != 462)
        return false;
    if (!require_channel(window))
        return false;
    // 461 writes the channel to a file and 462 reads one in. The flag picks the texts, the kind of
    // file dialog and the command.
    const bool save = id == 461;
    // The warning belongs to the snapshot window, which stays open behind it.
    GuiHooks& gui = gui_hooks();
    // With no hook to ask the question, the answer counts as no and nothing is exported or
    // imported.
    if (!gui.confirm_warning ||
        !gui.confirm_warning(window, ui_text(save ? "snapshot_title" : "snapshot_warn_title"),
                             ui_text(save ? "snapshot_warn_dl" : "snapshot_warn_ul"))) {
        return false;
    }
    ListWindowHooks& hooks = list_window_hooks();
    // A name is suggested only for saving; when loading, the user picks a file that exists.
    const QString suggested =
        save ? snapshot_default_name(gui_channel_state().current_channel) : QString();
    const QString path = hooks.pick_file ? hooks.pick_file(save, suggested) : QString();
    // An empty path means that no file was picked, or that there is no hook to pick one.
    if (path.isEmpty())
        return false;
    // The path becomes part of a command line. An empty result means it cannot be quoted, which
    // the warning puts down to a line break.
    const std::optional<QString> quoted = quote_path(path);
    if (!quoted) {
        // Nothing is sent: the window stays open for another pick.
        if (gui.show_warning_box)
            gui.show_warning_box(window, ui_text("snapshot_title"),
                                 ui_text("snapshot_path_line_break"));
        return false;
    }
    send_node_command(QString::fromLatin1(save ? "export_channel " : "import_channel ") + *quoted);
    return true;
}

// The menu is already closed when this runs, so the close button and unknown ids fall through to
// the default and do nothing more.
void channel_menu_command(int id, QObject* owner) {
    switch (id) {
        case 203:
            prompt_join_channel(owner);
            break;
        case 241:
            open_channel_list_window(owner);
            break;
        case 211:
            open_recall_window(owner);
            break;
        case 460:
            show_list_window(ListWindowKind::Snapshot, owner);
            break;
        case 245:
            open_present_window(owner);
            break;
        default:
            break;
    }
}

void admin_menu_command(int id, QObject* owner) {
    switch (id) {
        case 205:
            // The channel is checked first, and autopay is not asked about without one. Both must
            // hold before the command is sent.
            if (require_channel() && require_autopay())
                send_node_command(QStringLiteral("claim channel admin"));
            break;
        case 214:
            open_admin_channels_window(owner);
            break;
        case 212:
            prompt_join_fee(owner);
            break;
        case 206:
            prompt_ban(owner);
            break;
        case 476:
            open_banned_list_window(owner);
            break;
        case 497:
            show_list_window(ListWindowKind::Locks, owner);
            break;
        default:
            break;
    }
}

void locks_command(int id, QObject* owner) {
    switch (id) {
        case 490:
            // The flag tells a new lock, false, from a changed one, true.
            prompt_lock_token(owner, false);
            break;
        case 491:
            prompt_lock_token(owner, true);
            break;
        case 492:
            if (require_channel() && require_autopay())
                send_node_command(QStringLiteral("remove lock"));
            break;
        default:
            break;
    }
}

}  // namespace

// Carries out a button press and returns whether the window should close. The owner is the parent
// for windows opened from here, while window is the menu itself, which the snapshot warnings are
// shown over.
bool menu_window_command(ListWindowKind kind, int id, QObject* owner, QObject* window) {
    switch (kind) {
        case ListWindowKind::ChannelMenu:
            // Closed before the command runs, so the menu is out of the way of the window or
            // prompt that follows. The admin and locks menus do the same.
            close_list_window(kind);
            channel_menu_command(id, owner);
            return true;
        case ListWindowKind::AdminMenu:
            close_list_window(kind);
            admin_menu_command(id, owner);
            return true;
        case ListWindowKind::Locks:
            close_list_window(kind);
            locks_command(id, owner);
            return true;
        case ListWindowKind::ReadMe: {
            if (id == 226)
                return true;
            if (id == 244) {
                // The read-me menu stays open, which lets create_report_window place the report
                // beside it.
                show_list_window(ListWindowKind::Report, owner);
                return false;
            }
            const LegalPageSpec page = readme_page(id);
            // A page with an empty name is not shown. The menu stays open either way, so several
            // pages can be read in turn.
            if (!page.page_name.isEmpty() && list_window_hooks().show_page)
                list_window_hooks().show_page(page, owner);
            return false;
        }
        case ListWindowKind::Recall:
        case ListWindowKind::DmRecall:
        case ListWindowKind::ThreadRecall:
            return recall_command(kind, id);
        case ListWindowKind::Snapshot:
            return snapshot_command(id, window);
        default:
            return false;
    }
}

// The handle that the direct-message recall window works on. It is handed out by reference so that
// it can be set from elsewhere, which has to happen before open_dm_recall_window; recall_command
// reads it again when a button is pressed.
QString& dm_recall_peer() {
    static QString peer;
    return peer;
}

void open_dm_recall_window(QObject* owner) {
    // Unlike the channel's recall window, this one is not opened without an owner, and an empty
    // peer leaves nothing to recall.
    if (owner != nullptr && !dm_recall_peer().isEmpty())
        show_list_window(ListWindowKind::DmRecall, owner);
}

void open_thread_recall_window(QObject* owner) {
    const ThreadWindowInfo* thread = open_thread_window();
    // The thread must be open and have an id, the same test that recall_command repeats before
    // sending.
    if (owner != nullptr && thread != nullptr && !thread->thread_id.isEmpty())
        show_list_window(ListWindowKind::ThreadRecall, owner);
}

// The report and the spending window.

void report_send(QObject* window, const QString& text) {
    // The checks run one after the other and the first to fail ends the attempt, so the user sees
    // one message at a time. The wallet is not checked until autopay has passed.
    if (!require_autopay(window) || !require_wallet_connected(window))
        return;
    if (gui_channel_state().own_handle.isEmpty()) {
        warn_list_box(window, "report_title", "report_need_name");
        return;
    }
    const QString encoded = encode_report_text(text);
    // The length is measured on the encoded text, since that is what gets sent. Whatever the check
    // refuses is answered with the "report_empty" text.
    if (!report_length_ok(encoded)) {
        warn_list_box(window, "report_title", "report_empty");
        return;
    }
    send_node_command(QStringLiteral("send report ") + encoded);
}

void spend_style_chosen(int style) {
    // Only 0 and 1 are stored; another value, such as 7, becomes 0.
    ui_settings().spend_style = style == 1 ? 1 : 0;
    if (spend_view_hooks().refresh_spend_views)
        spend_view_hooks().refresh_spend_views();
    save_ui_settings();
}

void spend_range_chosen(int index) {
    // The five choices are 0 to 4, in the order of spend_range_texts. Anything else is ignored and
    // the old choice stays.
    if (index < 0 || index > 4)
        return;
    ui_settings().spend_range = index;
    // The setting is changed before this call, so that the views can draw with the new range, and
    // saved afterwards.
    if (spend_view_hooks().refresh_spend_views)
        spend_view_hooks().refresh_spend_views();
    save_ui_settings();
}

int shown_spend_range() {
    const int chosen = ui_settings().spend_range;
    // A stored value outside 0 to 4 is shown as 1, the seven-day range, but the setting itself is
    // not corrected: a stored 9 stays 9 until the user chooses again.
    return chosen >= 0 && chosen <= 4 ? chosen : 1;
}

QStringList spend_range_texts() {
    // The position of a text is the index that spend_range_chosen stores, so a change of order
    // would give saved settings another meaning.
    return {ui_text("spend_range_24h"), ui_text("spend_range_7d"), ui_text("spend_range_3m"),
            ui_text("spend_range_1y"), ui_text("spend_range_all")};
}

}  // namespace vn
