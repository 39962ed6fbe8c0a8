// The relabelling's view of a widget window: its controls by id, its hint
// captions in order, and its choosers, set through the Qt widget each is.
#pragma once

#include <QLabel>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include "gui/shell/ui_relabel.h"

namespace vn {

class WidgetLabels : public LabelledWindow {
  public:
    explicit WidgetLabels(QWidget* window) : window_(window) {}

    // A control with an id (a button, label, group box or combo box).
    void add_control(int id, QWidget* control) { controls_.insert(id, control); }
    // The next hint caption (a label without an id).
    void add_hint(QWidget* hint) { hints_.append(hint); }
    QWidget* control(int id) const { return controls_.value(id); }

    void set_title(const QString& text) override;
    void set_control_text(int id, const QString& text) override;
    QString control_text(int id) const override;
    void set_hint_text(int index, const QString& text) override;
    void refill_chooser(int id, const QStringList& entries, int selected) override;
    int chooser_selection(int id) const override;
    void select_chooser(int id, int index) override;
    void repaint_control(int id) override;
    void repaint_window() override;

  private:
    QPointer<QWidget> window_;
    QMap<int, QPointer<QWidget>> controls_;
    QList<QPointer<QWidget>> hints_;
};

// A one-line label that ends in an ellipsis when its text is wider than the
// label: the text is kept whole (it is the caption) and shortened again
// whenever the label's width or font changes, so that no letter is cut.
class EndEllipsisLabel : public QLabel {
  public:
    using QLabel::QLabel;

    void set_full_text(const QString& text);
    const QString& full_text() const { return full_text_; }

    // When the text is too wide, what follows the last `separator` in it
    // (the value after a caption) is kept whole and the part before it is
    // shortened instead; a value too wide by itself loses its last word (a
    // unit) before anything else.
    void keep_whole_after(const QString& separator);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void show_fitted();

    QString full_text_;
    QString separator_;
};

// The caption of a button, label or group box; empty for other widgets.
QString widget_caption(const QWidget* widget);
void set_widget_caption(QWidget* widget, const QString& text);

}  // namespace vn
