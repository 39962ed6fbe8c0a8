// The spending window (totals, style buttons, range chooser, chart) and its
// enlarged chart. What they show comes from the spend log through
// spend_view_hooks(), which install_list_window_hooks fills.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "gui/dialogs/conversation_widgets.h"
#include "gui/dialogs/list_tool_window.h"
#include "gui/shell/app_fonts.h"
#include "gui/shell/ui_settings.h"
#include "gui/views/html_view.h"
#include "gui/webview/page_origin.h"
#include "gui/webview/web_host_widget.h"

namespace vn {
namespace {

// Builds the two spending windows and ties their numbered controls to the functions behind the
// figures and charts. The main window opens the enlarged one through list_window_hooks() and
// closes it again when it goes itself. Each window attaches its own web view to an empty host
// widget while it is built and detaches it in on_gone. The chosen style is read from
// ui_settings(), so a click calls spend_style_chosen first and marks the buttons after.
constexpr int kStyleChart = 334;
constexpr int kStyleLine = 335;
constexpr int kEnlarge = 339;

QWidget* add_view_host(ToolWindowBase* w, int id) {
    auto* host = new QWidget(w);
    host->setObjectName(QString::number(id));
    return host;
}

// The hook is tested first, so a refresh does nothing while none is installed.
void refresh_spend() {
    if (spend_view_hooks().refresh_spend_views)
        spend_view_hooks().refresh_spend_views();
}

// The chosen style's button is drawn as chosen.
void mark_style(ToolWindowBase* w) {
    for (int id : {kStyleChart, kStyleLine}) {
        // Both sides are compared as truth values: with spend_style 1 the line button is checked
        // and the chart button is not; any other value checks the chart button.
        if (auto* b = qobject_cast<QPushButton*>(w->labels().control(id)))
            b->setChecked((id == kStyleLine) == (ui_settings().spend_style == 1));
    }
}

ToolWindowBase* create_spend_zoom(QWidget* owner) {
    auto* w = new ToolWindowBase(ListWindowKind::SpendZoom, "spend_title", owner);
    QWidget* host = add_view_host(w, 341);
    w->set_laid_out({host, w->add_button(340, "spend_shrink", QRect())});
    // The window's one button closes it, so the id is not looked at.
    w->on_button = [w](int) { w->close(); };
    vn_web_attach(spend_chart_large_view(), host, webview_user_data_folder());
    w->on_gone = [] { vn_web_detach(spend_chart_large_view()); };
    return w;
}

ToolWindowBase* create_spend_main(QWidget* owner) {
    auto* w = new ToolWindowBase(ListWindowKind::Spend, "spend_title", owner);
    w->add_label(331, "spend_session", QRect(16, 14, 400, 18));
    QLabel* session = w->add_label(325, nullptr, QRect(16, 34, 400, 26));
    w->add_label(332, "spend_total", QRect(16, 68, 400, 18));
    QLabel* total = w->add_label(326, nullptr, QRect(16, 88, 400, 26));
    // Both figures start at zero and keep that text until show_spend_window_totals replaces it.
    for (QLabel* figure : {session, total}) {
        figure->setText(QStringLiteral("0.00000000 BSV"));
        figure->setFont(app_fonts().balance);
    }
    QWidget* host = add_view_host(w, 329);
    QPushButton* close = w->add_button(328, "close", QRect());
    QPushButton* chart = w->add_button(kStyleChart, "spend_chart", QRect());
    QPushButton* line = w->add_button(kStyleLine, "spend_line", QRect());
    chart->setCheckable(true);
    line->setCheckable(true);
    QPushButton* enlarge = w->add_button(kEnlarge, "spend_enlarge", QRect());
    auto* range = new QComboBox(w);
    range->setObjectName(QStringLiteral("327"));
    range->addItems(spend_range_texts());
    range->setCurrentIndex(shown_spend_range());
    w->labels().add_control(327, range);
    // activated comes only from the user's choice, so setting the index above does not report a
    // range.
    QObject::connect(range, &QComboBox::activated, w, [](int index) { spend_range_chosen(index); });
    w->set_laid_out({host, close, chart, line, enlarge, range});
    // The range chooser in the theme's list colours, as the settings window's
    // choosers are; a theme change dresses the window again.
    dress_tool_window(w);
    mark_style(w);
    w->on_button = [w](int id) {
        if (id == kStyleChart || id == kStyleLine) {
            spend_style_chosen(id == kStyleLine ? 1 : 0);
            // A click toggles a checkable button by itself, so a second click on the chosen style
            // would uncheck it; marking again restores the pair.
            mark_style(w);
        } else if (id == kEnlarge) {
            if (list_window_hooks().show_window)
                list_window_hooks().show_window(ListWindowKind::SpendZoom, w);
            // The refresh follows the opening, so that the enlarged window is there to be drawn.
            refresh_spend();
        } else {
            w->close();
        }
    };
    vn_web_attach(spend_chart_view(), host, webview_user_data_folder());
    // The enlarged window is closed first: it belongs to this one and must not outlast it.
    w->on_gone = [] {
        if (list_window_hooks().close_window)
            list_window_hooks().close_window(ListWindowKind::SpendZoom);
        vn_web_detach(spend_chart_view());
    };
    return w;
}

}  // namespace

// Does nothing while the spending window is not open; the labels are found by the numbers they
// were created with.
void show_spend_window_totals(const QString& session, const QString& all_time) {
    QWidget* w = open_list_window(ListWindowKind::Spend);
    if (w == nullptr)
        return;
    if (auto* label = w->findChild<QLabel*>(QStringLiteral("325")))
        label->setText(session);
    if (auto* label = w->findChild<QLabel*>(QStringLiteral("326")))
        label->setText(all_time);
}

ToolWindowBase* create_spend_window(ListWindowKind kind, QWidget* owner) {
    return kind == ListWindowKind::SpendZoom ? create_spend_zoom(owner) : create_spend_main(owner);
}

}  // namespace vn
