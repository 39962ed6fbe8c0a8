// The web view host on Qt WebEngine.
#include "gui/webview/web_host_widget.h"

#include "gui/views/spend_log.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

#include <unistd.h>

#include <memory>
#include <optional>
#include <utility>

#include "gui/views/avatars.h"
#include "gui/views/html_view.h"
#include "gui/webview/page_origin.h"
#include "gui/webview/page_protocol.h"

namespace vn {
namespace {

// Page messages are small flat objects; anything larger is not ours.
constexpr qsizetype kMaxPageMessageChars = 64 * 1024;
constexpr qint64 kMaxPageFileBytes = 8 * 1024 * 1024;
// A loaded page is ready once its bridge answers; an answer that has not come
// this long after the load counts as missing.
constexpr int kBridgeAnswerMs = 5000;
// The wait before a page without a bridge is loaded again, times the count
// of its misses so far; once its reloads in a row are used up, the wait
// between further tries.
constexpr int kBridgeRetryStepMs = 1000;
constexpr int kBridgeSlowRetryMs = 30000;
// A page whose bridge answered comes over its host once it has painted, or
// at the latest this long after its hello: the engine draws a page's frames
// while the window around it repaints, and a still window may leave the
// painted note waiting.
constexpr int kPaintedWaitMs = 1000;

bool& scheme_registered() {
    static bool registered = false;
    return registered;
}

QString mime_type_of(const QString& name) {
    if (name.endsWith(QLatin1String(".html")))
        return QStringLiteral("text/html");
    if (name.endsWith(QLatin1String(".cur")))
        return QStringLiteral("image/x-icon");
    if (name.endsWith(QLatin1String(".png")))
        return QStringLiteral("image/png");
    return QStringLiteral("application/octet-stream");
}

// Serves the page files of the content folder and the GUI's copies of the
// avatars under the page origin; any other host, a name outside the
// page-file pattern, a missing file or a picture not held fails.
class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
  public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const QUrl url = job->requestUrl();
        const QString name = url.path().mid(1);
        QByteArray picture;
        if (job->requestMethod() == "GET" && url.host() == QLatin1String(virtual_host_name) &&
            avatar_page_copy(url.path(), &picture)) {
            auto* bytes = new QBuffer(job);
            bytes->setData(picture);
            bytes->open(QIODevice::ReadOnly);
            job->reply("image/png", bytes);
            return;
        }
        if (job->requestMethod() != "GET" || url.host() != QLatin1String(virtual_host_name) ||
            !url.path().startsWith(QLatin1Char('/')) || !is_page_file_name(name) ||
            content_folder().isEmpty()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* file = new QFile(content_folder() + QLatin1Char('/') + name, job);
        if (!file->open(QIODevice::ReadOnly) || file->size() > kMaxPageFileBytes) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        job->reply(mime_type_of(name).toUtf8(), file);
    }
};

// The process's one profile (the shared environment of the views).
QWebEngineProfile* shared_profile(const QString& user_data_folder) {
    static QPointer<QWebEngineProfile> profile;
    if (profile)
        return profile;
    profile = new QWebEngineProfile(QStringLiteral("VelkoNode"), QCoreApplication::instance());
    QDir().mkpath(user_data_folder);
    profile->setPersistentStoragePath(user_data_folder + QStringLiteral("/profile"));
    profile->setCachePath(user_data_folder + QStringLiteral("/cache"));
    profile->installUrlSchemeHandler(kPageScheme, new PageSchemeHandler(profile));
    return profile;
}

// The script every page gets before its own: window.chrome.webview with
// postMessage (to the host over the web channel) and message listeners (fed
// by the host through __vnDeliver). A document that already has the interface
// keeps it and runs nothing more: a second run would throw on the fixed
// property and open a second channel on the page's one transport, which takes
// the first channel's answers, so the page's messages would never leave it.
// The channel library stays inside the script's own scope.
QString webview_shim_source() {
    QFile channel_js(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    QString source = QStringLiteral(R"JS((function(){
if(window.chrome&&window.chrome.webview)return;
)JS");
    if (channel_js.open(QIODevice::ReadOnly))
        source += QString::fromUtf8(channel_js.readAll());
    source += QStringLiteral(R"JS(
(function(){
 var host=null,queue=[],listeners=[];
 function connect(){
  if(typeof qt==='undefined'||!qt.webChannelTransport||typeof QWebChannel==='undefined')return false;
  new QWebChannel(qt.webChannelTransport,function(ch){host=ch.objects.vnHost;var q=queue;queue=[];for(var i=0;i<q.length;i++)host.postMessage(q[i]);});
  return true;
 }
 if(!connect())document.addEventListener('DOMContentLoaded',connect);
 var webview={
  postMessage:function(v){var t=JSON.stringify(v);if(host)host.postMessage(t);else queue.push(t);},
  addEventListener:function(type,fn){if(type==='message'&&typeof fn==='function')listeners.push(fn);},
  removeEventListener:function(type,fn){listeners=listeners.filter(function(f){return f!==fn;});}
 };
 window.chrome=window.chrome||{};
 Object.defineProperty(window.chrome,'webview',{value:webview});
 Object.defineProperty(window,'__vnDeliver',{value:function(text){
  var d;try{d=JSON.parse(text);}catch(e){return;}
  for(var i=0;i<listeners.length;i++){try{listeners[i]({data:d});}catch(e){}}
 }});
})();
})();
)JS");
    return source;
}

