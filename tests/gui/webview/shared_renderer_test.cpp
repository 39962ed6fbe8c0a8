// Pages opened and closed beside the chat page, as direct-message and thread
// windows are, in the one renderer process the program runs the pages of its
// page origin in: each new page has one working chrome.webview (what it posts
// reaches the host, what the host posts reaches it), no page logs a script
// error, and the scripts injected into a document change nothing when they
// run in it again.
#include <QByteArray>
#include <QJsonObject>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <QtGlobal>

#include <memory>

#include "gui/webview/web_engine_setup_widget.h"
#include "tests/gui/webview/chat_page_fixture.h"

namespace vn {
namespace {

QString S(const char* s) {
    return QString::fromUtf8(s);
}

// The program gives the engine its switches after the application object
// exists and before the first view; this test program does the same before
// any test starts the engine, so every page test runs its pages as the
// program does (one renderer process for the page origin among them).
class ProgramEngineSwitches : public ::testing::Environment {
  public:
    void SetUp() override { configure_web_engine(); }
};

[[maybe_unused]] ::testing::Environment* const kProgramEngineSwitches =
    ::testing::AddGlobalTestEnvironment(new ProgramEngineSwitches);

// The error lines the pages write to their console (uncaught exceptions are
// among them); the engine hands each console line to Qt's "js" category.
struct PageConsole {
    QStringList errors;
    QtMessageHandler previous = nullptr;
};

PageConsole& page_console() {
    static PageConsole console;
    return console;
}

void collect_page_errors(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type == QtCriticalMsg && context.category != nullptr &&
        QByteArray(context.category) == "js") {
        page_console().errors.append(text);
    }
    if (page_console().previous != nullptr)
        page_console().previous(type, context, text);
}

class SharedRendererPagesTest : public test::ChatPageTest {
  protected:
    void SetUp() override {
        page_console().errors.clear();
        page_console().previous = qInstallMessageHandler(collect_page_errors);
        test::ChatPageTest::SetUp();
    }

    void TearDown() override {
        test::ChatPageTest::TearDown();
        qInstallMessageHandler(page_console().previous);
        page_console().previous = nullptr;
    }

    // Runs script in a view's page and waits for its value.
    static QVariant eval_in(const VnHtmlView& view, const QString& script) {
        QVariant result;
        bool done = false;
        run_page_script(view, script, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        EXPECT_TRUE(test::wait_until([&] { return done; }));
        return result;
    }
};

QJsonObject who_message(const QString& id) {
    return QJsonObject{{S("type"), S("who")}, {S("id"), id}};
}

TEST_F(SharedRendererPagesTest, EachWindowOpenedAfterOthersClosedHasOneWorkingWebview) {
    const qint64 renderer = web_engine_view(chat_view())->page()->renderProcessPid();
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        QWidget host;
        host.resize(400, 300);
        host.show();
        QStringList received;
        int ready = 0;
        auto view = std::make_unique<VnHtmlView>();
        view->on_message = [&received](const QString& json) { received.append(json); };
        view->on_ready = [&ready] { ++ready; };
        view->page = S("dm.html");
        view->html = chat_view().html;
        vn_web_attach(*view, &host, test::webview_test_folder());
        ASSERT_TRUE(test::wait_until([&] { return ready > 0; }));
        ASSERT_EQ(web_engine_view(*view)->page()->renderProcessPid(), renderer)
            << "the window's page runs in a renderer of its own, not beside the chat page";

        const QString id = S("window-") + QString::number(round);
        eval_in(*view, S("chrome.webview.postMessage({type:'who',id:'") + id + S("'}); 1"));
        ASSERT_TRUE(test::wait_until([&] { return !received.isEmpty(); }))
            << page_console().errors.join(S("\n")).toStdString();
        settle();
        ASSERT_EQ(received.size(), 1);
        EXPECT_EQ(QJsonDocument::fromJson(received.first().toUtf8()).object(), who_message(id));

        view->post_json(S("{\"op\":\"append\",\"html\":\"<div class='msg' data-id='") + id +
                        S("'>hi</div>\"}"));
        EXPECT_EQ(eval_in(*view, S("document.querySelectorAll('#log .msg').length")).toInt(), 1);

        // The window closes: its engine view goes at its deferred deletion,
        // before the next window opens.
        vn_web_detach(*view);
        view.reset();
        settle(300);
    }
    // The chat page that stayed open still posts to the host.
    messages_.clear();
    eval(S("chrome.webview.postMessage({type:'who',id:'chat'}); 1"));
    ASSERT_TRUE(test::wait_until([&] { return !messages_.isEmpty(); }));
    EXPECT_EQ(QJsonDocument::fromJson(messages_.first().toUtf8()).object(), who_message(S("chat")));
    EXPECT_TRUE(page_console().errors.isEmpty())
        << page_console().errors.join(S("\n")).toStdString();
}

// Whatever runs the injected scripts a second time in one document (the
// engine, or a later change of how they are registered), the page keeps its
// one interface and its one channel.
TEST_F(SharedRendererPagesTest, InjectedScriptsRunAgainInADocumentChangeNothing) {
    QWebEnginePage* page = web_engine_view(chat_view())->page();
    const QList<QWebEngineScript> injected =
        page->profile()->scripts()->toList() + page->scripts().toList();
    ASSERT_FALSE(injected.isEmpty());
    for (const QWebEngineScript& script : injected) {
        ASSERT_EQ(script.worldId(), QWebEngineScript::MainWorld) << script.name().toStdString();
        eval(script.sourceCode() + S("\n;1"));
    }
    settle();

    eval(S("chrome.webview.postMessage({type:'who',id:'again'}); 1"));
    ASSERT_TRUE(test::wait_until([&] { return !messages_.isEmpty(); }));
    settle();
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(messages_.first().toUtf8()).object(),
              who_message(S("again")));
    post(S("{\"op\":\"append\",\"html\":\"<div class='msg' data-id='x'>hi</div>\"}"));
    EXPECT_EQ(eval(S("document.querySelectorAll('#log .msg').length")).toInt(), 1);
    EXPECT_TRUE(page_console().errors.isEmpty())
        << page_console().errors.join(S("\n")).toStdString();
}

}  // namespace
}  // namespace vn
