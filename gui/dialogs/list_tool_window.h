// The widgets of the list and menu windows: a frame that builds its controls
// at the given places, lays them out again for its size from the core's
// formulas and hands every button to the core; the factories of each window;
// and the installation of the core's hooks.
#pragma once

#include <QList>
#include <QRect>
#include <QString>

#include <functional>

#include "gui/dialogs/list_window_hooks.h"
#include "gui/dialogs/placed_tool_window.h"

class QLabel;
class QPushButton;

namespace vn {

class ToolWindowBase : public PlacedToolWindow {
  public:
    ToolWindowBase(ListWindowKind kind, const char* title_key, QWidget* owner);
    ~ToolWindowBase() override;

    ListWindowKind kind() const { return kind_; }
    // The owner the window's actions are owned by (the main window when the
    // window has none).
    QObject* action_owner() const;

    // A drawn push button with an id; text_key null: the text as given.
    QPushButton* add_button(int id, const char* text_key, QRect place,
                            const QString& text = QString());
    // A label: with an id it is a control, with id 0 the next hint.
    // one_line: cut at its end with an ellipsis whoever sets its text.
    QLabel* add_label(int id, const char* text_key, QRect place, bool one_line = false);
    // The controls the core's layout formula places, in its order.
    void set_laid_out(QList<QWidget*> controls);
    // Runs when a button is pressed.
    std::function<void(int id)> on_button;
    // Runs when the window goes (before its children do).
    std::function<void()> on_gone;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    ListWindowKind kind_;
    QList<QWidget*> laid_out_;
};

// The factories; each window is created hidden.
ToolWindowBase* create_list_window(ListWindowKind kind, QWidget* owner);
ToolWindowBase* create_menu_window(ListWindowKind kind, QWidget* owner);
ToolWindowBase* create_report_window(QWidget* owner);
ToolWindowBase* create_spend_window(ListWindowKind kind, QWidget* owner);
void open_legal_window(const LegalPageSpec& page, QWidget* owner);
// Writes the two totals into the open spending window's figures.
void show_spend_window_totals(const QString& session, const QString& all_time);
void close_legal_page_window();
// Gives the open page viewer its title in the language now chosen.
void retitle_legal_page_window();
// Shows the open page viewer's page again in the theme now chosen.
void redraw_legal_page_window();

// The open window of a kind, or null.
QWidget* open_list_window(ListWindowKind kind);

// Fills the core's list-window hooks with these widgets, the prompt dialog,
// the file dialog and the popup menu.
void install_list_window_hooks();

}  // namespace vn