// Run in a page that has loaded: false when the page lacks its bridge (the
// script above did not run in it), else the page posts a hello with load
// number %1 the way it posts its messages, which proves the whole way to the
// host, and, once it has drawn a frame, that it has painted: a callback
// before the next frame runs after the frame before it went out.
const char kBridgeCheck[] =
    "(function(){var w=window.chrome&&window.chrome.webview;"
    "if(!w||typeof w.postMessage!=='function'||typeof window.__vnDeliver!=='function')"
    "return false;w.postMessage({type:'vn-bridge-hello',load:%1});"
    "requestAnimationFrame(function(){requestAnimationFrame(function(){"
    "w.postMessage({type:'vn-bridge-painted',load:%1});});});return true;})()";
// How the hello and the painted note arrive (JSON.stringify keeps the
// members' order).
constexpr QLatin1String kBridgeHelloStart("{\"type\":\"vn-bridge-hello\",\"load\":");
constexpr QLatin1String kBridgePaintedStart("{\"type\":\"vn-bridge-painted\",\"load\":");

// The load number of a bridge note that starts with `start`; none for any
// other message.
std::optional<int> bridge_note_load(const QString& json, QLatin1String start) {
    if (!json.startsWith(start) || !json.endsWith(QLatin1Char('}')))
        return std::nullopt;
    bool number = false;
    const int load = json.mid(start.size()).chopped(1).toInt(&number);
    return number ? std::optional<int>(load) : std::nullopt;
}

// The view record an attach belongs to, until that attach's engine objects
// are closed: its owner may free the record right after detaching (a
// direct-message window does when it closes), while the engine view, and
// page events already on their way, live until its deferred deletion.
using ViewLink = std::shared_ptr<VnHtmlView*>;

// What the page posts reaches the view's on_message, only from the page
// origin and only for the attach it was made for.
class PageBridge : public QObject {
    Q_OBJECT
  public:
    PageBridge(ViewLink view, int generation, QWebEnginePage* page)
        : QObject(page), view_(std::move(view)), generation_(generation), page_(page) {}

    // The hello and the painted note of the bridge check, with their load
    // number, go here and not to the view's on_message.
    std::function<void(int load)> on_hello;
    std::function<void(int load)> on_painted;

