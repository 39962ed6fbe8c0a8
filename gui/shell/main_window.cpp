// The main window.
#include "gui/shell/main_window.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QWheelEvent>

#include "gui/dialogs/conversation_widgets.h"
#include "gui/dialogs/list_present_dots.h"
#include "gui/dialogs/list_tool_window.h"
#include "gui/dialogs/owned_message_box.h"
#include "gui/dialogs/owner_button.h"
#include "gui/dialogs/placed_tool_window.h"
#include "gui/dialogs/tool_windows.h"
#include "gui/shell/app_fonts.h"
#include "gui/shell/chat_log_widget.h"
#include "gui/shell/copy_line_dialog.h"
#include "gui/shell/frame_state.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_clock.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/list_files.h"
#include "gui/shell/main_layout.h"
#include "gui/shell/main_procedure.h"
#include "gui/shell/message_input.h"
#include "gui/shell/message_input_box.h"
#include "gui/shell/qt_translations.h"
#include "gui/shell/tag_handlers.h"
#include "gui/shell/ui_relabel.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "gui/shell/window_layout.h"
#include "gui/views/avatars.h"
#include "gui/views/backdrop_scenes.h"
#include "gui/views/cursor_files.h"
#include "gui/views/header_band.h"
#include "gui/views/html_view.h"
#include "gui/views/look.h"
#include "gui/views/side_page.h"
#include "gui/views/sound_effects.h"
#include "gui/views/spend_log.h"
#include "gui/views/update_check.h"
#include "gui/views/view_services.h"
#include "gui/views/window_dress.h"
#include "gui/webview/chat_page.h"
#include "gui/webview/page_origin.h"
#include "gui/webview/page_protocol.h"
#include "gui/webview/web_host_widget.h"

namespace vn {
namespace {

constexpr int kTimerMs = 80;
constexpr int kPlacementSettleMs = 300;
constexpr QRgb kNavAlertColour = 0xFFFF7830;
// The side bar's native controls, hidden once the side page is ready.
constexpr int kSideBarControlIds[] = {
    kChannelCaptionId, kChannelNameId,    kBalanceCaptionId,       kBalanceValueId,
    kSpendingButtonId, kSettingsButtonId, kProfileButtonId,        kChannelsButtonId,
    kContactsButtonId, kThreadsButtonId,  kDirectMessagesButtonId, kAdminMenuButtonId,
    kReadMeButtonId,   kExitButtonId,     kDarkModeButtonId,       kVersionLabelId};

// The controls on the band that paint every pixel of their own rectangle:
// what moves beneath them never shows, so the tick leaves them alone.
constexpr int kOpaqueBandControlIds[] = {kFontSmallerId, kFontSizeId, kFontLargerId};

QString css_colour(QRgb c) {
    return QColor::fromRgb(c).name();
}

QString label_css(QRgb c) {
    return QStringLiteral("QLabel { color: %1; background: transparent; }").arg(css_colour(c));
}

// The side bar's host: the panel colour with a one-pixel frame, drawn
// natively while no side page is shown.
class SidePanel : public QWidget {
  public:
    explicit SidePanel(QWidget* parent) : QWidget(parent) {
        setCursor(program_arrow_cursor());
        // paintEvent fills every pixel: its repaints, and those of the side
        // page above it, need nothing of the window beneath.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        const ThemePalette& p = theme_palette();
        painter.fillRect(rect(), QColor::fromRgb(p[kCaptionBackground]));
        // Until the side page is ready the side bar shows its own stars.
        if (!side_view().ready)
            draw_side_stars(painter, event->rect(), backdrop_scenes().stars);
        painter.setPen(QColor::fromRgb(p[kSideBarBorder]));
        painter.drawRect(rect().adjusted(1, 1, -2, -2));
    }
};

}  // namespace

MainWindow::MainWindow() {
    setObjectName(QStringLiteral("VelkoNodeWnd"));
    setWindowTitle(QStringLiteral("VelkoNode"));
    setCursor(program_arrow_cursor());
    // paintEvent covers every pixel it is asked for.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(1404, 884);

    // Creation order: the frame's state, settings, window places and theme,
    // the children, the timer, the lists, the node child and its first
    // command, the version, the update check, the sounds; the tool windows
    // of the last run once the window is shown.
    set_main_window(this);
    set_app_message_handler(main_wnd_proc);
    frame_state().start_time = unix_now();
    load_ui_settings();
    (void)install_qt_translations_for_ui_language();
    load_operator_settings();
    load_window_layout();
    apply_theme();
    create_children();
    install_hooks();
    install_conversation_window_widgets();
    install_list_window_hooks();
    install_avatar_picture_source();
    install_placement_hooks();
    layout_main();
    // The next tick is timed from the end of this one, after what it moved
    // has been painted: on a slow machine the animation slows down instead of
    // leaving the event loop no time for input and the web pages.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, [this] {
        frame_timer_tick(monotonic_ms());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        timer_.start(kTimerMs);
    });
    timer_.start(kTimerMs);
    placement_settle_.setSingleShot(true);
    placement_settle_.setInterval(kPlacementSettleMs);
    connect(&placement_settle_, &QTimer::timeout, this, [this] { placement_settled(); });
    load_list_files();
    apply_saved_placement();
    start_node_child(this);
    send_lookup_setting();
    start_update_check(frame_state().worker_generation.load());
    write_sound_files();
    build_cursor_files(webview_user_data_folder() + QStringLiteral("/content"));
    load_spend_log();
    frame_state().created = true;
}

