// VelkoNode's main window (class VelkoNodeWnd): its creation order, its child
// controls laid out by the layout table, the 80 ms timer, question, warning
// and copy boxes, the header band with the loading bar, and the shutdown
// order. What the controls do is the core's (main_layout.h, message_input.h).
#pragma once

#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <optional>

#include "gui/dialogs/labelled_widget.h"
#include "gui/shell/message_input_box.h"

class QMessageBox;

namespace vn {

class ChatLogWidget;
struct VnHtmlView;

class MainWindow : public QWidget {
  public:
    MainWindow();
    ~MainWindow() override;

    ChatLogWidget* chat_log() const { return chat_log_; }
    MessageInputBox* message_input() const { return input_; }
    // A child by its control id, or null.
    QWidget* control(int id) const { return controls_.value(id); }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    // Ctrl+wheel over the chat (its page or the chat log) steps the chat font
    // as it does over the window, instead of zooming that view alone.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void create_children();
    QLabel* add_label(int id, const QString& text, const QFont& font);
    QPushButton* add_button(int id, const QString& text, const QFont& font);
    void install_hooks();
    void install_placement_hooks();
    // The restored window's frame corner and client size, whatever the state.
    QRect restored_frame_rect();
    void apply_saved_placement();
    void note_first_frame_offset();
    void placement_settled();
    void show_nav_alerts();
    void show_channel_colour();
    void show_version_colour();
    void attach_chat_page();
    void attach_side_page();
    // A page that is not ready (its renderer died, its bridge did not
    // answer) is loaded again, after the engine's signal has returned.
    void load_again_when_not_ready(VnHtmlView& view);
    void layout_main();
    void apply_colours();
    void show_font_size();
    // Ctrl+wheel: the chat font one step larger or smaller; false (the event
    // is not used) without Ctrl or without a vertical step.
    bool step_font_by_wheel(const QWheelEvent* event);
    bool ask(int kind, const QString& title, const QString& text);
    // The window a box belongs to: the asking widget, else this window.
    QWidget* box_owner(QObject* owner);
    void destroy_frame();
    // Shown and not minimised: the animation tick repaints nothing otherwise.
    bool shown_on_screen() const;
    // What a tick's moved part of the band repaints: within the band's dirty
    // rectangle, outside the opaque font controls.
    QRegion band_tick_region(const QRegion& moved) const;

    ChatLogWidget* chat_log_ = nullptr;
    MessageInputBox* input_ = nullptr;
    QWidget* side_panel_ = nullptr;
    QMap<int, QWidget*> controls_;
    QTimer timer_;
    QTimer placement_settle_;  // a move or resize counts as ended once events stop
    WidgetLabels labels_{this};
    QPointer<QMessageBox> open_box_;
    bool tool_windows_reopened_ = false;  // once, after the first show
    // Where the frame's corner lies from the client area's, as last seen in
    // the normal state (the window manager's decoration), and the corner the
    // saved placement asked for at start: a maximized or minimized window's
    // restored place is saved with them, as the frame's corner.
    std::optional<QPoint> frame_offset_;
    std::optional<QPoint> asked_corner_;
    bool destroyed_ = false;
};

}  // namespace vn
