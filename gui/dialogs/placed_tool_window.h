// The frame every remembered tool window is built on: it goes to its saved
// place before it is first shown (on Wayland only its size is restored), keeps
// its slot current when a move or resize ends and when it closes, and
// registers its captions for relabelling while it is open.
#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <optional>

#include "gui/dialogs/labelled_widget.h"
#include "gui/shell/window_layout.h"

namespace vn {

class PlacedToolWindow : public QWidget {
  public:
    // window_class: the class name the captions are looked up by; slot: the
    // remembered slot, none for a window without one; key: its thread root id
    // or peer handle (a direct-message window's peer is also its label key).
    PlacedToolWindow(const QString& window_class, std::optional<SlotKind> slot,
                     const QString& key = {}, QWidget* parent = nullptr);
    ~PlacedToolWindow() override;

    WidgetLabels& labels() { return labels_; }

    // The first show places the window before the window system maps it.
    void setVisible(bool visible) override;

  protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void place_before_shown();
    // False when the window manager put the frame's corner elsewhere than it
    // was asked to: the window is then moved there again, its frame known.
    bool corner_put_right();
    void move_or_resize_ended();
    void window_gone();

    QString window_class_;
    std::optional<SlotKind> slot_;
    QString key_;
    WidgetLabels labels_;
    QTimer settle_;  // a move or resize counts as ended once events stop
    // Where the frame's corner was asked to go when first shown, until the
    // first settle has checked it.
    std::optional<QPoint> asked_corner_;
    bool placed_ = false;
    bool gone_ = false;
};

// Installs the placement hooks that read and place top-level widgets on the
// screens Qt reports; the main window installs its own placement reader.
void install_widget_placement_hooks();

}  // namespace vn