  public slots:
    void postMessage(const QString& json) {
        VnHtmlView* view = *view_;
        if (view == nullptr || view->generation != generation_ || !page_ ||
            json.size() > kMaxPageMessageChars) {
            return;
        }
        const QString url = page_->url().toString();
        if (!url.startsWith(page_origin() + QLatin1Char('/')))
            return;
        if (const std::optional<int> load = bridge_note_load(json, kBridgeHelloStart)) {
            if (on_hello)
                on_hello(*load);
            return;
        }
        if (const std::optional<int> load = bridge_note_load(json, kBridgePaintedStart)) {
            if (on_painted)
                on_painted(*load);
            return;
        }
        if (view->on_message)
            view->on_message(json);
    }

  private:
    ViewLink view_;
    int generation_;
    QPointer<QWebEnginePage> page_;
};

// A page opened as a new window: its first navigation goes to the browser
// (http and https only), then it goes away.
class NewWindowPage : public QWebEnginePage {
  public:
    using QWebEnginePage::QWebEnginePage;

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType /*type*/,
                                 bool /*is_main_frame*/) override {
        open_external_url(url.toString(QUrl::FullyEncoded));
        deleteLater();
        return false;
    }
};

// A view's page: top-level navigations outside the page origin are
// cancelled and go to the browser; frames inside the page (the embedded
// players) load as they are.
class ViewPage : public QWebEnginePage {
  public:
    using QWebEnginePage::QWebEnginePage;

  protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType /*type*/,
                                 bool is_main_frame) override {
        if (!is_main_frame)
            return true;
        const QString target = url.toString(QUrl::FullyEncoded);
        if (navigation_stays_in_view(target))
            return true;
        open_external_url(target);
        return false;
    }

    QWebEnginePage* createWindow(WebWindowType /*type*/) override {
        return new NewWindowPage(profile(), this);
    }
};

// An engine view that shows nothing yet stands beside its host, outside the
// host's rectangle, where none of it is seen: hidden, the engine would not
// paint its page, and shown over the host before its first frame it shows
// the bare widget (white) until that frame comes.
const char kAsideProperty[] = "vn_aside";

// Set on an engine view whose page waits for its next slow try.
const char kSlowRetryProperty[] = "vn_slow_retry";

bool view_aside(const QWebEngineView* web) {
    return web->property(kAsideProperty).toBool();
}

void place_view(QWebEngineView* web, const QWidget* host, bool aside) {
    web->setProperty(kAsideProperty, aside);
    const QRect over = host->rect();
    web->setGeometry(aside ? over.translated(over.width() + 1, 0) : over);
}

// Keeps the engine view the size of its host, over it or beside it.
class HostSizeFilter : public QObject {
  public:
    HostSizeFilter(QWidget* host, QWebEngineView* web) : QObject(web), host_(host), web_(web) {
        host->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == host_ && event->type() == QEvent::Resize && web_)
            place_view(web_, host_, view_aside(web_));
        return false;
    }

  private:
    QPointer<QWidget> host_;
    QPointer<QWebEngineView> web_;
};

void configure_settings(QWebEngineSettings* s) {
    s->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    s->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
}

// What an attach knows of its page's loads: the number of the load in
// progress (raised when one starts), the last load whose bridge answered, and
// whether the engine view stands aside until a page whose bridge answered
// has painted (after its renderer died, or a load without a bridge).
struct PageLoads {
    int load = 0;
    int answered = -1;
    int missed = -1;  // the last load counted as missing its bridge
    bool hidden = false;
    bool renderer_died = false;  // until a bridge answers again
};
using PageLoadsLink = std::shared_ptr<PageLoads>;

void load_view_page(VnHtmlView& view);

// The bridge of load `load` answered: the view is ready; a view standing
// aside comes over its host once the page has painted.
void bridge_answered(VnHtmlView& view, PageLoads& loads, int load) {
    if (load != loads.load || loads.answered == load)
        return;
    loads.answered = load;
    loads.renderer_died = false;
    view.bridge_misses = 0;
    view.ready = true;
    if (view.on_ready)
        view.on_ready();
}

