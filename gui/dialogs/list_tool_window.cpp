// The tool-window frame, the list windows (contacts, threads, direct
// messages, favourite channels, users present, admin channels, banned
// handles) and the installation of the core's hooks.
#include "gui/dialogs/list_tool_window.h"
#include "gui/dialogs/conversation_widgets.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "gui/dialogs/conversation_hooks.h"
#include "gui/dialogs/dialog_rules.h"
#include "gui/dialogs/labelled_widget.h"
#include "gui/dialogs/owner_button.h"
#include "gui/dialogs/prompt_dialog.h"
#include "gui/dialogs/snapshot_file_dialog.h"
#include "gui/dialogs/theme_menu.h"
#include "gui/dialogs/tool_list_box.h"
#include "gui/dialogs/tool_windows.h"
#include "gui/shell/app_fonts.h"
#include "gui/shell/app_messages.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/ui_flows.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/spend_log.h"
#include "gui/webview/theme_apply.h"

namespace vn {
namespace {

// Builds the tool windows, keeps track of the open one of each kind and connects them to the core
// through hook tables. A request enters at show_tool_window, which raises the recorded window or
// has create_window make one. The list builders add their controls to a ToolWindowBase, pass them
// to set_laid_out in the order of the layout's rectangles, and attach callbacks that forward
// clicks and selections to the command functions. The record of open windows is shared:
// show_tool_window writes it, closeEvent clears it, and the hooks look windows up in it.
constexpr int kTickMs = 80;

// Keyed by the number of the ListWindowKind. The QPointer values turn null by themselves when a
// window is deleted without a close event, for example along with its owner.
QHash<int, QPointer<QWidget>>& open_windows_by_kind() {
    static QHash<int, QPointer<QWidget>> windows;
    return windows;
}

// Names the kinds whose opening and closing are reported through note_tool_window. Others, such as
// Threads or Favourites, give nullopt, and the constructor and destructor then report nothing.
std::optional<ToolWindow> noted_window(ListWindowKind kind) {
    switch (kind) {
        case ListWindowKind::Contacts:
            return ToolWindow::Contacts;
        case ListWindowKind::Present:
            return ToolWindow::UsersPresent;
        case ListWindowKind::AdminChannels:
            return ToolWindow::AdminChannels;
        case ListWindowKind::Banned:
            return ToolWindow::BannedHandles;
        case ListWindowKind::Report:
            return ToolWindow::Report;
        default:
            return std::nullopt;
    }
}

// The report window is not among them: Escape would drop a typed report; it
// closes only on its buttons and the window's close.
bool closes_on_escape(ListWindowKind kind) {
    return kind == ListWindowKind::Recall || kind == ListWindowKind::DmRecall ||
           kind == ListWindowKind::ThreadRecall || kind == ListWindowKind::Snapshot;
}

// Null when there is no main window or it is not a widget; a tool window made with it then has no
// parent.
QWidget* list_owner_widget() {
    return qobject_cast<QWidget*>(main_window());
}

}  // namespace

ToolWindowBase::ToolWindowBase(ListWindowKind kind, const char* title_key, QWidget* owner)
    : PlacedToolWindow(list_window_class(kind), tool_window_slot(kind), {}, owner), kind_(kind) {
    // The builders create windows with new and nothing here deletes them by hand, so closing is
    // what frees them. Qt defers that deletion to the event loop, which lets a button's own click
    // handler call close().
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(ui_text(title_key));
    set_tool_palette(this);
    setFont(app_fonts().ui);
    // Without an owner the default place is worked out from a 1000 by 700 rectangle at the origin.
    const QRect owner_rect = owner != nullptr ? owner->frameGeometry() : QRect(0, 0, 1000, 700);
    const QRect place = tool_window_default_rect(kind, owner_rect);
    move(place.topLeft());
    resize(place.size());
    const QSize minimum = tool_window_minimum(kind);
    // An empty minimum, with either side 0 or less, marks a kind of fixed size; any other kind can
    // be resized down to its minimum.
    if (minimum.isEmpty())
        setFixedSize(place.size());
    else
        setMinimumSize(minimum);
    if (const auto noted = noted_window(kind))
        note_tool_window(*noted, true);
}

// The child controls still exist while on_gone runs, because QWidget's destructor, which deletes
// them, comes after this body.
ToolWindowBase::~ToolWindowBase() {
    if (on_gone)
        on_gone();
    if (const auto noted = noted_window(kind_))
        note_tool_window(*noted, false);
}

// Gives actions the window's parent to work on, and the main window when it has none.
QObject* ToolWindowBase::action_owner() const {
    QWidget* owner = parentWidget();
    return owner != nullptr ? static_cast<QObject*>(owner) : main_window();
}

// The text argument counts only when text_key is null. The id does several jobs: object name,
// painter property, key for relabelling and the argument of on_button, so it has to be unique
// within the window.
QPushButton* ToolWindowBase::add_button(int id, const char* text_key, QRect place,
                                        const QString& text) {
    auto* button = new QPushButton(text_key != nullptr ? ui_text(text_key) : text, this);
    button->setObjectName(QString::number(id));
    // The painter tells buttons apart by this id (the spending window's
    // chosen chart style is drawn in the accent colour).
    button->setProperty("control_id", id);
    button->setGeometry(place);
    make_owner_button(button);
    labels().add_control(id, button);
    // The callback is looked up at the click and not when connecting, since the builders add their
    // buttons first and set on_button afterwards. A click with no callback set does nothing.
    connect(button, &QPushButton::clicked, this, [this, id] {
        if (on_button)
            on_button(id);
    });
    return button;
}

// Both the choice of label and the word wrap follow the height passed in, not the one a later
// layout gives. An empty QRect has height 0, so a hint added that way is a one-line label without
// wrapping.
QLabel* ToolWindowBase::add_label(int id, const char* text_key, QRect place, bool one_line) {
    // A one-line text of the text table is cut at its end with an ellipsis
    // rather than through a letter: the hints are longer in some languages
    // than their line. Other texts set from elsewhere (totals) stay plain.
    const bool one_line_text = one_line || (text_key != nullptr && place.height() <= 24);
    QLabel* label = one_line_text ? new EndEllipsisLabel(this) : new QLabel(this);
    set_widget_caption(label, text_key != nullptr ? ui_text(text_key) : QString());
    label->setGeometry(place);
    label->setWordWrap(place.height() > 24);
    // Id 0 means a hint, which gets no object name and is later addressed by its position. The
    // order of these calls is therefore part of the contract: in the contacts window the friends
    // caption is the first hint and the blocked caption the second.
    if (id != 0) {
        label->setObjectName(QString::number(id));
        labels().add_control(id, label);
    } else {
        labels().add_hint(label);
    }
    return label;
}

// Controls and rectangles are paired by position, so the list must follow the order
// tool_window_layout uses for this kind. Controls beyond the last rectangle keep their geometry,
// and spare rectangles are ignored. The places are applied at once because the constructor has
// already sized the window, before there were any controls to place.
void ToolWindowBase::set_laid_out(QList<QWidget*> controls) {
    laid_out_ = std::move(controls);
    const QList<QRect> places = tool_window_layout(kind_, size());
    for (qsizetype i = 0; i < laid_out_.size() && i < places.size(); ++i)
        laid_out_[i]->setGeometry(places[i]);
}

// The places are computed afresh from the new size, not shifted. Until set_laid_out has run the
// list is empty and the loop does nothing.
void ToolWindowBase::resizeEvent(QResizeEvent* event) {
    PlacedToolWindow::resizeEvent(event);
    const QList<QRect> places = tool_window_layout(kind_, size());
    for (qsizetype i = 0; i < laid_out_.size() && i < places.size(); ++i)
        laid_out_[i]->setGeometry(places[i]);
}

void ToolWindowBase::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && closes_on_escape(kind_)) {
        close();
        return;
    }
    PlacedToolWindow::keyPressEvent(event);
}