MainWindow::~MainWindow() {
    destroy_frame();
}

QLabel* MainWindow::add_label(int id, const QString& text, const QFont& font) {
    auto* label = new QLabel(text, this);
    label->setFont(font);
    label->setProperty("control_id", id);
    controls_.insert(id, label);
    labels_.add_control(id, label);
    return label;
}

QPushButton* MainWindow::add_button(int id, const QString& text, const QFont& font) {
    auto* button = new QPushButton(text, this);
    button->setFont(font);
    button->setFocusPolicy(Qt::NoFocus);
    button->setProperty("control_id", id);
    make_owner_button(button);
    labels_.add_control(id, button);
    connect(button, &QPushButton::clicked, this, [this, id] {
        on_main_command(id);
        show_font_size();
    });
    controls_.insert(id, button);
    return button;
}

void MainWindow::create_children() {
    const AppFonts& fonts = app_fonts();
    side_panel_ = new SidePanel(this);
    side_panel_->setProperty("control_id", kSidePanelId);
    controls_.insert(kSidePanelId, side_panel_);

    chat_log_ = new ChatLogWidget(this);
    chat_log_->setFont(fonts.console);
    chat_log_->setProperty("control_id", kChatLogId);
    controls_.insert(kChatLogId, chat_log_);
    input_ = new MessageInputBox(this);
    input_->setFont(fonts.input);
    input_->on_submit = [] { submit_main_input(); };
    input_->mention_channel = [] { return gui_channel_state().current_channel; };
    controls_.insert(kMessageInputId, input_);
    add_button(kSendButtonId, vn::ui_text("send"), fonts.semibold15);

    add_label(kChannelCaptionId, vn::ui_text("current_channel"), fonts.semibold12);
    add_label(kChannelNameId, gui_channel_state().current_channel, fonts.channel);
    add_label(kBalanceCaptionId, vn::ui_text("trel_balance"), fonts.semibold12);
    add_label(kBalanceValueId, QStringLiteral("-"), fonts.balance);
    add_button(kSpendingButtonId, vn::ui_text("expenditure"), fonts.semibold15);
    add_button(kSettingsButtonId, QStringLiteral("\u2699"), fonts.bold20);
    const QString profile = vn::ui_text("profile");
    add_button(kProfileButtonId, profile.isEmpty() ? QStringLiteral("PROFILE") : profile,
               fonts.semibold15);
    add_button(kChannelsButtonId, vn::ui_text("channels"), fonts.semibold15);
    add_button(kContactsButtonId, vn::ui_text("contacts"), fonts.semibold15);
    add_button(kDirectMessagesButtonId, vn::ui_text("direct_message"), fonts.semibold15);
    add_button(kThreadsButtonId, vn::ui_text("threads"), fonts.semibold15);
    add_button(kAdminMenuButtonId, vn::ui_text("admin_options"), fonts.semibold15);
    add_button(kReadMeButtonId, vn::ui_text("read_me"), fonts.semibold15);
    add_button(kExitButtonId, vn::ui_text("exit"), fonts.semibold15);
    add_button(kDarkModeButtonId, QStringLiteral("\u263E"), fonts.bold20);
    add_button(kFontSmallerId, QStringLiteral("\u2212"), fonts.ui);
    add_button(kFontLargerId, QStringLiteral("+"), fonts.ui);
    add_label(kFontSizeId, QString(), fonts.ui)->setAlignment(Qt::AlignCenter);
    add_label(kVersionLabelId, version_label_text(), fonts.ui)->setAlignment(Qt::AlignCenter);
    show_font_size();
    apply_colours();
    attach_chat_page();
    attach_side_page();
    qApp->installEventFilter(this);
    input_->setFocus();
    register_labelled_window(objectName(), &labels_);
}

