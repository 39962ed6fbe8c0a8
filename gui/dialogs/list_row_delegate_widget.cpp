// The drawn list rows.
#include "gui/dialogs/list_row_delegate.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include "gui/views/cursor_files.h"
#include "gui/webview/theme_apply.h"

namespace vn {
namespace {

void set_list_colours(QListWidget* list) {
    const ToolWindowColours& c = tool_window_colours();
    list->setStyleSheet(
        QStringLiteral("QListWidget { background: %1; color: %2; border: none; }")
            .arg(QColor::fromRgb(c.list_bg).name(), QColor::fromRgb(c.text).name()));
}

}  // namespace

ListRowDelegate::ListRowDelegate(ListRowBuilder builder, QListWidget* list)
    : QStyledItemDelegate(list),
      builder_(std::move(builder)),
      list_(list),
      viewport_(list->viewport()),
      model_(list->model()) {
    // Moves without a button reach the viewport's filters only while it
    // tracks the mouse.
    viewport_->setMouseTracking(true);
    viewport_->installEventFilter(this);
    // A list filled again has no hot row until the pointer moves; emptied or
    // filled, it shows the cursor its rows call for. The model also empties
    // itself while the list is being destroyed: these steps touch only the
    // model and the viewport, never the list.
    const auto refilled = [this] {
        hot_row_ = -1;
        show_cursor();
    };
    connect(model_, &QAbstractItemModel::modelReset, this, refilled);
    connect(model_, &QAbstractItemModel::rowsRemoved, this, refilled);
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { show_cursor(); });
    show_cursor();
}

void ListRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
    if (!index.isValid())
        return;
    const ListRow row = builder_ ? builder_(index) : placeholder_row(index);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const bool hovered = index.row() == hot_row_;
    const QString key = row.avatar_key.isEmpty() ? row.title : row.avatar_key;
    const QImage* picture = row.circle_avatar ? avatar_picture_for(key) : nullptr;
    draw_list_item(*painter, option.rect, row, selected, hovered, picture);
}

QSize ListRowDelegate::sizeHint(const QStyleOptionViewItem& option,
                                const QModelIndex& /*index*/) const {
    return QSize(option.rect.width(), kListRowHeight);
}

bool ListRowDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched != viewport_)
        return QStyledItemDelegate::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseMove:
            set_hot_row(row_nearest(static_cast<QMouseEvent*>(event)->position().toPoint()));
            break;
        case QEvent::Leave:
            if (hot_row_ >= 0)
                set_hot_row(-1);
            break;
        default:
            break;
    }
    return false;
}

int ListRowDelegate::row_nearest(QPoint at) const {
    if (list_->count() == 0 || !list_->viewport()->rect().contains(at))
        return -1;
    // Between or below the rows the nearest one: below the last row, the last.
    const QModelIndex index = list_->indexAt(at);
    if (index.isValid())
        return index.row();
    const QRect last = list_->visualItemRect(list_->item(list_->count() - 1));
    return at.y() >= last.top() ? list_->count() - 1 : 0;
}

void ListRowDelegate::set_hot_row(int row) {
    if (row == hot_row_)
        return;
    const int old = hot_row_;
    hot_row_ = row;
    // Only the two rows concerned are drawn again.
    for (int r : {old, row}) {
        if (r >= 0 && r < list_->count())
            list_->viewport()->update(list_->visualItemRect(list_->item(r)));
    }
}

void ListRowDelegate::show_cursor() {
    if (viewport_)
        viewport_->setCursor(model_->rowCount() > 0 ? program_hand_cursor()
                                                    : program_arrow_cursor());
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
    set_list_colours(list);
}

void redress_drawn_lists(QWidget* window) {
    for (QListWidget* list : window->findChildren<QListWidget*>()) {
        if (dynamic_cast<ListRowDelegate*>(list->itemDelegate()) != nullptr) {
            set_list_colours(list);
            list->viewport()->update();
        }
    }
}

}  // namespace vn
