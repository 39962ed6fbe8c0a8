// The modal copy box: a label, the line in a read-only field, and OK. For a
// secret line a Copy button is the only way onto the clipboard (marked
// secret, wiped after 30 seconds); the field then cannot be selected.
#pragma once

#include <QDialog>

#include "gui/shell/gui_hooks.h"

class QLineEdit;

namespace vn {

class CopyLineDialog : public QDialog {
  public:
    CopyLineDialog(QWidget* owner, const CopyLineRequest& request);
    ~CopyLineDialog() override;

  private:
    QLineEdit* line_ = nullptr;
};

// Shows the box over owner and returns when it is closed.
void show_copy_line_dialog(QWidget* owner, const CopyLineRequest& request);

}  // namespace vn