void MainWindow::attach_chat_page() {
    // The chat page covers the chat log; the log shows the chat until the
    // page is ready (and for good when the web engine cannot start). A page
    // whose renderer died is not ready: the chat goes to the log, and the
    // page is loaded again; once ready it gets the theme as it is now and
    // the whole chat again.
    VnHtmlView& view = chat_view();
    view.on_message = on_chat_web_message;
    view.on_ready = [this] {
        if (chat_view().ready) {
            const ThemePalette& p = theme_palette();
            chat_view().post_json(theme_op(p[1], p[4]));
        }
        rerender_chat();
        load_again_when_not_ready(chat_view());
    };
    view.page = QStringLiteral("chat.html");
    view.html = build_chat_page_html();
    vn_web_attach(view, chat_log_, webview_user_data_folder());
}

void MainWindow::load_again_when_not_ready(VnHtmlView& view) {
    if (view.ready)
        return;
    // Not from inside the engine's own signal.
    QTimer::singleShot(0, this, [&view] { show_view_page(view); });
}

void MainWindow::attach_side_page() {
    // The side page covers the side bar; its native controls show until the
    // page is ready (and for good when the web engine cannot start). A page
    // whose renderer died is not ready: the native controls come back and
    // the page is loaded again.
    VnHtmlView& view = side_view();
    view.on_message = on_side_web_message;
    view.on_ready = [this] {
        const bool page_shown = side_view().ready;
        for (int id : kSideBarControlIds) {
            if (QWidget* child = control(id))
                child->setVisible(!page_shown);
        }
        if (page_shown)
            push_side_state();
        load_again_when_not_ready(side_view());
    };
    view.page = QStringLiteral("side.html");
    view.html = build_side_page_html();
    vn_web_attach(view, side_panel_, webview_user_data_folder());
}

void MainWindow::show_font_size() {
    if (auto* label = qobject_cast<QLabel*>(control(kFontSizeId)))
        label->setText(QString::number(ui_settings().font_px));
}

void MainWindow::apply_colours() {
    const ThemePalette& p = theme_palette();
    setAutoFillBackground(false);
    chat_log_->setStyleSheet(
        QStringLiteral("QTextEdit { background: %1; color: %2; }"
                       "QScrollBar:vertical { background: %1; width: 10px; }"
                       "QScrollBar::handle:vertical { background: %3; min-height: 24px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }")
            .arg(css_colour(p[kEditBackground]), css_colour(p[kTextColour]),
                 css_colour(p[kSideBarBorder])));
    input_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: none; }")
                              .arg(css_colour(p[kEditBackground]), css_colour(p[kTextColour])));
    const QString button =
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; }");
    for (QWidget* child : std::as_const(controls_)) {
        if (auto* b = qobject_cast<QPushButton*>(child)) {
            b->setStyleSheet(button.arg(css_colour(p[kCaptionBackground]),
                                        css_colour(p[kAccentColour]),
                                        css_colour(p[kSideBarBorder])));
        } else if (auto* l = qobject_cast<QLabel*>(child)) {
            l->setStyleSheet(label_css(p[kSystemColour]));
        }
    }
    control(kBalanceValueId)->setStyleSheet(label_css(0xFF50FFDC));
    // The font-size number stands on the band's own background colour.
    control(kFontSizeId)
        ->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; }")
                            .arg(css_colour(p[kAccentColour]), css_colour(p[kLabelBackground])));
    show_channel_colour();
    show_version_colour();
    show_nav_alerts();
    update();
}

