// The settings window (class VNSettings): the wallet row and lines, six
// toggles with their orbs, the theme, sound-theme, language and indexer
// choosers, the hidden-messages and close buttons. Modal to its owner;
// Escape closes it from any control, a dropped list or its hidden-messages
// window.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>

#include "gui/dialogs/button_painters.h"
#include "gui/dialogs/conversation_widgets.h"
#include "gui/dialogs/labelled_widget.h"
#include "gui/dialogs/owned_message_box.h"
#include "gui/dialogs/owner_button.h"
#include "gui/shell/app_fonts.h"
#include "gui/shell/app_messages.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/ui_relabel.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/view_services.h"

namespace vn {
namespace {

// An orb's flag, read at paint time.
class ToggleOrb : public QWidget {
  public:
    // The callback is called on every paint without a test, so it must not be empty.
    ToggleOrb(QWidget* parent, int id, std::function<bool()> on)
        : QWidget(parent), on_(std::move(on)) {
        setProperty("control_id", id);
        setFixedSize(32, 32);
    }

  protected:
    // Nothing is cached: a changed flag shows at the next repaint, so whoever changes it has to
    // see that the orb is repainted.
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        draw_toggle_orb(painter, rect(), on_());
    }

  private:
    std::function<bool()> on_;
};

// Escape closes the settings window wherever the keys go while it is open:
// any of its controls, a chooser whose list is dropped (the list would take
// the key for itself and only close) and the hidden-messages window opened
// from it. Windows with a loop of their own (message boxes) keep their keys.
class SettingsEscape : public QObject {
  public:
    // Installed on the application because the key may go to a control, a dropped list or the
    // hidden-messages window. As a child of the dialog the filter is deleted with it, which also
    // ends the filtering.
    explicit SettingsEscape(QDialog* settings) : QObject(settings), settings_(settings) {
        QApplication::instance()->installEventFilter(this);
    }

  protected:
    // Returning true swallows the key, so the focused control or list does not act on it as well.
    // Other keys, and Escape in unrelated windows, pass through untouched.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress ||
            static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || !takes_escape(widget->window()))
            return false;
        // The dropped list is closed first so that it does not stay up while its dialog goes away.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
        settings_->close();
        return true;
    }

  private:
    // Follows a dropped list back to its chooser and asks again for the chooser's window: list,
    // combo box, settings window, true. A message box is neither of the two windows nor owned by a
    // combo box, so it gives false.
    bool takes_escape(const QWidget* window) const {
        const QWidget* hidden = hidden_window_widget();
        if (window == settings_ || (hidden != nullptr && window == hidden))
            return true;
        // A dropped list is a window of its own, owned by its chooser.
        const auto* chooser = qobject_cast<const QComboBox*>(window->parentWidget());
        return chooser != nullptr && takes_escape(chooser->window());
    }

    QDialog* settings_;
};

class SettingsWindow : public QDialog {
  public:
    explicit SettingsWindow(QWidget* owner);
    ~SettingsWindow() override;

  private:
    void add_toggle(int y, int button_id, int orb_id, std::function<bool()> on);
    QLabel* add_label(int id, int x, int y, int w, const QString& text, bool elide);
    QComboBox* add_chooser(int id, int y, int w, const QStringList& items, int selected);
    QPushButton* add_button(int id, const char* key, QRect place);

    // Finds the controls by id for relabelling. Its address is registered from the constructor, so
    // it must be unregistered before this member is destroyed.
    WidgetLabels labels_{this};
};

// Points to the one open settings window, or is null. The hooks and the confirm box reach the
// window through it.
QPointer<SettingsWindow>& settings_slot() {
    static QPointer<SettingsWindow> window;
    return window;
}

