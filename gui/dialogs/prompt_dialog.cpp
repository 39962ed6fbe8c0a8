// The one-value prompts (classes VNPrompt and VNFriendPrompt): a caption, an
// optional hint, an input (a line or the friends chooser), OK and Cancel.
// Enter confirms and Escape cancels from anywhere in the dialog.
#include "gui/dialogs/prompt_dialog.h"
#include "gui/dialogs/conversation_widgets.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "gui/dialogs/conversation_logic.h"
#include "gui/dialogs/owned_message_box.h"
#include "gui/dialogs/owner_button.h"
#include "gui/shell/app_fonts.h"
#include "gui/shell/app_messages.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/ui_texts.h"

namespace vn {
namespace {

constexpr int kPromptEditId = 401;
constexpr int kPromptOkId = 402;
constexpr int kPromptCancelId = 403;
constexpr int kPromptComboId = 404;

class PromptDialog : public QDialog {
  public:
    PromptDialog(QWidget* owner, const QString& window_class, const QString& title,
                 const QString& caption, int max_chars, const QString& hint)
        : QDialog(owner), title_(title), max_chars_(max_chars) {
        setObjectName(window_class);
        setWindowTitle(title);
        dress_tool_window(this);
        const int y = hint.isEmpty() ? 42 : 60;
        setFixedSize(340, hint.isEmpty() ? 160 : 186);
        auto* label = new QLabel(caption, this);
        label->setGeometry(16, 16, 300, hint.isEmpty() ? 20 : 36);
        // Text from the top of its box, wrapped, as a static text control
        // draws it: centred in the taller box, a one-line caption would sit
        // on the hint line below it.
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        if (!hint.isEmpty())
            (new QLabel(hint, this))->setGeometry(16, 38, 300, 18);
        input_row_ = y;
        ok_ = add_button(kPromptOkId, ui_text("ok"), 150, y + 42);
        cancel_ = add_button(kPromptCancelId, ui_text("cancel"), 236, y + 42);
        connect(ok_, &QPushButton::clicked, this, [this] { confirm(); });
        connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    }

    QLineEdit* add_edit(const QString& initial) {
        edit_ = new QLineEdit(this);
        edit_->setProperty("control_id", kPromptEditId);
        edit_->setGeometry(16, input_row_, 300, 28);
        if (max_chars_ > 0) {
            // A starting text longer than the limit is shown whole (confirming
            // it brings up the warning), but nothing is added to it: the line
            // takes no more than it holds until it is within the limit, and
            // then no more than the limit.
            edit_->setMaxLength(std::max(max_chars_, static_cast<int>(initial.size())));
            connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
                edit_->setMaxLength(std::min(edit_->maxLength(),
                                             std::max(max_chars_, static_cast<int>(text.size()))));
            });
        }
        edit_->setText(initial);
        edit_->setFocus();
        if (!initial.isEmpty())
            edit_->selectAll();
        return edit_;
    }

    QComboBox* add_chooser(const QStringList& rows) {
        combo_ = new QComboBox(this);
        combo_->setProperty("control_id", kPromptComboId);
        combo_->setGeometry(16, 42, 300, 28);
        combo_->addItems(rows);
        combo_->setCurrentIndex(rows.isEmpty() ? -1 : 0);
        combo_->setFocus();
        // While the list is dropped it takes the keys: Enter and Escape end
        // the dialog from there too (Enter with the row the keys are on),
        // rather than only closing the list.
        combo_->view()->installEventFilter(this);
        return combo_;
    }

    QString value;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (combo_ == nullptr || watched != combo_->view() || event->type() != QEvent::KeyPress)
            return QDialog::eventFilter(watched, event);
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape)
            return QDialog::eventFilter(watched, event);
        const QModelIndex on = combo_->view()->currentIndex();
        combo_->hidePopup();
        if (key == Qt::Key_Escape) {
            reject();
        } else {
            if (on.isValid())
                combo_->setCurrentIndex(on.row());
            confirm();
        }
        return true;
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            confirm();
            return;
        }
        QDialog::keyPressEvent(event);
    }

  private:
    QPushButton* add_button(int id, const QString& text, int x, int y) {
        auto* button = new QPushButton(text, this);
        button->setProperty("control_id", id);
        button->setGeometry(x, y, 80, 28);
        button->setAutoDefault(false);
        make_owner_button(button);
        return button;
    }

    void confirm() {
        const QString raw = combo_ != nullptr
                                ? combo_->currentText().left(255)
                                : (edit_ != nullptr ? edit_->text().left(255) : QString());
        const PromptResult checked = check_prompt_value(raw, max_chars_);
        if (checked.too_long) {
            run_owned_message_box(
                QMessageBox::Information, title_.isEmpty() ? ui_text("app_title") : title_,
                format_ui_text(ui_text("max_chars"), {QString::number(max_chars_)}),
                QMessageBox::Ok, this);
            return;
        }
        value = checked.text;
        if (checked.ok)
            accept();
        else
            reject();
    }

    QString title_;
    int max_chars_ = 0;
    int input_row_ = 42;
    QLineEdit* edit_ = nullptr;
    QComboBox* combo_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

void centre_on(QWidget* dialog, const QWidget* owner) {
    if (owner == nullptr)
        return;
    const QRect o = owner->window()->frameGeometry();
    dialog->move(o.left() + o.width() / 2 - 170, o.top() + o.height() / 2 - 80);
}

}  // namespace

bool prompt_text(QWidget* owner, const QString& title, const QString& caption, QString& out,
                 int max_chars, const QString& initial, const QString& hint) {
    PromptDialog dialog(owner, QStringLiteral("VNPrompt"), title, caption, max_chars, hint);
    dialog.add_edit(initial);
    centre_on(&dialog, owner);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    out = dialog.value;
    return true;
}

bool prompt_friend(QString& out) {
    auto* owner = qobject_cast<QWidget*>(main_window());
    const QList<ContactEntry>& friends = gui_channel_state().friends;
    if (friends.isEmpty()) {
        if (gui_hooks().show_info_box)
            gui_hooks().show_info_box(owner, ui_text("dm_title"), ui_text("empty_friends"));
        return false;
    }
    QStringList rows;
    for (const ContactEntry& f : friends)
        rows.append(QStringLiteral("@") + f.handle);
    PromptDialog dialog(owner, QStringLiteral("VNFriendPrompt"), ui_text("dm_who"),
                        ui_text("friend_handle"), 0, QString());
    dialog.add_chooser(rows);
    centre_on(&dialog, owner);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    out = dialog.value;
    return true;
}

}  // namespace vn