// The page of load `load`, whose bridge answered, has painted: a view that
// stood aside comes over its host now, with the page's own colours.
void page_painted(PageLoads& loads, QWebEngineView* web, int load) {
    if (load != loads.load || loads.answered != load || !loads.hidden || web == nullptr)
        return;
    loads.hidden = false;
    if (auto* host = web->parentWidget())
        place_view(web, host, false);
}

// Puts the engine view beside its host (see place_view).
void put_aside(QWebEngineView* web) {
    if (web == nullptr)
        return;
    if (auto* host = web->parentWidget())
        place_view(web, host, true);
}

// Load `load` finished without a bridge that answers: the view is not ready,
// its engine view stands aside, and the page is loaded again, in a new engine
// page, soon a bounded number of times in a row, then at a slow pace. The
// owner hears of it (and shows its own control) when a page had been shown; a
// page that never gets its bridge leaves the owner's control showing.
void bridge_missed(VnHtmlView& view, const ViewLink& link, int g, const PageLoadsLink& loads,
                   QWebEngineView* web, int load) {
    if (load != loads->load || loads->answered == load || loads->missed == load)
        return;
    loads->missed = load;
    const bool was_shown = !loads->hidden;
    loads->hidden = true;
    view.ready = false;
    put_aside(web);
    ++view.bridge_misses;
    const int wait = view.bridge_misses > kMaxBridgeMisses
                         ? kBridgeSlowRetryMs
                         : kBridgeRetryStepMs * view.bridge_misses;
    if (web != nullptr) {
        web->setProperty(kSlowRetryProperty, view.bridge_misses > kMaxBridgeMisses);
        QTimer::singleShot(wait, web, [link, g, loads, load] {
            VnHtmlView* record = *link;
            // Not when a newer load started or a late answer came.
            if (record != nullptr && record->generation == g && loads->load == load &&
                loads->answered != load) {
                show_view_page(*record);
            }
        });
    }
    if (was_shown && view.on_ready)
        view.on_ready();
}

// Asks the page of load `load` for its bridge's answer, and counts it missing
// when the page has no bridge, or when no answer has come in time (also when
// the check itself never ran).
void check_bridge(QWebEngineView* web, const ViewLink& link, int g, const PageLoadsLink& loads,
                  int load) {
    QPointer<QWebEngineView> weak(web);
    const auto missed = [link, g, loads, weak, load] {
        VnHtmlView* record = *link;
        if (record != nullptr && record->generation == g)
            bridge_missed(*record, link, g, loads, weak, load);
    };
    QTimer::singleShot(kBridgeAnswerMs, web, missed);
    web->page()->runJavaScript(QString::fromLatin1(kBridgeCheck).arg(load),
                               QWebEngineScript::MainWorld, [missed](const QVariant& has_bridge) {
                                   if (!has_bridge.toBool())
                                       missed();
                               });
}