// Lays the controls out at fixed pixel positions in a window of fixed size, so a new row means
// moving those below it. The closing steps have an order: slot and labels must be in place before
// settings_window_opened() refreshes the captions.
SettingsWindow::SettingsWindow(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("VNSettings"));
    setWindowTitle(ui_text("settings"));
    setFixedSize(310, 720);
    if (owner != nullptr) {
        const QRect o = owner->window()->frameGeometry();
        // Sits near the owner's upper right corner. With the owner's frame at left 100, top 50 and
        // 1000 wide, this gives x = 100 + 1000 - 340 = 760 and y = 120; 310 pixels of content then
        // end 30 short of the owner's right edge.
        move(o.left() + o.width() - 340, o.top() + 70);
    }
    const UiSettings& s = ui_settings();
    // The orbs get callbacks rather than values, so they show the state at paint time, even when
    // it changed outside this window.
    add_toggle(16, 302, 308, [] { return gui_channel_state().wallet_connected; });
    add_label(490, 16, 52, 260, QString(), true);
    // The balance beside its caption is wider than the line in every
    // language: the caption is shortened so that the number stays whole.
    if (auto* balance = dynamic_cast<EndEllipsisLabel*>(
            add_label(491, 16, 74, 168, ui_text("balance_from_trel"), true)))
        balance->keep_whole_after(QStringLiteral("  "));
    add_button(492, "refresh", QRect(188, 70, 88, 24));
    add_label(493, 16, 98, 260, ui_text("paymail_from_trel"), true);
    add_toggle(128, 301, 336, [] { return ui_settings().sfx; });
    add_toggle(164, 309, 337, [] { return ui_settings().timestamps; });
    add_toggle(200, 321, 338, [] { return ui_settings().lookup; });
    add_toggle(236, 304, 307, [] { return ui_settings().autopay; });
    add_toggle(272, 310, 311, [] { return backdrop_rain_mode() != 0; });
    add_label(313, 16, 312, 260, ui_text("theme"), false);
    add_chooser(kThemeChooserId, 332, 260,
                {ui_text("theme_velko"), ui_text("theme_rose"), ui_text("theme_dragon")}, s.theme);
    add_label(344, 16, 368, 260, ui_text("sfx_theme"), false);
    add_chooser(kSfxThemeChooserId, 388, 168,
                {ui_text("sfx_theme_default"), ui_text("sfx_theme_scifi"),
                 ui_text("sfx_theme_flowers"), ui_text("sfx_theme_dragon")},
                s.sfx_theme);
    add_button(346, "sfx_preview", QRect(192, 388, 84, 32));
    add_label(315, 16, 424, 260, ui_text("language"), false);
    add_chooser(kLanguageChooserId, 444, 260,
                {QStringLiteral("English"), QStringLiteral("Español"), QStringLiteral("Français"),
                 QStringLiteral("Deutsch"), QStringLiteral("Português"), QStringLiteral("中文")},
                ui_language());
    add_label(342, 16, 480, 260, ui_text("indexer"), false);
    add_chooser(kIndexerChooserId, 500, 260,
                {ui_text("indexer_woc"), ui_text("indexer_junglebus"), ui_text("indexer_oi")},
                s.indexer);
    add_button(317, "view_hidden", QRect(16, 540, 260, 32));
    QPushButton* close_button = add_button(314, "close", QRect(16, 580, 260, 32));
    // add_button() has connected the click to settings_button_clicked(), which has no case for
    // this button. That link is dropped and the click closes the dialog instead.
    disconnect(close_button, nullptr, nullptr, nullptr);
    connect(close_button, &QPushButton::clicked, this, [this] { close(); });
    dress_tool_window(this);
    new SettingsEscape(this);
    settings_slot() = this;
    register_labelled_window(objectName(), &labels_);
    settings_window_opened();
}

// The labels go first, while labels_ still exists. The slot is cleared by hand because the
// QPointer would only reset itself later, during base class destruction, and
// settings_window_closed() should not find a half-destroyed window through it.
SettingsWindow::~SettingsWindow() {
    unregister_labelled_window(&labels_);
    if (settings_slot() == this)
        settings_slot() = nullptr;
    settings_window_closed();
}

// One toggle row: the button spans x 16 to 236 and the orb starts at 244, leaving a gap of 8. Both
// are registered under their own ids.
void SettingsWindow::add_toggle(int y, int button_id, int orb_id, std::function<bool()> on) {
    add_button(button_id, nullptr, QRect(16, y, 220, 32));
    auto* orb = new ToggleOrb(this, orb_id, std::move(on));
    orb->move(244, y);
    labels_.add_control(orb_id, orb);
}

