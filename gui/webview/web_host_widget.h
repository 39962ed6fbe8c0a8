// The web view host on Qt WebEngine: one profile for the process with its
// storage under the web-view folder, the page scheme served from the content
// folder, one QWebEngineView per attached view laid over its host widget, the
// navigation policy (only the page origin stays; http and https go to the
// desktop's browser, every other scheme is dropped), new windows sent to the
// browser too, and the page's chrome.webview message interface over
// QWebChannel (page to host) and runJavaScript (host to page).
#pragma once

#include <QString>

#include <functional>

class QVariant;
class QWidget;
class QWebEngineView;

namespace vn {

struct VnHtmlView;

// A page is ready once it has loaded and its bridge (chrome.webview and the
// channel to the host) answers; its engine view comes over the host once the
// page has painted. A load whose bridge does not answer leaves the view not
// ready and is followed by a load in a new engine page, soon this many times
// in a row, then at a slow pace: a page that can come back does, and one that
// never gets its bridge is not loaded over and over.
inline constexpr int kMaxBridgeMisses = 4;

// Registers the page scheme; must run before the QApplication is made. True
// once registered (the program's entry and the web tests call it).
bool register_page_scheme();
bool page_scheme_registered();

// False where the engine would end the process at start (as root with
// Chromium's sandbox on); views then stay unattached.
bool web_engine_can_start();

// Starts showing the view in the host widget (detaching it first when it
// already shows a page); the page appears once loaded. Nothing for a null
// host or before register_page_scheme.
void vn_web_attach(VnHtmlView& view, QWidget* host, const QString& user_data_folder);

// Makes the view fill its host again.
void vn_web_resize(VnHtmlView& view);

// True when the view's engine view stands over its host (its page painted).
bool view_over_host(const VnHtmlView& view);

// Loads the page again now when its reloads in a row are used up (a theme
// switch calls it: the next slow try need not be waited for).
void show_page_again_if_given_up(VnHtmlView& view);

// Writes the view's html under its page name and loads it (ready is cleared
// until the load ends and the page's bridge answers); after a load whose
// bridge did not answer, in a new engine page.
void show_view_page(VnHtmlView& view);

// Changes the document and page name of a view and shows it when it can.
void show_html_page(VnHtmlView& view, const QString& html, const QString& page);

// The engine view of an attached view, or null (tests read pages with it).
QWebEngineView* web_engine_view(const VnHtmlView& view);

// Runs a script in the page's main world; the result arrives on the UI
// thread (tests use it to read and click the page).
void run_page_script(const VnHtmlView& view, const QString& script,
                     std::function<void(const QVariant&)> done);

}  // namespace vn
