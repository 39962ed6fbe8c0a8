// Captions of widget windows.
#include "gui/dialogs/labelled_widget.h"

#include <algorithm>

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QSignalBlocker>

namespace vn {

// The full text is kept apart from what the label shows, so each new fit starts from the whole
// string and a widened label gets its lost characters back.
void EndEllipsisLabel::set_full_text(const QString& text) {
    full_text_ = text;
    show_fitted();
}

void EndEllipsisLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    show_fitted();
}

void EndEllipsisLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // A new font changes the measured widths while the label's size may stay the same, so no
    // resize would trigger the fit.
    if (event->type() == QEvent::FontChange)
        show_fitted();
}

// Names the separator whose last occurrence splits the text: what follows it is kept whole as long
// as it fits, and the part before it is shortened first.
void EndEllipsisLabel::keep_whole_after(const QString& separator) {
    separator_ = separator;
    show_fitted();
}

void EndEllipsisLabel::show_fitted() {
    const QFontMetrics metrics = fontMetrics();
    const int room = std::max(0, width());
    // With ": " as separator, "Balance: 12.5 BSV" is cut at 7, giving the head "Balance" and the
    // tail ": 12.5 BSV". No separator, or none found, gives -1 and ordinary shortening at the end.
    const qsizetype cut = separator_.isEmpty() ? -1 : full_text_.lastIndexOf(separator_);
    if (cut < 0 || metrics.horizontalAdvance(full_text_) <= room) {
        setText(metrics.elidedText(full_text_, Qt::ElideRight, room));
        return;
    }
    const QString tail = full_text_.mid(cut);
    const int tail_width = metrics.horizontalAdvance(tail);
    if (tail_width >= room) {
        // The value alone is too wide: its last word (a unit) goes before
        // any of the rest is cut.
        QString value = full_text_.mid(cut + separator_.size());
        const qsizetype space = value.lastIndexOf(QLatin1Char(' '));
        // "12.5 BSV" becomes "12.5" only when the whole does not fit and the shorter form does; in
        // the other cases the value is left to the ellipsis.
        if (space > 0 && metrics.horizontalAdvance(value) > room &&
            metrics.horizontalAdvance(value.left(space)) <= room)
            value.truncate(space);
        setText(metrics.elidedText(value, Qt::ElideRight, room));
        return;
    }
    // The two parts are measured apart, and their widths rounded apart can
    // come to a pixel less than the joined line's: the head gives up what
    // the joined line still overhangs.
    const QString head = full_text_.left(cut);
    // What the tail leaves over goes to the head: 100 pixels of room and a tail of 40 give 60. If
    // the joined line then measures 101, the loop lowers the budget to 59 and fits again.
    int budget = room - tail_width;
    QString shown = metrics.elidedText(head, Qt::ElideRight, budget) + tail;
    // Each round takes at least one pixel off the budget and stops at 0, so the loop ends even
    // when the line cannot be made to fit.
    for (int over = metrics.horizontalAdvance(shown) - room; over > 0 && budget > 0;
         over = metrics.horizontalAdvance(shown) - room) {
        budget = std::max(0, budget - over);
        shown = metrics.elidedText(head, Qt::ElideRight, budget) + tail;
    }
    setText(shown);
}

QString widget_caption(const QWidget* widget) {
    // Asked before QLabel, since this class is a QLabel too and text() would return the shortened
    // form.
    if (const auto* e = dynamic_cast<const EndEllipsisLabel*>(widget))
        return e->full_text();
    if (const auto* b = qobject_cast<const QAbstractButton*>(widget))
        return b->text();
    if (const auto* l = qobject_cast<const QLabel*>(widget))
        return l->text();
    if (const auto* g = qobject_cast<const QGroupBox*>(widget))
        return g->title();
    return {};
}

void set_widget_caption(QWidget* widget, const QString& text) {
    // Has to come before the QLabel case: a plain setText would leave the stored full text
    // unchanged, and the next resize would bring the old caption back.
    if (auto* e = dynamic_cast<EndEllipsisLabel*>(widget)) {
        e->set_full_text(text);
    } else if (auto* b = qobject_cast<QAbstractButton*>(widget)) {
        b->setText(text);
    } else if (auto* l = qobject_cast<QLabel*>(widget)) {
        l->setText(text);
    } else if (auto* g = qobject_cast<QGroupBox*>(widget)) {
        g->setTitle(text);
    }
}

void WidgetLabels::set_title(const QString& text) {
    if (window_)
        window_->setWindowTitle(text);
}

void WidgetLabels::set_control_text(int id, const QString& text) {
    // An id that was never added gives a null pointer, so texts for controls this window lacks are
    // skipped.
    if (QWidget* c = controls_.value(id))
        set_widget_caption(c, text);
}

QString WidgetLabels::control_text(int id) const {
    const QWidget* c = controls_.value(id);
    return c != nullptr ? widget_caption(c) : QString();
}

void WidgetLabels::set_hint_text(int index, const QString& text) {
    if (index >= 0 && index < hints_.size() && hints_[index])
        set_widget_caption(hints_[index], text);
}

void WidgetLabels::refill_chooser(int id, const QStringList& entries, int selected) {
    auto* box = qobject_cast<QComboBox*>(controls_.value(id).data());
    if (box == nullptr)
        return;
    // A refill is no choice of the user's: the chooser's change handlers (a
    // theme, an indexer command to the node) hear nothing of it.
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItems(entries);
    // An index outside the new entries clears the selection: with three entries, 3 gives -1.
    box->setCurrentIndex(selected >= 0 && selected < entries.size() ? selected : -1);
}

// Returns -1 both when nothing is selected and when the id is no chooser.
int WidgetLabels::chooser_selection(int id) const {
    const auto* box = qobject_cast<const QComboBox*>(controls_.value(id).data());
    return box != nullptr ? box->currentIndex() : -1;
}

void WidgetLabels::select_chooser(int id, int index) {
    // Signals are not blocked here, unlike in refill_chooser, so a changed index does reach the
    // chooser's handlers.
    if (auto* box = qobject_cast<QComboBox*>(controls_.value(id).data()))
        box->setCurrentIndex(index);
}

void WidgetLabels::repaint_control(int id) {
    if (QWidget* c = controls_.value(id))
        c->update();
}

void WidgetLabels::repaint_window() {
    if (window_)
        window_->update();
}

}  // namespace vn
