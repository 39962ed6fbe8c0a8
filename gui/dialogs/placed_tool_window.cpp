// The remembered tool-window frame and the widget placement hooks.
#include "gui/dialogs/placed_tool_window.h"

#include <QCloseEvent>

namespace vn {
namespace {

constexpr int kSettleMs = 300;

QWidget* as_widget(QObject* object) {
    return qobject_cast<QWidget*>(object);
}

}  // namespace

void install_widget_placement_hooks() {
    WindowPlacementHooks& hooks = window_placement_hooks();
    hooks.outer_rect = [](QObject* object) -> std::optional<QRect> {
        const QWidget* w = as_widget(object);
        if (w == nullptr)
            return std::nullopt;
        // The frame's corner is where move() puts the window; the size is
        // what resize() gives it, so a saved place comes back the same.
        return QRect(w->frameGeometry().topLeft(), w->size());
    };
    hooks.place = [](QObject* object, const QRect& rect, bool move) {
        QWidget* w = as_widget(object);
        if (w == nullptr)
            return;
        if (move)
            w->move(rect.topLeft());
        w->resize(rect.size());
    };
}

PlacedToolWindow::PlacedToolWindow(const QString& window_class, std::optional<SlotKind> slot,
                                   const QString& key, QWidget* parent)
    // A window of the dialog kind, so that it belongs to its owner's window
    // and stays above it, as an owned window does: the window manager puts
    // a plain top-level window behind the main window at the next click
    // there. It is not modal.
    : QWidget(parent, Qt::Dialog),
      window_class_(window_class),
      slot_(slot),
      key_(key),
      labels_(this) {
    setObjectName(window_class);
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, [this] { move_or_resize_ended(); });
}

PlacedToolWindow::~PlacedToolWindow() {
    window_gone();
}

void PlacedToolWindow::setVisible(bool visible) {
    if (visible && !placed_)
        place_before_shown();
    QWidget::setVisible(visible);
}

// A corner given before the native window exists is the frame's corner: the
// window system is asked to put the frame there. Moved once it is shown and
// before its frame is known, the window would take the corner as its client
// area's, and the frame would sit a title bar higher each time.
void PlacedToolWindow::place_before_shown() {
    const bool dm = slot_ == SlotKind::Dm;
    register_labelled_window(window_class_, &labels_, dm ? key_ : QString());
    if (slot_) {
        if (!dm)
            note_placed_window(*slot_, this);
        place_tool_window(this, &layout_slot(*slot_), key_);
    }
    // A window given no place is left where the window manager puts it.
    if (testAttribute(Qt::WA_Moved))
        asked_corner_ = pos();
    // Set last: the placement's own move and resize are no user's.
    placed_ = true;
}

void PlacedToolWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The first settle checks the corner, also when no move follows the map.
    if (asked_corner_)
        settle_.start();
}

void PlacedToolWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (placed_ && !gone_)
        settle_.start();
}

void PlacedToolWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (placed_ && !gone_)
        settle_.start();
}

void PlacedToolWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted())
        window_gone();
}

bool PlacedToolWindow::corner_put_right() {
    if (!asked_corner_)
        return true;
    const QPoint asked = *asked_corner_;
    asked_corner_.reset();
    // Once only: a window manager that keeps the window elsewhere on purpose
    // (a panel, a screen edge) has the last word.
    if (!window_positions_honoured() || frameGeometry().topLeft() == asked)
        return true;
    move(asked);
    return false;
}

void PlacedToolWindow::move_or_resize_ended() {
    if (gone_ || !corner_put_right())
        return;  // the corrected move settles again
    if (slot_)
        tool_window_move_ended(this, &layout_slot(*slot_),
                               slot_ == SlotKind::Dm ? key_ : QString());
}

void PlacedToolWindow::window_gone() {
    if (gone_ || !placed_)
        return;
    gone_ = true;
    settle_.stop();
    unregister_labelled_window(&labels_);
    if (!slot_)
        return;
    if (*slot_ != SlotKind::Dm)
        note_placed_window(*slot_, nullptr);
    tool_window_destroyed(this, &layout_slot(*slot_));
}

}  // namespace vn