// Makes the engine view for the attach with generation g and loads the page.
// After loads without a bridge the new engine view stands aside until its
// bridge answers and its page has painted.
void create_controller(VnHtmlView& view, int g, QWidget* host, const QString& user_data_folder) {
    if (view.generation != g || host == nullptr)
        return;
    QWebEngineProfile* profile = shared_profile(user_data_folder);
    auto* web = new QWebEngineView(host);
    auto* page = new ViewPage(profile, web);
    page->setBackgroundColor(QColor(8, 10, 8));
    configure_settings(page->settings());
    auto* channel = new QWebChannel(page);
    const ViewLink link = std::make_shared<VnHtmlView*>(&view);
    auto* bridge = new PageBridge(link, g, page);
    channel->registerObject(QStringLiteral("vnHost"), bridge);
    page->setWebChannel(channel, QWebEngineScript::MainWorld);
    QWebEngineScript shim;
    shim.setName(QStringLiteral("vn-webview"));
    shim.setSourceCode(webview_shim_source());
    shim.setInjectionPoint(QWebEngineScript::DocumentCreation);
    shim.setWorldId(QWebEngineScript::MainWorld);
    shim.setRunsOnSubFrames(false);
    page->scripts().insert(shim);
    web->setPage(page);
    web->setContextMenuPolicy(Qt::NoContextMenu);
    const auto loads = std::make_shared<PageLoads>();
    loads->hidden = view.bridge_misses > 0;
    place_view(web, host, loads->hidden);
    web->show();  // also in a host that is shown already
    new HostSizeFilter(host, web);

    QPointer<QWebEngineView> weak(web);
    bridge->on_hello = [link, g, loads, weak](int load) {
        VnHtmlView* record = *link;
        if (record == nullptr || record->generation != g)
            return;
        bridge_answered(*record, *loads, load);
        if (loads->hidden && weak) {
            QTimer::singleShot(kPaintedWaitMs, weak,
                               [loads, weak, load] { page_painted(*loads, weak, load); });
        }
    };
    bridge->on_painted = [link, g, loads, weak](int load) {
        VnHtmlView* record = *link;
        if (record != nullptr && record->generation == g)
            page_painted(*loads, weak, load);
    };
    QObject::connect(page, &QWebEnginePage::loadStarted, web, [loads] { ++loads->load; });
    // A load that ends is not yet a ready page: its bridge must answer first.
    QObject::connect(page, &QWebEnginePage::loadFinished, web, [link, g, loads, weak](bool ok) {
        VnHtmlView* record = *link;
        if (record == nullptr || record->generation != g || !weak)
            return;
        if (loads->renderer_died && !ok)
            return;  // the load the renderer's death cut short
        check_bridge(weak, link, g, loads, loads->load);
    });
    // A page whose renderer died shows nothing: the view is not ready any
    // more, the host's own control shows again, and the owner renders into it.
    QObject::connect(
        page, &QWebEnginePage::renderProcessTerminated, web,
        [link, g, weak, loads](QWebEnginePage::RenderProcessTerminationStatus status, int) {
            VnHtmlView* record = *link;
            if (record == nullptr || record->generation != g ||
                status == QWebEnginePage::NormalTerminationStatus) {
                return;
            }
            loads->hidden = true;
            loads->renderer_died = true;
            ++loads->load;  // no answer of the dead page counts
            record->ready = false;
            put_aside(weak);
            if (record->on_ready)
                record->on_ready();
        });
    view.controller = page;
    view.web_view = web;
    view.post_json = [weak](const QString& json) {
        if (weak) {
            weak->page()->runJavaScript(QStringLiteral("window.__vnDeliver&&window.__vnDeliver(") +
                                            json_quote(json) + QLatin1Char(')'),
                                        QWebEngineScript::MainWorld);
        }
    };
    view.close_engine = [weak, link] {
        *link = nullptr;  // nothing of this attach reads the record again
        if (weak) {
            // The pages of the page origin share one renderer process, whose
            // Qt WebEngine 6.4 code keeps a closed page's scripts under the
            // address of its frame: a frame of a page opened later at that
            // address ran the shim of the closed page as well as its own.
            // The page takes its scripts out of the renderer before it goes.
            weak->page()->scripts().clear();
            weak->hide();
            weak->deleteLater();
        }
    };
    load_view_page(view);
}

// Writes the view's html under its page name and loads it in the view's
// engine page.
void load_view_page(VnHtmlView& view) {
    auto* web = qobject_cast<QWebEngineView*>(view.web_view);
    if (web == nullptr || view.html.isEmpty())
        return;
    view.ready = false;
    const QString page = view.page.isEmpty() ? QStringLiteral("chat.html") : view.page;
    if (content_folder().isEmpty() || !is_page_file_name(page))
        return;
    QDir().mkpath(content_folder());
    write_page_file(content_folder() + QLatin1Char('/') + page, view.html);
    web->load(QUrl(page_url(page)));
}