void ToolWindowBase::closeEvent(QCloseEvent* event) {
    // The base class goes first, as it may refuse the close; the record is cleared only for an
    // accepted event.
    PlacedToolWindow::closeEvent(event);
    // A closed window is gone for the openers at once, not only once it is
    // deleted: a window asked for right after is made anew.
    if (event->isAccepted()) {
        QPointer<QWidget>& open = open_windows_by_kind()[static_cast<int>(kind_)];
        // A second Recall window takes over the entry while the first is still open. Closing the
        // first must then leave the entry alone, or the newer window could no longer be found.
        if (open == this)
            open = nullptr;
    }
}

// value() gives null for a kind that was never opened and, unlike operator[], adds no entry.
QWidget* open_list_window(ListWindowKind kind) {
    return open_windows_by_kind().value(static_cast<int>(kind));
}

namespace {

// A list box registered as one of the core's lists while the window lives.
ToolListBox* add_list(ToolWindowBase* w, int id, std::function<ToolRow(int, const QString&)> row,
                      std::optional<ToolList> list) {
    auto* box = new ToolListBox(std::move(row), w);
    box->setObjectName(QString::number(id));
    w->labels().add_control(id, box);
    // The direct-message and favourites windows pass nullopt and register their boxes through
    // set_dm_list_box and set_channel_list_box instead.
    if (list)
        set_tool_list_box(*list, box);
    return box;
}

ToolWindowBase* create_contacts_window(QWidget* owner) {
    auto* w = new ToolWindowBase(ListWindowKind::Contacts, "contacts_title", owner);
    QLabel* friends_label = w->add_label(0, "friends", QRect(16, 12, 200, 18));
    ToolListBox* friends = add_list(
        w, 430, [](int item, const QString& text) { return contact_row(false, item, text); },
        ToolList::Friends);
    QLabel* blocked_label = w->add_label(0, "blocked", QRect(232, 12, 200, 18));
    ToolListBox* blocked = add_list(
        w, 431, [](int item, const QString& text) { return contact_row(true, item, text); },
        ToolList::Blocked);
    // Nine controls in layout order: each caption before its list, then the five buttons in the
    // order of the table below.
    QList<QWidget*> controls{friends_label, friends, blocked_label, blocked};
    const struct {
        int id;
        const char* key;
    } buttons[] = {{432, "add_friend"},
                   {433, "unfriend"},
                   {434, "block_handle"},
                   {435, "unblock"},
                   {436, "close"}};
    for (const auto& b : buttons)
        controls.append(w->add_button(b.id, b.key, QRect()));
    w->set_laid_out(controls);
    // Each button goes to contacts_command, close included, along with the selections of both
    // lists as they stand at the click.
    w->on_button = [w, friends, blocked](int id) {
        contacts_command(id, friends->selected_item(), blocked->selected_item(), w);
    };
    w->on_gone = [] {
        set_tool_list_box(ToolList::Friends, nullptr);
        set_tool_list_box(ToolList::Blocked, nullptr);
    };
    return w;
}

ToolWindowBase* create_threads_window(QWidget* owner) {
    auto* w = new ToolWindowBase(ListWindowKind::Threads, "threads_title", owner);
    QLabel* hint = w->add_label(0, "threads_hint", QRect());
    ToolListBox* list = add_list(w, 440, thread_row, ToolList::Threads);
    list->on_double_click = [](int item) { threads_open(item); };
    // A braced list is evaluated from left to right, so the buttons are created, and enter the tab
    // order, as written here.
    w->set_laid_out(
        {hint, list, w->add_button(441, "open", QRect()), w->add_button(442, "close", QRect())});
    w->on_button = [w, list](int id) {
        if (id == 441)
            threads_open(list->selected_item());
        else
            w->close();
    };
    w->on_gone = [] { set_tool_list_box(ToolList::Threads, nullptr); };
    return w;
}

ToolWindowBase* create_dm_list_window(QWidget* owner) {
    auto* w = new ToolWindowBase(ListWindowKind::DmList, "dms_title", owner);
    QLabel* hint = w->add_label(0, "dms_hint", QRect());
    ToolListBox* list = add_list(w, 230, dm_list_row, std::nullopt);
    set_dm_list_box(list);
    // A double click is sent as command 230, the list's own id, which keeps it apart from the
    // buttons 231 to 233.
    list->on_double_click = [](int item) { dm_list_command(230, item); };
    list->on_right_click = [w](int item, QPoint at) { show_dm_list_menu(item, at, w); };
    // The ids do not follow the layout: new, 233, stands before close, 232. Sorting them by number
    // would swap the two buttons' places.
    w->set_laid_out({hint, list, w->add_button(231, "open", QRect()),
                     w->add_button(233, "new", QRect()), w->add_button(232, "close", QRect())});
    w->on_button = [list](int id) { dm_list_command(id, list->selected_item()); };
    w->on_gone = [] { set_dm_list_box(nullptr); };
    return w;
}

ToolWindowBase* create_favourites_window(QWidget* owner) {
    auto* w = new ToolWindowBase(ListWindowKind::Favourites, "fave_list_title", owner);
    QPushButton* add = w->add_button(450, "add_new_channel", QRect());
    ToolListBox* list = add_list(w, 451, favourite_row, std::nullopt);
    set_channel_list_box(list);
    list->on_double_click = [](int item) { favourites_join(item); };
    list->on_right_click = [w](int item, QPoint at) { show_channel_list_menu(item, at, w); };
    w->set_laid_out({add, list, w->add_button(452, "close", QRect())});
    w->on_button = [w, list](int id) {
        // The callback lets favourites_add make a row current in this list; it is given the row
        // number.
        if (id == 450)
            favourites_add(w, [list](int row) { list->setCurrentRow(row); });
        else
            w->close();
    };
    w->on_gone = [] { set_channel_list_box(nullptr); };
    return w;
}

ToolWindowBase* create_present_window(QWidget* owner) {
    auto* w = new ToolWindowBase(ListWindowKind::Present, "present_title", owner);
    // With no text key, add_label would choose a plain label, so the one-line form is asked for
    // outright. The caption starts empty and is filled later by show_present_header or the
    // animation tick, both of which look the label up as "437".
    QLabel* header = w->add_label(437, nullptr, QRect(), true);
    ToolListBox* list = add_list(w, 322, present_row, ToolList::Present);
    list->on_double_click = [](int item) { present_open_dm(item); };
    list->on_right_click = [w](int item, QPoint at) {
        // The handle is fetched at the click, and a row that yields an empty one gets no menu.
        const QString handle = present_handle_at(item);
        if (!handle.isEmpty())
            show_user_menu(w, at, handle);
    };
    w->set_laid_out({header, list, w->add_button(323, "present_lookup", QRect()),
                     w->add_button(324, "close", QRect())});
    w->on_button = [w](int id) {
        if (id == 323)
            request_present_list();
        else
            w->close();
    };
    // The looking-up header's dots move with the program's animation tick.
    w->on_gone = [] { set_tool_list_box(ToolList::Present, nullptr); };
    return w;
}

// Serves both kinds with the same layout of hint, list and close button, but with separate ids:
// 479, 247 and 248 for banned handles, 249, 216 and 217 for admin channels. Only the admin
// channels react to a double click.
ToolWindowBase* create_admin_list_window(ListWindowKind kind, QWidget* owner) {
    const bool banned = kind == ListWindowKind::Banned;
    auto* w = new ToolWindowBase(kind, banned ? "unban_title" : "admin_channels_title", owner);
    QLabel* hint =
        w->add_label(banned ? 479 : 249, banned ? "unban_hint" : "admin_channels_hint", QRect());
    ToolListBox* list = banned ? add_list(w, 247, banned_row, ToolList::Banned)
                               : add_list(w, 216, admin_channel_row, ToolList::AdminChannels);
    if (banned) {
        list->on_right_click = [w](int item, QPoint at) { show_unban_menu(item, at, w); };
    } else {
        list->on_double_click = [](int item) { admin_channels_join(item); };
        list->on_right_click = [w](int item, QPoint at) { show_admin_channel_menu(item, at, w); };
    }
    w->set_laid_out({hint, list, w->add_button(banned ? 248 : 217, "close", QRect())});
    // The id can be ignored because close is the only button.
    w->on_button = [w](int) { w->close(); };
    w->on_gone = [banned] {
        set_tool_list_box(banned ? ToolList::Banned : ToolList::AdminChannels, nullptr);
    };
    return w;
}

// The list kinds are named here and again in create_list_window. One added only here would come
// back null, and show_tool_window would open nothing.
ToolWindowBase* create_window(ListWindowKind kind, QWidget* owner) {
    switch (kind) {
        case ListWindowKind::Report:
            return create_report_window(owner);
        case ListWindowKind::Spend:
        case ListWindowKind::SpendZoom:
            return create_spend_window(kind, owner);
        case ListWindowKind::Contacts:
        case ListWindowKind::Threads:
        case ListWindowKind::DmList:
        case ListWindowKind::Favourites:
        case ListWindowKind::Present:
        case ListWindowKind::AdminChannels:
        case ListWindowKind::Banned:
            return create_list_window(kind, owner);
        default:
            return create_menu_window(kind, owner);
    }
}

// True means that a window was already open and has been raised; false covers both a newly made
// window and a kind for which none was made. Recall skips the reuse and gets a new window each
// time.
bool show_tool_window(ListWindowKind kind, QObject* owner) {
    // This reference points into the hash, so nothing may insert another kind before the
    // assignment below: growing the hash can move its entries.
    QPointer<QWidget>& open = open_windows_by_kind()[static_cast<int>(kind)];
    if (open != nullptr && kind != ListWindowKind::Recall) {
        open->raise();
        open->activateWindow();
        return true;
    }
    QWidget* parent = qobject_cast<QWidget*>(owner);
    if (parent == nullptr)
        parent = list_owner_widget();
    raise_saved_size(kind);
    ToolWindowBase* window = create_window(kind, parent);
    if (window == nullptr)
        return false;
    // Recorded before show(), so that code run while the window appears already finds it as open.
    open = window;
    window->show();
    return false;
}

// Blocks until the dialog ends and returns an empty string when it is cancelled. The dialog
// belongs to the snapshot window, or to no window if that is not open.
QString pick_snapshot_file(bool save, const QString& suggested) {
    SnapshotFileDialog dialog(open_list_window(ListWindowKind::Snapshot), save, suggested);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.picked_path();
}

int show_tool_menu(const QList<ToolMenuItem>& items, QPoint at, QObject* owner) {
    QList<ThemeMenuItem> rows;
    for (const ToolMenuItem& item : items)
        rows.append(ThemeMenuItem{item.id, item.text, false});
    return show_theme_menu(owner, at, rows);
}

}  // namespace

