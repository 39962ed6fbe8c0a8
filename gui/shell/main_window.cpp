// The main window.
#include "gui/shell/main_window.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

#include "gui/dialogs/tool_windows.h"
#include "gui/shell/app_fonts.h"
#include "gui/shell/chat_log_widget.h"
#include "gui/shell/frame_state.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/main_procedure.h"
#include "gui/shell/ui_flows.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/look.h"
#include "gui/views/view_services.h"

namespace vn {
namespace {

constexpr int kSideBarWidth = 252;
constexpr int kHeaderHeight = 96;
constexpr int kTimerMs = 80;
constexpr QRgb kSideBarLine = 0xFF36383A;

std::uint64_t monotonic_ms() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<std::uint64_t>(clock.elapsed());
}

QString css_colour(QRgb c) {
    return QColor::fromRgb(c).name();
}

}  // namespace

MainWindow::MainWindow() {
    setObjectName(QStringLiteral("VelkoNodeWnd"));
    setWindowTitle(QStringLiteral("VelkoNode"));
    resize(1404, 884);

    // Creation order: the frame's state, settings and theme, the children,
    // the timer, the lists, the node child and its first command, the version,
    // the update check, the tool windows of the last run, the sounds.
    set_main_window(this);
    set_app_message_handler(main_wnd_proc);
    frame_state().start_time = QDateTime::currentSecsSinceEpoch();
    load_ui_settings();
    apply_theme();
    create_children();
    install_hooks();
    layout_main();
    connect(&timer_, &QTimer::timeout, this, [] { frame_timer_tick(monotonic_ms()); });
    timer_.start(kTimerMs);
    start_node_child(this);
    send_lookup_setting();
    version_label_->setText(version_label_text());
    start_update_check(frame_state().worker_generation.load());
    reopen_tool_windows();
    write_sound_files();
    frame_state().created = true;
}

MainWindow::~MainWindow() {
    destroy_frame();
}

void MainWindow::create_children() {
    const AppFonts& fonts = app_fonts();
    chat_log_ = new ChatLogWidget(this);
    chat_log_->setFont(fonts.console);
    input_ = new QLineEdit(this);
    input_->setFont(fonts.input);
    send_ = new QPushButton(vn::tr("send"), this);
    send_->setFont(fonts.semibold15);
    send_->setCursor(Qt::PointingHandCursor);
    channel_caption_ = new QLabel(vn::tr("current_channel"), this);
    channel_caption_->setFont(fonts.semibold12);
    channel_name_ = new QLabel(gui_channel_state().current_channel, this);
    channel_name_->setFont(fonts.channel);
    balance_caption_ = new QLabel(vn::tr("trel_balance"), this);
    balance_caption_->setFont(fonts.semibold12);
    balance_value_ = new QLabel(QStringLiteral("-"), this);
    balance_value_->setFont(fonts.balance);
    version_label_ = new QLabel(this);
    version_label_->setFont(fonts.ui);
    version_label_->setAlignment(Qt::AlignCenter);
    apply_colours();
    input_->setFocus();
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
    send_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; }")
                             .arg(css_colour(p[kCaptionBackground]), css_colour(p[kAccentColour])));
    const QString label = QStringLiteral("QLabel { color: %1; background: transparent; }");
    channel_caption_->setStyleSheet(label.arg(css_colour(p[kSystemColour])));
    channel_name_->setStyleSheet(label.arg(css_colour(p[kAccentColour])));
    balance_caption_->setStyleSheet(label.arg(css_colour(p[kSystemColour])));
    balance_value_->setStyleSheet(label.arg(QStringLiteral("#50FFDC")));
    version_label_->setStyleSheet(label.arg(css_colour(p[kSystemColour])));
}

void MainWindow::install_hooks() {
    GuiHooks& hooks = gui_hooks();
    hooks.chat_log = chat_log_;
    hooks.show_channel = [this](const QString& channel) { channel_name_->setText(channel); };
    hooks.show_question_box = [this](QuestionBoxKind kind, const QString& title,
                                     const QString& text) {
        return ask(static_cast<int>(kind), title, text);
    };
    hooks.show_warning_box = [this](const QString& title, const QString& text) {
        QMessageBox::warning(this, title, text);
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
}

bool MainWindow::ask(int kind, const QString& title, const QString& text) {
    const bool ok_cancel = kind == static_cast<int>(QuestionBoxKind::OkCancelWarning);
    QMessageBox box(
        ok_cancel ? QMessageBox::Warning : QMessageBox::Question, title, text,
        ok_cancel ? (QMessageBox::Ok | QMessageBox::Cancel) : (QMessageBox::Yes | QMessageBox::No),
        this);
    open_box_ = &box;
    const int answer = box.exec();
    open_box_ = nullptr;
    return answer == QMessageBox::Ok || answer == QMessageBox::Yes;
}

void MainWindow::layout_main() {
    const int w = width();
    const int h = height();
    channel_caption_->setGeometry(18, 12, 152, 16);
    channel_name_->setGeometry(18, 30, 152, 28);
    balance_caption_->setGeometry(18, 64, 152, 16);
    balance_value_->setGeometry(18, 82, 152, 24);
    version_label_->setGeometry(14, h - 32, 224, 18);
    const bool wide = w - 268 > 120;
    chat_log_->setGeometry(268, kHeaderHeight, wide ? w - 284 : 104, std::max(h - 176, 80));
    const int input_width = std::max(wide ? w - 388 : 0, 80);
    input_->setGeometry(268, h - 64, input_width, 48);
    send_->setGeometry(268 + input_width + 12, h - 64, 96, 48);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layout_main();
    update();
}

void MainWindow::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    const ThemePalette& p = theme_palette();
    painter.fillRect(rect(), QColor::fromRgb(p[kLabelBackground]));
    painter.fillRect(0, 0, kSideBarWidth, height(), QColor::fromRgb(p[kCaptionBackground]));
    // The header band with its loading bar while the node starts.
    const QRect header(kSideBarWidth + 1, 0, width() - kSideBarWidth - 1, kHeaderHeight);
    painter.fillRect(header, QColor::fromRgb(p[kLabelBackground]));
    const LoadingBar& bar = loading_bar();
    if (bar.visible) {
        const int bar_width = static_cast<int>(header.width() * bar.shown / 100.0);
        painter.fillRect(header.left(), kHeaderHeight - 6, bar_width, 4,
                         QColor::fromRgb(p[kAccentColour]));
    }
    painter.fillRect(kSideBarWidth, 0, 1, height(), QColor::fromRgb(kSideBarLine));
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        open_settings_window();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::wheelEvent(QWheelEvent* event) {
    if (!(event->modifiers() & Qt::ControlModifier) || event->angleDelta().y() == 0) {
        QWidget::wheelEvent(event);
        return;
    }
    const int size = ui_settings().font_px + (event->angleDelta().y() > 0 ? 1 : -1);
    if (size >= 11 && size <= 24) {
        ui_settings().font_px = size;
        apply_font_size();
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    frame_state().shutting_down = true;
    event->accept();
    destroy_frame();
}

void MainWindow::destroy_frame() {
    if (destroyed_)
        return;
    destroyed_ = true;
    // Shutdown order: the timer and the main window handle go first, the views
    // and tool windows next, the node child last.
    timer_.stop();
    set_main_window(nullptr);
    GuiHooks& hooks = gui_hooks();
    hooks = GuiHooks{};
    shutdown_frame();
}

}  // namespace vn
