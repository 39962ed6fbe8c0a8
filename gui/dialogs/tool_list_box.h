// The list box of the tool windows: rows with an item number, drawn from the
// core's row builders (title, second line, status dot), with double-click and
// right-click handed to the owning window.
#pragma once

#include <QListWidget>
#include <QString>

#include <functional>

#include "gui/dialogs/list_window_hooks.h"
#include "gui/shell/ui_flows.h"

namespace vn {

class ToolListBox : public QListWidget, public ListBoxSink {
  public:
    // row: the painter's row for an item number and the row's own text.
    explicit ToolListBox(std::function<ToolRow(int item, const QString& text)> row,
                         QWidget* parent = nullptr);

    void clear_rows() override;
    void add_row(const QString& text, int item) override;

    // The selected row's item number; 0 when none is selected.
    int selected_item() const;
    // The row the painter draws at an index.
    ToolRow row_at(int index) const;

    std::function<void(int item)> on_double_click;
    std::function<void(int item, QPoint global)> on_right_click;

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::function<ToolRow(int, const QString&)> row_;
};

}  // namespace vn