ToolWindowBase* create_list_window(ListWindowKind kind, QWidget* owner) {
    switch (kind) {
        case ListWindowKind::Contacts:
            return create_contacts_window(owner);
        case ListWindowKind::Threads:
            return create_threads_window(owner);
        case ListWindowKind::DmList:
            return create_dm_list_window(owner);
        case ListWindowKind::Favourites:
            return create_favourites_window(owner);
        case ListWindowKind::Present:
            return create_present_window(owner);
        case ListWindowKind::AdminChannels:
        case ListWindowKind::Banned:
            return create_admin_list_window(kind, owner);
        default:
            return nullptr;
    }
}

void install_list_window_hooks() {
    ListWindowHooks& hooks = list_window_hooks();
    hooks.show_window = show_tool_window;
    // Only asks the window to close: the entry is cleared by closeEvent, and stays if the close is
    // refused.
    hooks.close_window = [](ListWindowKind kind) {
        if (QWidget* w = open_list_window(kind))
            w->close();
    };
    hooks.window_open = [](ListWindowKind kind) { return open_list_window(kind) != nullptr; };
    // The typed text comes back through out, which is dereferenced here and so must not be null.
    // An owner that is not a widget leaves the prompt without a parent.
    hooks.prompt = [](const PromptParams& r, QString* out) {
        return prompt_text(qobject_cast<QWidget*>(r.owner), r.title, r.caption, *out, r.max_chars,
                           r.initial, r.hint);
    };
    hooks.pick_file = pick_snapshot_file;
    hooks.show_page = [](const LegalPageSpec& page, QObject* owner) {
        open_legal_window(page, qobject_cast<QWidget*>(owner));
    };
    hooks.retitle_page_viewer = retitle_legal_page_window;
    hooks.show_menu = show_tool_menu;
    hooks.repaint_lists = [] {
        for (ListWindowKind kind :
             {ListWindowKind::Contacts, ListWindowKind::Threads, ListWindowKind::DmList,
              ListWindowKind::Favourites, ListWindowKind::Present, ListWindowKind::AdminChannels,
              ListWindowKind::Banned}) {
            if (QWidget* w = open_list_window(kind)) {
                // The rows are painted on the viewport, so the update goes there and not to the
                // box. All the boxes are visited because the contacts window has two.
                for (ToolListBox* box : w->findChildren<ToolListBox*>())
                    box->viewport()->update();
            }
        }
    };
    spend_view_hooks().refresh_spend_views = [] { refresh_spend_views(); };
    spend_view_hooks().show_spend_totals = show_spend_window_totals;
    // The text is dropped when the window is closed; it is not kept for the next opening.
    hooks.show_present_header = [](const QString& text) {
        if (QWidget* w = open_list_window(ListWindowKind::Present)) {
            if (auto* header = w->findChild<QLabel*>(QStringLiteral("437")))
                set_widget_caption(header, text);
        }
    };
    hooks.start_new_dm = [] { start_new_dm(); };
}

}  // namespace vn
