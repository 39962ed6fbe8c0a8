// The lists of the tool windows drawn row by row with draw_list_item: a
// delegate that asks its window for each row's ListRow and paints it with
// the hover pill under the mouse and the selection pill on the current row.
#pragma once

#include <QListWidget>
#include <QStyledItemDelegate>

#include <functional>

#include "gui/dialogs/list_row_painter.h"

namespace vn {

// Builds the row of a list index (its text is Qt::DisplayRole; the windows
// keep their entry number in Qt::UserRole, 0 for message rows).
using ListRowBuilder = std::function<ListRow(const QModelIndex& index)>;

class ListRowDelegate : public QStyledItemDelegate {
  public:
    ListRowDelegate(ListRowBuilder builder, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  private:
    ListRowBuilder builder_;
};

// A placeholder row showing the list's own text (rows without an entry).
ListRow placeholder_row(const QModelIndex& index);

// Makes a list draw its rows with the delegate: 54-pixel rows, hover
// tracking and the list colours of the theme.
void make_drawn_list(QListWidget* list, ListRowBuilder builder);

}  // namespace vn
