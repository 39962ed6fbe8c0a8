// The lists of the tool windows drawn row by row with draw_list_item: a
// delegate that asks its window for each row's ListRow and paints it with
// the hover pill on the hot row and the selection pill on the current row.
#pragma once

#include <QListWidget>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

#include "gui/dialogs/list_row_painter.h"

namespace vn {

// Builds the row of a list index (its text is Qt::DisplayRole; the windows
// keep their entry number in Qt::UserRole, 0 for message rows).
using ListRowBuilder = std::function<ListRow(const QModelIndex& index)>;

class ListRowDelegate : public QStyledItemDelegate {
  public:
    ListRowDelegate(ListRowBuilder builder, QListWidget* list);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The row under the pointer (the last row below the rows); -1 for none.
    int hot_row() const { return hot_row_; }

  protected:
    // Follows the pointer over the list's viewport: the hot row and the
    // cursor (the hand over a list with rows, else the arrow).
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void set_hot_row(int row);
    int row_nearest(QPoint at) const;
    void show_cursor();

    ListRowBuilder builder_;
    QListWidget* list_;
    QPointer<QWidget> viewport_;
    QAbstractItemModel* model_;
    int hot_row_ = -1;
};

// A placeholder row showing the list's own text (rows without an entry).
ListRow placeholder_row(const QModelIndex& index);

// Makes a list draw its rows with the delegate: 54-pixel rows, hover
// tracking and the list colours of the theme.
void make_drawn_list(QListWidget* list, ListRowBuilder builder);

// Gives the drawn lists of a window the list colours of the theme in force
// (after a theme change), background below the rows included.
void redress_drawn_lists(QWidget* window);

}  // namespace vn