// A new engine page for the view, in the same host with the same owner
// callbacks: a page whose bridge did not answer gets a new frame in the
// engine, to which the engine hands the page's scripts and channel afresh,
// where loading again in the old one could keep what it lacked.
void recreate_engine_page(VnHtmlView& view) {
    auto* host = qobject_cast<QWidget*>(view.host);
    std::function<void()> on_ready = view.on_ready;
    std::function<void(const QString&)> on_message = view.on_message;
    vn_web_detach(view);
    view.on_ready = std::move(on_ready);
    view.on_message = std::move(on_message);
    vn_web_attach(view, host, QString());
}

}  // namespace

bool web_engine_can_start() {
    // Chromium refuses to run as root with its sandbox on, and ends the whole
    // process when asked to: the chat stays in the chat log instead.
    if (geteuid() != 0)
        return true;
    return qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS")
               .contains(QLatin1String("--no-sandbox")) ||
           qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
}

bool register_page_scheme() {
    if (scheme_registered())
        return true;
    // The engine's views share one OpenGL context; this must be set before
    // the application object exists, like the scheme.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QWebEngineUrlScheme scheme(kPageScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
    scheme_registered() = true;
    return true;
}

bool page_scheme_registered() {
    return scheme_registered();
}

void vn_web_attach(VnHtmlView& view, QWidget* host, const QString& user_data_folder) {
    if (host == nullptr || !page_scheme_registered() || !web_engine_can_start())
        return;
    if (view.controller != nullptr || view.web_view != nullptr) {
        vn_web_detach(view);
    }
    view.host = host;
    if (!show_view_page_hook())
        show_view_page_hook() = show_view_page;
    const int g = ++view.generation;
    if (content_folder().isEmpty() && !user_data_folder.isEmpty()) {
        content_folder() = user_data_folder + QStringLiteral("/content");
        QDir().mkpath(content_folder());
    }
    create_controller(view, g, host, user_data_folder);
}

void vn_web_resize(VnHtmlView& view) {
    auto* web = qobject_cast<QWebEngineView*>(view.web_view);
    auto* host = qobject_cast<QWidget*>(view.host);
    if (web != nullptr && host != nullptr)
        place_view(web, host, view_aside(web));
}

bool view_over_host(const VnHtmlView& view) {
    auto* web = qobject_cast<QWebEngineView*>(view.web_view);
    return web != nullptr && web->isVisible() && !view_aside(web);
}

void show_page_again_if_given_up(VnHtmlView& view) {
    auto* web = qobject_cast<QWebEngineView*>(view.web_view);
    if (web != nullptr && !view.ready && web->property(kSlowRetryProperty).toBool())
        show_view_page(view);
}

void show_view_page(VnHtmlView& view) {
    if (view.web_view != nullptr && view.bridge_misses > 0 && !view.html.isEmpty())
        recreate_engine_page(view);
    else
        load_view_page(view);
}

void show_html_page(VnHtmlView& view, const QString& html, const QString& page) {
    view.html = html;
    view.page = page;
    show_view_page(view);
}

QWebEngineView* web_engine_view(const VnHtmlView& view) {
    return qobject_cast<QWebEngineView*>(view.web_view);
}

void run_page_script(const VnHtmlView& view, const QString& script,
                     std::function<void(const QVariant&)> done) {
    QWebEngineView* web = web_engine_view(view);
    if (web == nullptr)
        return;
    web->page()->runJavaScript(script, QWebEngineScript::MainWorld,
                               [done = std::move(done)](const QVariant& v) {
                                   if (done)
                                       done(v);
                               });
}

}  // namespace vn

#include "web_host_widget.moc"
