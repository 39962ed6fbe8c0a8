// The tool windows' list box and its row painter.
#include "gui/dialogs/tool_list_box.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "gui/views/look.h"
#include "gui/webview/theme_apply.h"

namespace vn {
namespace {

// Keeps only a text and a number for each entry and asks for its looks when it is painted. The
// delegate calls row_at, which passes both to the function given to the constructor and gets back
// the ToolRow to draw, so changed data shows at the next repaint without refilling the list. The
// click handlers receive the entry's number, not its position.
constexpr int kRowHeight = 54;
constexpr QRgb kGreenBadge = 0xFF2ECC82;

// Paints a row: its title, its muted second line, and a status dot.
class ToolRowDelegate : public QStyledItemDelegate {
  public:
    explicit ToolRowDelegate(ToolListBox* box) : QStyledItemDelegate(box), box_(box) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // The fixed height is what lets the list box declare its item sizes uniform.
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const ThemePalette& p = theme_palette();
        // Runs the row function for each row painted, so that function should be quick.
        const ToolRow row = box_->row_at(index.row());
        // The painter is shared with the other rows, so both ways out of this method must restore
        // it.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        painter->fillRect(r, QColor::fromRgb(tool_window_colours().list_bg));
        if (option.state & QStyle::State_Selected) {
            QColor pill = QColor::fromRgb(p[kAccentColour]);
            // 70 of 255 lets the list's background show through the pill.
            pill.setAlpha(70);
            painter->setBrush(pill);
            painter->setPen(Qt::NoPen);
            painter->drawRoundedRect(r.adjusted(6, 4, -6, -4), 10, 10);
        }
        QFont font = option.font;
        // A placeholder is one muted line in the list's own font, with no tile, dot or second
        // line.
        if (row.placeholder) {
            painter->setPen(QColor::fromRgb(p[kSystemColour]));
            painter->drawText(r.adjusted(16, 0, -4, 0), Qt::AlignVCenter | Qt::AlignLeft,
                              row.title);
            painter->restore();
            return;
        }
        // The text starts at 64: the tile takes 16 to 52, and 12 pixels stay free.
        const QRect text_box = r.adjusted(64, 6, -12, -6);
        font.setBold(true);
        painter->setFont(font);
        painter->setPen(QColor::fromRgb(tool_window_colours().text));
        painter->drawText(QRect(text_box.x(), text_box.y(), text_box.width(), 22),
                          Qt::AlignVCenter | Qt::AlignLeft, row.title);
        if (!row.subtitle.isEmpty()) {
            font.setBold(false);
            painter->setFont(font);
            painter->setPen(QColor::fromRgb(p[kSystemColour]));
            painter->drawText(QRect(text_box.x(), text_box.y() + 20, text_box.width(), 18),
                              Qt::AlignVCenter | Qt::AlignLeft, row.subtitle);
        }
        // Centred in the row: in 54 pixels a tile of 36 leaves 9 above and 9 below.
        const QRect tile(r.x() + 16, r.y() + (r.height() - 36) / 2, 36, 36);
        painter->setPen(QColor::fromRgb(p[kAccentColour]));
        painter->setBrush(Qt::NoBrush);
        if (row.circle_avatar)
            painter->drawEllipse(tile);
        else
            painter->drawRoundedRect(tile, 8, 8);
        if (row.green_badge || row.accent_badge) {
            painter->setPen(Qt::NoPen);
            // Green wins when both badges are set. The dot of 8 at offset 28 ends at 36, flush
            // with the tile's lower right corner.
            painter->setBrush(QColor::fromRgb(row.green_badge ? kGreenBadge : p[kAccentColour]));
            painter->drawEllipse(QRectF(tile.x() + 28, tile.y() + 28, 8, 8));
        }
        painter->restore();
    }

  private:
    ToolListBox* box_;
};

}  // namespace

// The row function is called without a check, so it must not be empty; the click handlers may be.
ToolListBox::ToolListBox(std::function<ToolRow(int item, const QString& text)> row, QWidget* parent)
    : QListWidget(parent), row_(std::move(row)) {
    setItemDelegate(new ToolRowDelegate(this));
    setUniformItemSizes(true);
    connect(this, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) {
        if (on_double_click && item != nullptr)
            on_double_click(item->data(Qt::UserRole).toInt());
    });
}

void ToolListBox::clear_rows() {
    clear();
}

void ToolListBox::add_row(const QString& text, int item) {
    // Made with the list as its parent, the entry appends itself and is owned by the list.
    auto* row = new QListWidgetItem(text, this);
    row->setData(Qt::UserRole, item);
}

int ToolListBox::selected_item() const {
    const QListWidgetItem* row = currentItem();
    // The current row need not be selected, so both are checked. 0 means no selection, so an entry
    // numbered 0 could not be told from none.
    return row != nullptr && row->isSelected() ? row->data(Qt::UserRole).toInt() : 0;
}

ToolRow ToolListBox::row_at(int index) const {
    const QListWidgetItem* row = item(index);
    if (row == nullptr)
        return {};
    return row_(row->data(Qt::UserRole).toInt(), row->text());
}

void ToolListBox::mouseReleaseEvent(QMouseEvent* event) {
    // Past this test the list has at least one row, which the fallback to the last row relies on.
    if (event->button() != Qt::RightButton || count() == 0) {
        QListWidget::mouseReleaseEvent(event);
        return;
    }
    // A release dragged out of the list is dropped.
    if (!viewport()->rect().contains(event->position().toPoint()))
        return;
    // The nearest row: below the last row the last one.
    QListWidgetItem* row = itemAt(event->position().toPoint());
    if (row == nullptr)
        row = item(count() - 1);
    // The row is made current before the handler runs, so selected_item() there agrees with the
    // number passed.
    setCurrentItem(row);
    if (on_right_click)
        on_right_click(row->data(Qt::UserRole).toInt(), event->globalPosition().toPoint());
}

}  // namespace vn