// The channel name flashes while the mention highlight runs.
void MainWindow::show_channel_colour() {
    QWidget* label = control(kChannelNameId);
    const QString css = label_css(channel_label_colour(theme_palette(), animation_tick_counter(),
                                                       mention_highlight_active()));
    if (label->styleSheet() != css)
        label->setStyleSheet(css);
    label->update();
}

// The version label tells the update check's answer by its colour, and
// offers the hand while a newer build exists.
void MainWindow::show_version_colour() {
    QWidget* label = control(kVersionLabelId);
    label->setStyleSheet(label_css(
        version_label_colour(theme_palette(), update_check_answered(), update_available())));
    label->setCursor(update_available() ? program_hand_cursor() : program_arrow_cursor());
}

// The threads and direct-message buttons take the alert colour while there
// is something unread.
void MainWindow::show_nav_alerts() {
    const ThemePalette& p = theme_palette();
    const QString button =
        QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; }");
    const ListAlerts& alerts = list_alerts();
    for (const auto& [id, unread] : {std::pair{kThreadsButtonId, alerts.threads_alert},
                                     std::pair{kDirectMessagesButtonId, alerts.dm_alert}}) {
        if (QWidget* b = control(id)) {
            b->setProperty("alert", unread);
            b->setStyleSheet(button.arg(css_colour(p[kCaptionBackground]),
                                        css_colour(unread ? kNavAlertColour : p[kAccentColour]),
                                        css_colour(p[kSideBarBorder])));
        }
    }
}

void MainWindow::install_placement_hooks() {
    install_widget_placement_hooks();
    window_placement_hooks().main_placement = [this]() -> std::optional<MainPlacement> {
        MainPlacement placement;
        const Qt::WindowStates state = windowState();
        placement.maximized = state.testFlag(Qt::WindowMaximized);
        placement.minimized = state.testFlag(Qt::WindowMinimized);
        placement.restore_maximized = placement.minimized && placement.maximized;
        placement.normal = restored_frame_rect();
        return placement;
    };
}

// The saved corner is the frame's: the next start moves the frame there.
// normalGeometry() is the client area of the restored window, so in any
// other state the frame's offset, seen while the window was normal, is
// added back; the window manager's frame differs while maximized (openbox
// leaves out the border), so the offset of that state is never used. A
// window that has not been normal in this run still has the corner it
// asked for at start, where its restore puts it.
QRect MainWindow::restored_frame_rect() {
    const Qt::WindowStates state = windowState();
    const bool normal =
        !(state & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen));
    if (normal) {
        // normalGeometry() may be stale for a normal window: read the window.
        frame_offset_ = frameGeometry().topLeft() - geometry().topLeft();
        return QRect(frameGeometry().topLeft(), geometry().size());
    }
    const QRect restored = normalGeometry();
    note_first_frame_offset();
    if (frame_offset_)
        return QRect(restored.topLeft() + *frame_offset_, restored.size());
    return QRect(asked_corner_.value_or(restored.topLeft()), restored.size());
}

