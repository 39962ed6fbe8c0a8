// The chat page in the real web engine: the operations the GUI posts change
// the page as the chat needs, clicks come back as page messages, the recall
// dots animate on the page's own timer, chain text never runs as script,
// nothing but http and https leaves the view, and a load without the page's
// bridge is not a ready page and is loaded again, a bounded number of times.
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <atomic>
#include <thread>

#include "gui/shell/frame_state.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/views/avatars.h"
#include "gui/webview/body_html.h"
#include "gui/webview/chat_render.h"
#include "gui/webview/page_origin.h"
#include "gui/webview/reactions.h"
#include "tests/gui/webview/chat_page_fixture.h"

namespace vn {
namespace {

using test::tagged;

const QString kIdA = QString(64, QLatin1Char('a'));
const QString kIdB = QString(64, QLatin1Char('b'));

QString P(const char* s) {
    return QString::fromUtf8(s);
}

QString append_op(const QString& html) {
    return P("{\"op\":\"append\",\"html\":") + json_quote(html) + P("}");
}

QString message(const QString& id, const QString& text, bool reactions = true) {
    return render_message_html(id, P("@bob says: ") + text, 0xFFDCA848, text, P("Bob"), P("bob"),
                               reactions);
}

QJsonObject parse(const QString& json) {
    return QJsonDocument::fromJson(json.toUtf8()).object();
}

using ChatPageOpsTest = test::ChatPageTest;

// An avatar host on loopback that counts the connections made to it and
// closes each unanswered.
class CountingAvatarHost {
  public:
    CountingAvatarHost() {
        fd_ = test::listen_on_loopback(&port_);
        thread_ = std::thread([this] {
            for (int c; (c = accept(fd_, nullptr, nullptr)) >= 0;) {
                ++connections;
                close(c);
            }
        });
    }
    ~CountingAvatarHost() {
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    QString url(const char* path) const {
        return P("https://127.0.0.1:") + QString::number(port_) + P(path);
    }
    std::atomic<int> connections{0};

  private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// Seven messages of a user with an avatar and three theme changes, each
// drawing the whole chat again, as the issue counted them: the page shows
// the one copy the GUI downloaded, from the page origin, and the avatar host
// is never asked by the page. The host is reachable from the page (checked
// last), so no connection means no request.
TEST_F(ChatPageOpsTest, RendersAndThemeChangesNeverAskTheAvatarHost) {
    CountingAvatarHost host;
    const QString address = host.url("/bob.png");
    gui_channel_state().avatar_urls.insert(P("bob"), address);
    gui_channel_state().answered_avatars.insert(P("bob"));
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(0xFF20A040);
    on_avatar_result(
        {P("bob"), address, frame_state().worker_generation.load(), picture, avatar_png(picture)});
    QStringList entries;
    for (int i = 0; i < 7; ++i) {
        entries.append(message(QString(64, QLatin1Char('a' + i)), P("hi ") + QString::number(i)));
        post(append_op(entries.last()));
    }
    const auto all_shown = [this] {
        return eval(P("Array.from(document.querySelectorAll('img.avatar')).every("
                      "i => i.complete && i.naturalWidth === 16) && "
                      "document.querySelectorAll('img.avatar').length === 7"))
            .toBool();
    };
    settle(300);
    for (const char* bg : {"#C6C8C6", "#000000", "#C6C8C6"}) {
        post(P("{\"op\":\"theme\",\"bg\":\"") + P(bg) + P("\",\"fg\":\"#E2E8E2\"}"));
        QString html;
        for (int i = 0; i < 7; ++i)
            html += message(QString(64, QLatin1Char('a' + i)), P("hi ") + QString::number(i));
        post(P("{\"op\":\"reset\",\"html\":") + json_quote(html) + P("}"));
        settle(300);
    }
    EXPECT_TRUE(test::wait_until(all_shown));
    settle(500);
    EXPECT_EQ(host.connections.load(), 0);
    const QStringList sources =
        eval(P("Array.from(document.querySelectorAll('img.avatar')).map(i => i.src).join(' ')"))
            .toString()
            .split(QLatin1Char(' '));
    for (const QString& src : sources)
        EXPECT_TRUE(src.startsWith(page_url(P("avatar/")))) << src.toStdString();
    // The counter sees a page that does ask the host.
    eval(P("var probe = new Image(); probe.src = '") + address + P("'; 1"));
    EXPECT_TRUE(test::wait_until([&host] { return host.connections.load() > 0; }));
}

TEST_F(ChatPageOpsTest, OperationsChangeTheLogAsTheChatNeeds) {
    post(append_op(message(kIdA, P("first"))));
    post(append_op(render_system_line_html(P("[VN] Loaded 3"), 0xFF6E8C76)));
    EXPECT_EQ(eval(P("document.querySelectorAll('#log .msg').length")).toInt(), 2);

    const QString pills = P("<button type='button' class='pill' data-emoji='up'>x 1</button>");
    post(P("{\"op\":\"reacts\",\"id\":\"") + kIdA + P("\",\"html\":") + json_quote(pills) + P("}"));
    EXPECT_EQ(eval(P("document.querySelector('.msg .col > .reacts').getAttribute('data-root')"))
                  .toString(),
              kIdA);
    post(P("{\"op\":\"retarget\",\"from\":\"") + kIdA + P("\",\"to\":\"") + kIdB + P("\"}"));
    EXPECT_EQ(eval(P("document.querySelector('.reacts').getAttribute('data-root') + ' ' + "
                     "document.querySelector('.msg').getAttribute('data-id')"))
                  .toString(),
              kIdB + P(" ") + kIdB);
    post(P("{\"op\":\"reacts\",\"id\":\"") + kIdB + P("\",\"html\":\"\"}"));
    EXPECT_EQ(eval(P("document.querySelectorAll('.reacts').length")).toInt(), 0);
    post(P("{\"op\":\"reacts\",\"id\":\"sys\",\"html\":\"\"}"));
    EXPECT_EQ(eval(P("document.querySelectorAll('.reacts').length")).toInt(), 0);
    post(P("{\"op\":\"hide\",\"id\":\"") + kIdB + P("\"}"));
    EXPECT_EQ(eval(P("document.querySelectorAll('#log .msg').length")).toInt(), 1);

    post(P("{\"op\":\"fontsize\",\"px\":18}"));
    post(P("{\"op\":\"theme\",\"bg\":\"#123456\",\"fg\":\"#ABCDEF\"}"));
    EXPECT_EQ(eval(P("getComputedStyle(document.body).fontSize + ' ' + "
                     "getComputedStyle(document.body).backgroundColor + ' ' + "
                     "getComputedStyle(document.body).color"))
                  .toString(),
              P("18px rgb(18, 52, 86) rgb(171, 205, 239)"));

    post(append_op(message(kIdA, P("see https://x.example/page"))));
    // The page takes pictures from the program's own origin only, never
    // from an avatar host.
    for (const char* host : {"http://img.example/a.png", "https://img.example/a.png"}) {
        post(P("{\"op\":\"avatar\",\"handle\":\"BOB\",\"url\":\"") + P(host) + P("\"}"));
        EXPECT_FALSE(eval(P("document.querySelector('img.avatar').hasAttribute('src')")).toBool())
            << host;
    }
    const QString own_copy = page_url(P("avatar/7.png"));
    post(P("{\"op\":\"avatar\",\"handle\":\"BOB\",\"url\":\"") + own_copy + P("\"}"));
    EXPECT_EQ(eval(P("document.querySelector('img.avatar').getAttribute('src')")).toString(),
              own_copy);
    post(P("{\"op\":\"unfurl\",\"slot\":\"") + unfurl_slot_id(kIdA, 0) +
         P("\",\"html\":\"<div class='card' data-href='https://x.example/page'>card</div>\"}"));
    EXPECT_EQ(eval(P("document.getElementById('") + unfurl_slot_id(kIdA, 0) + P("').textContent"))
                  .toString(),
              P("card"));

    post(P("{\"op\":\"reset\",\"html\":\"\"}"));
    EXPECT_EQ(eval(P("document.getElementById('log').innerHTML")).toString(), QString());
    // A string that is not JSON is ignored, as is an unknown operation.
    post(P("{\"op\":\"nothing\"}"));
    run_page_script(chat_view(), P("window.__vnDeliver('not json')"), nullptr);
    EXPECT_EQ(eval(P("document.getElementById('log').innerHTML")).toString(), QString());
}

TEST_F(ChatPageOpsTest, ClicksBecomePageMessagesInOrder) {
    gui_channel_state().own_handle = P("alice");
    handle_react_line(
        tagged("[VN-REACT]", {P("t1"), kIdA, P("up"), P("bob"), P(""), P("1"), P("lobby")}));
    handle_react_line(
        tagged("[VN-REACT]", {P("t2"), kIdA, P("fire"), P("alice"), P(""), P("1"), P("lobby")}));
    post(append_op(message(kIdA, P("hi @carol https://x.example/a"))));
    post(P("{\"op\":\"unfurl\",\"slot\":\"") + unfurl_slot_id(kIdA, 0) +
         P("\",\"html\":\"<div class='card' data-href='https://x.example/card'><img "
           "src='data:,'></div>\"}"));
    const QString click =
        P("function fire(sel,type){var el=document.querySelector(sel);"
          "el.dispatchEvent(new MouseEvent(type,{bubbles:true,cancelable:true,"
          "screenX:11,screenY:22,button:type==='auxclick'?1:0}));}");
    eval(click +
         P("fire('.pill.mine','click');fire('.pill:not(.mine)','click');fire('.mention','click');"
           "fire('.who','click');fire('.body a','click');fire('.card img','click');"
           "fire('.body','contextmenu');fire('.body','dblclick');fire('.reacts','dblclick');"
           "fire('#log','contextmenu');"));
    ASSERT_TRUE(test::wait_until([&] { return messages_.size() >= 7; }));
    settle();
    ASSERT_EQ(messages_.size(), 7) << messages_.join(P("\n")).toStdString();
    EXPECT_EQ(parse(messages_[0]), QJsonObject({{"type", "react"}, {"id", kIdA}, {"emoji", "up"}}));
    EXPECT_EQ(parse(messages_[1]),
              QJsonObject({{"type", "mention"}, {"handle", "carol"}, {"x", 11}, {"y", 22}}));
    EXPECT_EQ(parse(messages_[2]),
              QJsonObject({{"type", "who"}, {"id", kIdA}, {"x", 11}, {"y", 22}}));
    EXPECT_EQ(parse(messages_[3]), QJsonObject({{"type", "open"}, {"url", "https://x.example/a"}}));
    EXPECT_EQ(parse(messages_[4]),
              QJsonObject({{"type", "open"}, {"url", "https://x.example/card"}}));
    EXPECT_EQ(parse(messages_[5]),
              QJsonObject({{"type", "context"}, {"id", kIdA}, {"x", 11}, {"y", 22}, {"url", ""}}));
    EXPECT_EQ(parse(messages_[6]), QJsonObject({{"type", "dblclick"}, {"id", kIdA}}));
    // The card's image opened the card and was not frozen.
    EXPECT_FALSE(
        eval(P("document.querySelector('.card img').hasAttribute('data-paused')")).toBool());
}

TEST_F(ChatPageOpsTest, RecallDotsCycleOnThePageTimerUntilRecallDone) {
    const QString line = render_system_line_html(P("Joining lobby..."), 0xFFE2E8E2);
    post(append_op(line));
    // The page's timer runs from its load, so its first step can come at any
    // moment after the line lands, before the first look: the rendered three
    // dots are read from the line itself, the steps from the page.
    EXPECT_TRUE(line.contains(P("class='recall-dots'>...<"))) << line.toStdString();
    QStringList seen;
    ASSERT_TRUE(test::wait_until([&] {
        const QString dots =
            eval(P("document.querySelector('.recall-dots').textContent")).toString();
        if (seen.isEmpty() || seen.last() != dots)
            seen.append(dots);
        return seen.size() >= 5;
    }));
    // One, two, three, one: each step of 380 ms adds a dot after three.
    for (qsizetype i = 1; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], seen[i - 1].size() == 3 ? P(".") : seen[i - 1] + P("."))
            << seen.join(P(" ")).toStdString();
    post(P("{\"op\":\"recall_done\"}"));
    EXPECT_EQ(eval(P("document.querySelectorAll('.recall-dots').length + document.querySelector("
                     "'#log .msg span span').textContent"))
                  .toString(),
              P("0..."));
    post(append_op(render_system_line_html(P("Checking admin..."), 0xFFE2E8E2)));
    EXPECT_EQ(eval(P("document.querySelectorAll('.recall-dots').length")).toInt(), 1);
}

TEST_F(ChatPageOpsTest, ChainTextNeverRunsAsScriptAndShowsAsWritten) {
    gui_channel_state().own_handle = P("alice");
    const QStringList payloads = {
        P("<script>window.__xss=1</script>"),
        P("<img src=x onerror=\"window.__xss=1\">"),
        P("' onmouseover='window.__xss=1' x='"),
        P("\" autofocus onfocus=\"window.__xss=1\" x=\""),
        P("javascript:window.__xss=1"),
        P("JaVaScRiPt:window.__xss=1 https://x.example/\"><img src=x onerror=window.__xss=1>"),
        P("data:text/html,<script>window.__xss=1</script>"),
        P("https://x.example/'><svg onload=window.__xss=1>"),
        P("@bob'\"><img src=x onerror=window.__xss=1> \"'\\\"'"),
        QString(250, QLatin1Char('<')),
    };
    for (const QString& text : payloads) {
        post(P("{\"op\":\"reset\",\"html\":\"\"}"));
        post(append_op(message(kIdA, text)));
        post(append_op(render_system_line_html(text, 0xFF6E8C76)));
        post(append_op(
            render_notice_html(P("Turn Auto Pay on via the Settings ") + text,
                               fee_notice_phrases(P("Turn Auto Pay on via the Settings")))));
        // Give event handlers of injected elements a chance to fire.
        settle(100);
        EXPECT_TRUE(eval(P("typeof window.__xss")).toString() == P("undefined"))
            << text.toStdString();
        EXPECT_EQ(eval(P("document.querySelector('.body').textContent")).toString(), P(" ") + text);
        EXPECT_EQ(
            eval(P("document.querySelector('.msg[data-id=sys] .prefix').textContent")).toString(),
            text);
        EXPECT_EQ(eval(P("document.getElementById('log').querySelectorAll('script, [onerror], "
                         "[onload], [onfocus], [onmouseover], iframe, svg').length"))
                      .toInt(),
                  0)
            << text.toStdString();
        // Every anchor points at http or https.
        EXPECT_EQ(eval(P("Array.from(document.querySelectorAll('a')).filter(function(a){"
                         "return !/^https?:/.test(a.href);}).length"))
                      .toInt(),
                  0);
    }
}

TEST_F(ChatPageOpsTest, OnlyHttpAndHttpsLeaveTheView) {
    chat_view().on_message = on_chat_web_message;
    const QString here = eval(P("location.href")).toString();
    EXPECT_EQ(here, page_url(P("chat.html")));
    for (const char* target : {"file:///etc/passwd", "vnother://x/y", "ftp://files.example/a",
                               "https://example.com/x?y=1"}) {
        eval(P("location.href=") + json_quote(P(target)));
        settle(300);
    }
    eval(P("window.open('https://example.org/new')"));
    // A javascript: anchor (no renderer makes one) only posts "open", which
    // the host drops.
    post(
        append_op(P("<div class='msg' data-id='x'><a href='javascript:window.__xss=1'>j</a>"
                    "<a href='data:text/html,x'>d</a></div>")));
    eval(P("document.querySelectorAll('a').forEach(function(a){a.click();})"));
    ASSERT_TRUE(test::wait_until([&] { return opened_.size() >= 2; }));
    settle(300);
    EXPECT_EQ(opened_, (QStringList{P("https://example.com/x?y=1"), P("https://example.org/new")}));
    EXPECT_EQ(eval(P("location.href")).toString(), here);
    EXPECT_EQ(eval(P("typeof window.__xss")).toString(), P("undefined"));
}

TEST_F(ChatPageOpsTest, OnlyThePageOriginAndTheCurrentAttachReachTheHost) {
    eval(P("chrome.webview.postMessage({type:'who',id:'own'}); 1"));
    ASSERT_TRUE(test::wait_until([&] { return messages_.size() == 1; }));
    // A document of another origin in the same view posts nothing to the host.
    const int loads = loads_;
    web_engine_view(chat_view())->setHtml(P("<p>other</p>"), QUrl(P("https://other.example/")));
    ASSERT_TRUE(test::wait_until([&] { return loads_ > loads; }));
    eval(
        P("window.chrome && chrome.webview && chrome.webview.postMessage({type:'who',id:'x'}); 1"));
    settle(400);
    EXPECT_EQ(messages_.size(), 1);
    // Back on the page, then detached: the old page's messages change nothing.
    show_view_page(chat_view());
    ASSERT_TRUE(test::wait_until([&] { return chat_view().ready; }));
    ASSERT_TRUE(test::wait_until(
        [&] { return eval(P("typeof chrome.webview.postMessage")).toString() == P("function"); }));
    const QPointer<QWebEngineView> old = web_engine_view(chat_view());
    chat_view().on_message = [this](const QString& m) { messages_.append(m); };
    old->page()->runJavaScript(
        P("setTimeout(function(){chrome.webview.postMessage({type:'who',id:'late'});},50)"));
    const int generation = chat_view().generation;
    vn_web_detach(chat_view());
    EXPECT_EQ(chat_view().generation, generation + 1);
    EXPECT_FALSE(chat_view().ready);
    settle(400);
    EXPECT_EQ(messages_.size(), 1);
}

// A view record its window frees right after detaching (a direct-message
// window does when it closes) is not read by a page message that was still
// on its way: the message is dropped, and nothing touches the freed record.
TEST_F(ChatPageOpsTest, AMessageOnItsWayWhenTheWindowClosesIsDroppedWithoutTouchingTheRecord) {
    QWidget dm_host;
    dm_host.resize(400, 300);
    dm_host.show();
    int received = 0;
    int ready = 0;
    auto* dm = new VnHtmlView();
    dm->on_message = [&received](const QString&) { ++received; };
    dm->on_ready = [&ready] { ++ready; };
    dm->page = P("dm.html");
    dm->html = chat_view().html;
    vn_web_attach(*dm, &dm_host, test::webview_test_folder());
    ASSERT_TRUE(test::wait_until([&] { return ready > 0; }));
    const QPointer<QWebEngineView> web = web_engine_view(*dm);
    ASSERT_TRUE(web);
    const auto run = [&](const QString& script) {
        bool done = false;
        web->page()->runJavaScript(script, QWebEngineScript::MainWorld,
                                   [&](const QVariant&) { done = true; });
        EXPECT_TRUE(test::wait_until([&] { return done; }));
    };
    // The page's channel is connected: a click's message arrives.
    ASSERT_TRUE(test::wait_until([&] {
        run(P("chrome.webview.postMessage({type:'dblclick',id:'x'}); 1"));
        return received > 0;
    }));
    const int before = received;

    // A click's message is on its way when the window closes and frees the
    // record; the engine view's own deletion is not due yet.
    web->page()->runJavaScript(P("chrome.webview.postMessage({type:'dblclick',id:'y'})"),
                               QWebEngineScript::MainWorld);
    vn_web_detach(*dm);
    delete dm;
    // Events only, no event loop of the window's: the message arrives while
    // the engine view's deferred deletion is still waiting.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(received, before);
}

TEST_F(ChatPageOpsTest, ADeadRendererHandsTheViewBackToItsOwner) {
    QWebEngineView* web = web_engine_view(chat_view());
    ASSERT_TRUE(chat_view().ready);
    const int loads = loads_;
    Q_EMIT web->page()->renderProcessTerminated(QWebEnginePage::CrashedTerminationStatus, 9);
    EXPECT_FALSE(chat_view().ready);
    EXPECT_FALSE(view_over_host(chat_view()));
    EXPECT_EQ(loads_, loads + 1);  // the owner renders again (into its own control)
    // Showing the page again brings the view back, once its page has painted.
    show_view_page(chat_view());
    ASSERT_TRUE(test::wait_until([&] { return chat_view().ready; }));
    EXPECT_TRUE(test::wait_until([] { return view_over_host(chat_view()); }));
}

// A load whose document lacks the bridge (the engine ran no injected script
// in it, as a load after a renderer's death did) is not a ready page: the
// owner hears that the view is not ready, the engine view hides, and the page
// is loaded again in a new engine page, whose bridge answers both ways.
TEST_F(ChatPageOpsTest, ALoadWithoutTheBridgeIsNotReadyAndIsLoadedAgainInANewPage) {
    QWebEngineView* web = web_engine_view(chat_view());
    const int generation = chat_view().generation;
    QList<bool> heard;
    chat_view().on_ready = [&heard] { heard.append(chat_view().ready); };
    bool finished = false;
    QObject::connect(web->page(), &QWebEnginePage::loadFinished, web,
                     [&finished](bool) { finished = true; });
    web->page()->scripts().clear();
    show_view_page(chat_view());
    ASSERT_TRUE(test::wait_until([&] { return finished; }));
    ASSERT_TRUE(test::wait_until(
        [&] { return chat_view().ready || chat_view().generation != generation; }));
    EXPECT_NE(chat_view().generation, generation) << "the page without its bridge became ready";
    EXPECT_EQ(heard, QList<bool>{false});

    ASSERT_TRUE(test::wait_until([] { return chat_view().ready; }));
    EXPECT_EQ(heard, (QList<bool>{false, true}));
    EXPECT_TRUE(test::wait_until([] { return view_over_host(chat_view()); }));
    EXPECT_EQ(eval(P("typeof window.__vnDeliver")).toString(), P("function"));
    messages_.clear();
    chat_view().on_message = [this](const QString& m) { messages_.append(m); };
    eval(P("chrome.webview.postMessage({type:'dblclick',id:'back'}); 1"));
    ASSERT_TRUE(test::wait_until([&] { return !messages_.isEmpty(); }));
    EXPECT_EQ(parse(messages_.first()).value(P("id")).toString(), P("back"));
    post(append_op(message(kIdA, P("again"))));
    EXPECT_EQ(eval(P("document.querySelectorAll('#log .msg').length")).toInt(), 1);
}

// A page that keeps loading without its bridge is not loaded over and over:
// past the last quick retry the view stays not ready, with the same engine
// page, until the slow pace's next try or a theme switch tries it again, once.
TEST_F(ChatPageOpsTest, APageThatNeverGetsItsBridgeIsTriedAgainOnlyAtASlowPace) {
    const QPointer<QWebEngineView> web = web_engine_view(chat_view());
    const int generation = chat_view().generation;
    int loads = 0;
    QObject::connect(web->page(), &QWebEnginePage::loadFinished, web, [&loads](bool) { ++loads; });
    web->page()->scripts().clear();
    show_view_page(chat_view());
    chat_view().bridge_misses = kMaxBridgeMisses;  // the quick retries are used up
    ASSERT_TRUE(test::wait_until([&] { return loads > 0; }));
    ASSERT_TRUE(test::wait_until([&] { return chat_view().bridge_misses > kMaxBridgeMisses; }));
    EXPECT_FALSE(view_over_host(chat_view()));
    settle(2500);
    EXPECT_FALSE(chat_view().ready);
    EXPECT_EQ(chat_view().generation, generation);
    EXPECT_EQ(loads, 1);
    // The theme switch's try: one new engine page, whose bridge answers.
    show_page_again_if_given_up(chat_view());
    show_page_again_if_given_up(chat_view());
    EXPECT_EQ(chat_view().generation, generation + 2);  // one detach, one attach
    ASSERT_TRUE(test::wait_until([] { return chat_view().ready; }));
    EXPECT_EQ(chat_view().generation, generation + 2);
}

}  // namespace
}  // namespace vn
