// The tool windows' list box, its rows drawn by the shared list row painter.
#include "gui/dialogs/tool_list_box.h"

#include <QMouseEvent>

#include "gui/dialogs/list_row_delegate.h"

namespace vn {

ListRow tool_list_row(const ToolRow& row) {
    ListRow out;
    out.title = row.title;
    out.subtitle = row.subtitle;
    out.avatar_key = row.avatar_key;
    out.placeholder = row.placeholder;
    out.green_badge = row.green_badge;
    out.accent_badge = row.accent_badge;
    out.circle_avatar = row.circle_avatar;
    return out;
}

ToolListBox::ToolListBox(std::function<ToolRow(int item, const QString& text)> row, QWidget* parent)
    : QListWidget(parent), row_(std::move(row)) {
    make_drawn_list(
        this, [this](const QModelIndex& index) { return tool_list_row(row_at(index.row())); });
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (on_double_click && item != nullptr)
            on_double_click(item->data(Qt::UserRole).toInt());
    });
}

void ToolListBox::clear_rows() {
    clear();
}

void ToolListBox::add_row(const QString& text, int item) {
    auto* row = new QListWidgetItem(text, this);
    row->setData(Qt::UserRole, item);
}

int ToolListBox::selected_item() const {
    const QListWidgetItem* row = currentItem();
    return row != nullptr && row->isSelected() ? row->data(Qt::UserRole).toInt() : 0;
}

ToolRow ToolListBox::row_at(int index) const {
    const QListWidgetItem* row = item(index);
    if (row == nullptr)
        return {};
    return row_(row->data(Qt::UserRole).toInt(), row->text());
}

void ToolListBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::RightButton || count() == 0) {
        QListWidget::mouseReleaseEvent(event);
        return;
    }
    if (!viewport()->rect().contains(event->position().toPoint()))
        return;
    // The nearest row: below the last row the last one.
    QListWidgetItem* row = itemAt(event->position().toPoint());
    if (row == nullptr)
        row = item(count() - 1);
    setCurrentItem(row);
    if (on_right_click)
        on_right_click(row->data(Qt::UserRole).toInt(), event->globalPosition().toPoint());
}

}  // namespace vn