// The frame's offset from the client area, read once the window manager has
// framed the window (its first move or resize, or the capture): a window
// maximized or minimized before its first settle still saves its frame's
// corner. A minimized window keeps the frame of its normal state; a maximized
// one does not (openbox leaves out the border), and is not read. Only the
// first is taken here; each settle in the normal state reads it again. While
// the frame is unknown the offset reads as none.
void MainWindow::note_first_frame_offset() {
    if (frame_offset_ || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QPoint offset = frameGeometry().topLeft() - geometry().topLeft();
    if (!offset.isNull())
        frame_offset_ = offset;
}

// The saved place of the last run: size always, position where the window
// system lets a client choose it, maximized when it was.
void MainWindow::apply_saved_placement() {
    bool maximized = false;
    const std::optional<QRect> saved = saved_main_rect(&maximized);
    if (!saved)
        return;
    if (window_positions_honoured()) {
        move(saved->topLeft());
        asked_corner_ = saved->topLeft();
    }
    resize(saved->size());
    if (maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::placement_settled() {
    if (!frame_state().created || destroyed_ || isMinimized())
        return;
    capture_main_placement();
    save_window_layout();
}

void MainWindow::install_hooks() {
    GuiHooks& hooks = gui_hooks();
    hooks.chat_log = chat_log_;
    hooks.main_input = input_;
    hooks.show_channel = [this](const QString& channel) {
        static_cast<QLabel*>(control(kChannelNameId))->setText(channel);
    };
    hooks.show_balance = [this](const QString& text) {
        static_cast<QLabel*>(control(kBalanceValueId))->setText(text);
    };
    hooks.show_question_box = [this](QuestionBoxKind kind, const QString& title,
                                     const QString& text) {
        return ask(static_cast<int>(kind), title, text);
    };
    // The owner may be a tool window the node closes while the box is open.
    hooks.show_warning_box = [this](QObject* owner, const QString& title, const QString& text) {
        run_owned_message_box(QMessageBox::Warning, title, text, QMessageBox::Ok, box_owner(owner));
    };
    hooks.show_info_box = [this](QObject* owner, const QString& title, const QString& text) {
        run_owned_message_box(QMessageBox::Information, title, text, QMessageBox::Ok,
                              box_owner(owner));
    };
    hooks.confirm_warning = [this](QObject* owner, const QString& title, const QString& text) {
        return run_owned_message_box(QMessageBox::Warning, title, text,
                                     QMessageBox::Ok | QMessageBox::Cancel,
                                     box_owner(owner)) == QMessageBox::Ok;
    };
    hooks.show_copy_line = [this](const CopyLineRequest& request) {
        show_copy_line_dialog(this, request);
    };
    hooks.open_url = [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); };
    hooks.close_main_window = [this] { close(); };
    hooks.theme_changed = [this] {
        apply_colours();
        redress_open_windows();
        refresh_spend_views();
        // A page that stopped coming back is tried again at once.
        show_page_again_if_given_up(chat_view());
        show_page_again_if_given_up(side_view());
    };
    hooks.dismiss_question_box = [this] {
        if (!open_box_)
            return;
        // Cancel for OK/Cancel boxes, No for Yes/No boxes.
        for (auto button : {QMessageBox::Cancel, QMessageBox::No}) {
            if (QAbstractButton* b = open_box_->button(button)) {
                b->click();
                return;
            }
        }
    };
    hooks.header_changed = [this] { update(0, 0, width(), kHeaderHeight); };
    hooks.channel_label_changed = [this] { show_channel_colour(); };
    hooks.version_changed = [this] { show_version_colour(); };
    hooks.backdrop_moved = [this](const QRegion& moved) {
        if (shown_on_screen())
            update(band_tick_region(moved));
    };
    hooks.side_stars_moved = [this] {
        if (shown_on_screen())
            side_panel_->update();
    };
    install_present_dots_hook();
    hooks.nav_alerts_changed = [this] { show_nav_alerts(); };
    hooks.show_font_size = [this](int) { show_font_size(); };
}

QWidget* MainWindow::box_owner(QObject* owner) {
    auto* widget = qobject_cast<QWidget*>(owner);
    return widget != nullptr ? widget : this;
}

bool MainWindow::ask(int kind, const QString& title, const QString& text) {
    const bool ok_cancel = kind == static_cast<int>(QuestionBoxKind::OkCancelWarning);
    QMessageBox box(
        ok_cancel ? QMessageBox::Warning : QMessageBox::Question, title, text,
        ok_cancel ? (QMessageBox::Ok | QMessageBox::Cancel) : (QMessageBox::Yes | QMessageBox::No),
        this);
    // The text carries the node's fields (chain text anyone can write, a
    // service's answer): shown as written, never read as markup, which could
    // restyle it or hide the rest of the box, such as the fee asked for.
    box.setTextFormat(Qt::PlainText);
    // The box may come up while a person is typing in the chat: a typed
    // letter must not answer it ("&Yes" would take a plain "y" and say yes
    // to a paid claim). The buttons' texts lose their marked letters, and
    // with them the keys: buttons answer clicks, Return and the space bar.
    for (QAbstractButton* button : box.buttons())
        button->setText(button->text().remove(QLatin1Char('&')));
    fit_box_to_title(box);
    open_box_ = &box;
    const int answer = box.exec();
    open_box_ = nullptr;
    return answer == QMessageBox::Ok || answer == QMessageBox::Yes;
}

void MainWindow::layout_main() {
    for (const auto& [id, rect] : vn::layout_main(size())) {
        if (QWidget* child = control(id))
            child->setGeometry(rect);
    }
    side_panel_->lower();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layout_main();
    update();
    if (frame_state().created && !destroyed_) {
        note_first_frame_offset();
        placement_settle_.start();
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (tool_windows_reopened_)
        return;
    tool_windows_reopened_ = true;
    // Posted: the window system is asked to map this window first, so the
    // windows that belong to it come up above it.
    QTimer::singleShot(0, this, [this] {
        if (destroyed_)
            return;
        reopen_tool_windows();
        // The keyboard stays with the message input, as at every start;
        // the windows that belong to this one stay above it.
        activateWindow();
        input_->setFocus();
    });
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (frame_state().created && !destroyed_) {
        note_first_frame_offset();
        placement_settle_.start();
    }
}

bool MainWindow::shown_on_screen() const {
    return isVisible() && !isMinimized();
}

QRegion MainWindow::band_tick_region(const QRegion& moved) const {
    // The dirty rectangle reaches into the top of the chat log's frame,
    // whose glow lies over the band there: paintEvent draws the frame again
    // over what moved, so no glyph is left behind in those rows.
    QRegion region = moved & header_dirty_rect(width(), chat_log_->y());
    for (int id : kOpaqueBandControlIds) {
        if (const QWidget* child = control(id); child != nullptr && child->isVisible())
            region -= child->geometry();
    }
    return region;
}

void MainWindow::paintEvent(QPaintEvent* event) {
    // The painter is clipped to the event's region; what lies wholly outside
    // it is not drawn at all.
    const QRegion& region = event->region();
    QPainter painter(this);
    const ThemePalette& p = theme_palette();
    if (region.boundingRect().bottom() >= kHeaderBandHeight)
        painter.fillRect(rect(), QColor::fromRgb(p[kLabelBackground]));
    // The header band: backdrop, logo or loading bar, side bar edge.
    paint_header_band(painter, width(), region);
    // The soft frames around the chat log and the message input.
    for (QWidget* panel : {static_cast<QWidget*>(chat_log_), static_cast<QWidget*>(input_)}) {
        if (panel != nullptr && panel->isVisible() &&
            region.intersects(panel->geometry().adjusted(-8, -8, 8, 8)))
            draw_panel_frame(painter, panel->geometry());
    }
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        open_settings_window();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event) {
    // The version label leaves its clicks to the window.
    QWidget* version = control(kVersionLabelId);
    if (event->button() == Qt::LeftButton && version->isVisible() &&
        version->geometry().contains(event->position().toPoint())) {
        on_main_command(kVersionLabelId);
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

bool MainWindow::step_font_by_wheel(const QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier) || event->angleDelta().y() == 0)
        return false;
    step_font_size(event->angleDelta().y() > 0 ? 1 : -1);
    show_font_size();
    return true;
}

void MainWindow::wheelEvent(QWheelEvent* event) {
    if (!step_font_by_wheel(event))
        QWidget::wheelEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The chat page is the engine's widget inside the chat log; the engine
    // and the text control would both zoom on their own.
    if (event->type() != QEvent::Wheel || chat_log_ == nullptr)
        return QWidget::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || (widget != chat_log_ && !chat_log_->isAncestorOf(widget)))
        return QWidget::eventFilter(watched, event);
    return step_font_by_wheel(static_cast<QWheelEvent*>(event)) ||
           QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The windows open now are the ones to reopen at the next start.
    remember_open_windows();
    event->accept();
    destroy_frame();
}

void MainWindow::destroy_frame() {
    if (destroyed_)
        return;
    destroyed_ = true;
    // Shutdown order: the open windows captured again, the timer and the main
    // window handle go first, the views and tool windows next, the node child
    // last.
    input_->close_suggestions();
    remember_open_windows();
    placement_settle_.stop();
    timer_.stop();
    set_main_window(nullptr);
    unregister_labelled_window(&labels_);
    GuiHooks& hooks = gui_hooks();
    hooks = GuiHooks{};
    window_placement_hooks().main_placement = nullptr;
    shutdown_frame();
}

}  // namespace vn