QLabel* SettingsWindow::add_label(int id, int x, int y, int w, const QString& text, bool elide) {
    QLabel* label = elide ? new EndEllipsisLabel(this) : new QLabel(this);
    // Captions are shown literally; with automatic format detection, text that looks like markup
    // would be rendered as such.
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(x, y, w, 18);
    label->setProperty("control_id", id);
    set_widget_caption(label, text);
    labels_.add_control(id, label);
    return label;
}

QComboBox* SettingsWindow::add_chooser(int id, int y, int w, const QStringList& items,
                                       int selected) {
    auto* combo = new QComboBox(this);
    combo->setProperty("control_id", id);
    combo->setGeometry(16, y, w, 28);
    combo->addItems(items);
    combo->setCurrentIndex(selected);
    labels_.add_control(id, combo);
    // Connected only after the items and the selection are set, because both change the index and
    // would otherwise be handled as a user's choice.
    connect(combo, &QComboBox::currentIndexChanged, this,
            [id](int index) { settings_chooser_changed(id, index); });
    return combo;
}

// A null key leaves the caption empty, as for the toggles, whose text depends on their state.
QPushButton* SettingsWindow::add_button(int id, const char* key, QRect place) {
    auto* button = new QPushButton(key != nullptr ? ui_text(key) : QString(), this);
    button->setProperty("control_id", id);
    button->setGeometry(place);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // one by accident.
    button->setAutoDefault(false);
    make_owner_button(button);
    labels_.add_control(id, button);
    // The dialog passes itself along so that the hidden-messages window can be opened with it as
    // owner.
    connect(button, &QPushButton::clicked, this, [this, id] { settings_button_clicked(id, this); });
    return button;
}

}  // namespace

QWidget* settings_window_widget() {
    return settings_slot();
}

// Fills in the hooks through which code without access to the widgets, such as the settings
// actions, opens the window, sets its lines, asks about auto pay and plays sounds.
void install_settings_window_hooks(ConversationWindowHooks& hooks) {
    hooks.run_settings_window = [] {
        // A second request while the dialog is open brings the existing one forward instead of
        // nesting another modal loop.
        if (SettingsWindow* open = settings_slot()) {
            open->raise();
            open->activateWindow();
            return;
        }
        // Lives on the stack: exec() blocks until the dialog closes, then the destructor does the
        // clean-up. If main_window() is not a widget, the owner is null and the constructor skips
        // the placement.
        SettingsWindow window(qobject_cast<QWidget*>(main_window()));
        window.exec();
    };
    hooks.set_settings_line = [](SettingsLine line, const QString& text) {
        SettingsWindow* w = settings_slot();
        if (w == nullptr)
            return;
        const int id =
            line == SettingsLine::Status ? 490 : (line == SettingsLine::Balance ? 491 : 493);
        // Goes by the control_id property that add_label() sets. With no window open the text is
        // dropped, not kept for the next opening.
        for (QLabel* label : w->findChildren<QLabel*>()) {
            if (label->property("control_id").toInt() == id)
                set_widget_caption(label, text);
        }
    };
    hooks.confirm_autopay = [] {
        QMessageBox box(QMessageBox::Warning, ui_text("autopay_warn_title"),
                        ui_text("autopay_warn_body"), QMessageBox::Yes | QMessageBox::No,
                        settings_slot());
        // Enter therefore declines, and any result other than Yes counts as no. The parent is null
        // when the settings window isn't open.
        box.setDefaultButton(QMessageBox::No);
        fit_box_to_title(box);
        return box.exec() == QMessageBox::Yes;
    };
    // Posts a message to the main window instead of playing the sound here; the id travels in the
    // message's number field.
    hooks.play_sound = [](int id) {
        AppPost post;
        post.code = AppMessage::PlaySound;
        post.number = static_cast<quint32>(id);
        post_app_message(main_window(), std::move(post));
    };
}

}  // namespace vn
