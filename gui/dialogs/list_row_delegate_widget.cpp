// The drawn list rows.
#include "gui/dialogs/list_row_delegate.h"

#include <QPainter>

#include "gui/webview/theme_apply.h"

namespace vn {

ListRowDelegate::ListRowDelegate(ListRowBuilder builder, QObject* parent)
    : QStyledItemDelegate(parent), builder_(std::move(builder)) {}

void ListRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    if (!index.isValid())
        return;
    const ListRow row = builder_ ? builder_(index) : placeholder_row(index);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    const QString key = row.avatar_key.isEmpty() ? row.title : row.avatar_key;
    const QImage* picture = row.circle_avatar ? avatar_picture_for(key) : nullptr;
    draw_list_item(*painter, option.rect, row, selected, hovered, picture);
}

QSize ListRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& /*index*/) const {
    return QSize(option.rect.width(), kListRowHeight);
}

ListRow placeholder_row(const QModelIndex& index) {
    ListRow row;
    row.title = index.data(Qt::DisplayRole).toString();
    row.placeholder = true;
    return row;
}

void make_drawn_list(QListWidget* list, ListRowBuilder builder) {
    list->setItemDelegate(new ListRowDelegate(std::move(builder), list));
    list->setUniformItemSizes(true);
    list->setMouseTracking(true);
    list->viewport()->setAttribute(Qt::WA_Hover, true);
    list->setCursor(Qt::PointingHandCursor);
    const ToolWindowColours& c = tool_window_colours();
    list->setStyleSheet(
        QStringLiteral("QListWidget { background: %1; color: %2; border: none; }")
            .arg(QColor::fromRgb(c.list_bg).name(), QColor::fromRgb(c.text).name()));
}

}  // namespace vn
