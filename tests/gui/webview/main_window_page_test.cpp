// The main window with its chat page: a message the node reports from
// another user appears in the page's log with its speaker prefix and body,
// and a click on its reaction pill sends "react <id> <name>" to the node.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QProcessEnvironment>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWheelEvent>

#include <memory>

#include "gui/shell/chat_log_widget.h"
#include "gui/shell/frame_state.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/main_layout.h"
#include "gui/shell/main_window.h"
#include "gui/shell/ui_settings.h"
#include "gui/views/html_view.h"
#include "gui/views/view_services.h"
#include "gui/webview/web_host_widget.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

using test::tagged;

const QString kMessageId = QString(64, QLatin1Char('c'));

QString W(const char* s) {
    return QString::fromUtf8(s);
}

// The stand-in node: the user's profile, a message from bob in the lobby and
// a reaction to it, then the balance.
std::string page_transcript() {
    const QString lines =
        tagged("[VN-PROFILE]", {W(""), W("lobby"), W("alice"), W(""), W("1")}) + W("\n") +
        W("Current channel: lobby\n") +
        tagged("[VN-MSG]", {kMessageId, W("0"), W("Bob"), W(""), W("say"), W("bob"), W(""),
                            W("lobby"), W("hello <b>from</b> bob https://x.example/a")}) +
        W("\n") +
        tagged("[VN-REACT]",
               {W("r1"), kMessageId, W("fire"), W("carol"), W(""), W("1"), W("lobby")}) +
        W("\n") + tagged("[VN-BALANCE]", {W("250000")}) + W("\n");
    return lines.toStdString();
}

class MainWindowPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::reset_gui_core();
        if (!web_engine_can_start())
            GTEST_SKIP() << "the web engine cannot start here (root without --no-sandbox)";
        frame_state().node_folder = fake_.folder();
        window_ = std::make_unique<MainWindow>();
        window_->resize(1000, 700);
        window_->show();
        ASSERT_TRUE(test::wait_until([] { return gui_channel_state().balance == 250000; }));
        if (!test::wait_until([] { return chat_view().ready; }))
            GTEST_SKIP() << "the web engine did not load the chat page";
    }
    void TearDown() override {
        if (window_)
            window_->close();
        window_.reset();
        test::reset_gui_core();
    }

    QString eval(const QString& script, const VnHtmlView& view = chat_view()) {
        QString result;
        bool done = false;
        run_page_script(view, script, [&](const QVariant& v) {
            result = v.toString();
            done = true;
        });
        test::wait_until([&] { return done; });
        return result;
    }

    test::IsolatedNodeEnvironment environment_;
    test::FakeNodeFolder fake_{page_transcript()};
    std::unique_ptr<MainWindow> window_;
};

TEST_F(MainWindowPageTest, AnotherUsersMessageShowsInThePageAndItsPillReacts) {
    const QString entry = W("document.querySelector('.msg[data-id=\"") + kMessageId + W("\"]')");
    ASSERT_TRUE(test::wait_until([&] { return eval(entry + W(" ? 'yes' : 'no'")) == W("yes"); }));
    EXPECT_EQ(eval(entry + W(".querySelector('.prefix').textContent")), W("@bob says:"));
    EXPECT_EQ(eval(entry + W(".querySelector('.body').textContent")),
              W(" hello <b>from</b> bob https://x.example/a"));
    EXPECT_EQ(eval(entry + W(".querySelector('.body a').getAttribute('href')")),
              W("https://x.example/a"));
    EXPECT_EQ(eval(entry + W(".querySelector('.pill').getAttribute('data-emoji')")), W("fire"));

    eval(entry + W(".querySelector('.pill').click(); 'clicked'"));
    EXPECT_TRUE(test::wait_until([&] {
        return fake_.received().contains(W("react ") + kMessageId + W(" fire"));
    })) << fake_.received().join(W("\n")).toStdString();
}

TEST_F(MainWindowPageTest, TheBrightnessToggleRecoloursTheOpenPage) {
    const QString entry = W("document.querySelector('.msg[data-id=\"") + kMessageId + W("\"]')");
    ASSERT_TRUE(test::wait_until([&] { return eval(entry + W(" ? 'yes' : 'no'")) == W("yes"); }));
    ASSERT_TRUE(ui_settings().dark);
    on_main_command(kDarkModeButtonId);
    EXPECT_FALSE(ui_settings().dark);
    // Background and text at once, prefixes through the re-render; the pill
    // borders keep the colours the page was built with.
    const QString colours = W("getComputedStyle(document.body).backgroundColor + ' ' + "
                              "getComputedStyle(document.body).color + ' ' + ") +
                            entry +
                            W(".querySelector('.prefix').style.color + ' ' + "
                              "getComputedStyle(") +
                            entry + W(".querySelector('.pill')).borderTopColor");
    EXPECT_TRUE(test::wait_until([&] {
        return eval(colours) ==
               W("rgb(198, 200, 198) rgb(8, 12, 10) rgb(140, 88, 16) rgb(32, 78, 48)");
    })) << eval(colours).toStdString();
}

TEST_F(MainWindowPageTest, TheSidePageShowsTheStateAndSendsItsButtons) {
    ASSERT_TRUE(test::wait_until([] { return side_view().ready; }));
    const auto side = [&](const char* script) { return eval(W(script), side_view()); };
    EXPECT_TRUE(test::wait_until(
        [&] { return side("document.getElementById('bal').textContent") == W("0.00250000 BSV"); }));
    EXPECT_EQ(side("document.getElementById('ch').textContent"), W("lobby"));
    EXPECT_EQ(side("document.body.className"), W("t0 dark"));
    EXPECT_EQ(side("document.querySelector('[data-key=contacts] span').textContent"),
              W("CONTACTS"));
    EXPECT_EQ(side("document.getElementById('ver').textContent"), W("Version 3.003"));
    // The native side bar controls give way to the page.
    EXPECT_FALSE(window_->control(kChannelNameId)->isVisible());
    // A click on the dark-mode tool turns the theme light, and the page follows.
    side("document.querySelector('[data-id=\"209\"]').click(); 'clicked'");
    EXPECT_TRUE(test::wait_until([] { return !ui_settings().dark; }));
    EXPECT_TRUE(test::wait_until([&] { return side("document.body.className") == W("t0 light"); }));
}

// Before its page is ready the side bar shows native controls; a click there
// must land on the same button as on the page after it, with the balance
// the page shows from the start and one too wide for its column.
TEST_F(MainWindowPageTest, TheNativeSideBarStandsWhereThePageDrawsItsButtons) {
    ASSERT_TRUE(test::wait_until([] { return side_view().ready; }));
    const struct {
        qint64 satoshis;
        const char* shown;
    } balances[] = {{250000, "0.00250000 BSV"}, {123456789012345, "1234567.89012345 BSV"}};
    const int ids[] = {kDarkModeButtonId,       kSettingsButtonId, kSpendingButtonId,
                       kProfileButtonId,        kChannelsButtonId, kContactsButtonId,
                       kDirectMessagesButtonId, kThreadsButtonId,  kAdminMenuButtonId,
                       kReadMeButtonId,         kExitButtonId,     kVersionLabelId};
    for (const auto& balance : balances) {
        gui_channel_state().balance = balance.satoshis;
        push_side_state();
        ASSERT_TRUE(test::wait_until([&] {
            return eval(W("document.getElementById('bal').textContent"), side_view()) ==
                   W(balance.shown);
        }));
        for (int id : ids) {
            const QString on_page =
                eval(W("(() => { const r = document.querySelector('[data-id=\"%1\"]')"
                       ".getBoundingClientRect(); return [r.x, r.y, r.width, r.height]"
                       ".map(Math.round).join(','); })()")
                         .arg(id),
                     side_view());
            const QRect native = window_->control(id)->geometry();
            EXPECT_EQ(on_page, W("%1,%2,%3,%4")
                                   .arg(native.x())
                                   .arg(native.y())
                                   .arg(native.width())
                                   .arg(native.height()))
                << "button " << id << " with " << balance.shown;
        }
    }
}

// Kills the renderer the pages share and waits until the view's page has
// heard of it.
void kill_page_renderer(const VnHtmlView& view) {
    QWebEngineView* web = web_engine_view(view);
    ASSERT_NE(web, nullptr);
    bool crashed = false;
    const QMetaObject::Connection heard = QObject::connect(
        web->page(), &QWebEnginePage::renderProcessTerminated, web,
        [&crashed](QWebEnginePage::RenderProcessTerminationStatus, int) { crashed = true; });
    const qint64 renderer = web->page()->renderProcessPid();
    ASSERT_GT(renderer, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(renderer), SIGKILL), 0);
    ASSERT_TRUE(test::wait_until([&] { return crashed; }));
    QObject::disconnect(heard);
}

TEST_F(MainWindowPageTest, ASideRendererCrashShowsTheNativeSideBarUntilThePageIsBack) {
    ASSERT_TRUE(test::wait_until([] { return side_view().ready; }));
    QWidget* channel = window_->control(kChannelNameId);
    ASSERT_FALSE(channel->isVisible());
    kill_page_renderer(side_view());
    // The side bar is never blank: its own controls show while the page is gone.
    EXPECT_TRUE(channel->isVisible());
    EXPECT_FALSE(side_view().ready);
    // The page is loaded again and takes the side bar back with the state.
    ASSERT_TRUE(test::wait_until([] { return side_view().ready; }));
    EXPECT_FALSE(channel->isVisible());
    EXPECT_TRUE(test::wait_until([] { return view_over_host(side_view()); }));
    EXPECT_TRUE(test::wait_until([&] {
        return eval(W("document.getElementById('ch').textContent"), side_view()) == W("lobby");
    }));
}

// The chat page shares the side page's renderer: after each death it is
// loaded again, takes the chat back from the chat log, and shows the whole
// chat again, the other user's message with its reaction pill.
TEST_F(MainWindowPageTest, TheChatPageComesBackAfterEachRendererDeathWithTheWholeChat) {
    const QString entry = W("document.querySelector('.msg[data-id=\"") + kMessageId + W("\"]')");
    const QString shown = entry + W(" && ") + entry +
                          W(".querySelector('.pill[data-emoji=\"fire\"]') ? 'yes' : 'no'");
    ASSERT_TRUE(test::wait_until([&] { return eval(shown) == W("yes"); }));
    for (int death = 1; death <= 2; ++death) {
        SCOPED_TRACE(death);
        kill_page_renderer(chat_view());
        EXPECT_FALSE(chat_view().ready);
        // Meanwhile the chat log shows the chat.
        EXPECT_TRUE(window_->chat_log()->toPlainText().contains(W("hello")));
        bool back = false;
        for (int wait = 0; wait < 3 && !back; ++wait)
            back = test::wait_until([] { return chat_view().ready; });
        ASSERT_TRUE(back);
        EXPECT_TRUE(test::wait_until([&] { return eval(shown) == W("yes"); }));
        EXPECT_TRUE(test::wait_until([] { return view_over_host(chat_view()); }));
    }
}

// Counts how often an engine view comes over its host, and keeps what it
// showed at that moment.
class OverHostWatch : public QObject {
  public:
    OverHostWatch(QWebEngineView* web, QWidget* host) : web_(web), host_(host) {
        web->installEventFilter(this);
        over_ = over_now();
    }
    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type t = event->type();
        if (t != QEvent::Show && t != QEvent::Move && t != QEvent::Resize)
            return false;
        const bool over = over_now();
        if (over && !over_)
            shown.append(web_->grab().toImage());
        over_ = over;
        return false;
    }
    QList<QImage> shown;

  private:
    bool over_now() const { return web_->isVisible() && web_->geometry() == host_->rect(); }
    QWebEngineView* web_;
    QWidget* host_;
    bool over_ = false;
};

// The share of an image's pixels that are white or nearly so.
double white_share(const QImage& image) {
    qint64 white = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            white += c.red() > 230 && c.green() > 230 && c.blue() > 230 ? 1 : 0;
        }
    }
    const qint64 all = qint64(image.width()) * image.height();
    return all > 0 ? double(white) / double(all) : 1.0;
}

// In the dark theme the side page comes back over the side bar with its own
// dark colours: it is put there once it has painted, not at its hello.
TEST_F(MainWindowPageTest, TheSidePageComesBackOverTheSideBarOnlyOncePainted) {
    ASSERT_TRUE(test::wait_until([] { return side_view().ready; }));
    ASSERT_TRUE(ui_settings().dark);
    QWidget* host = window_->control(kSidePanelId);
    kill_page_renderer(side_view());
    EXPECT_FALSE(view_over_host(side_view()));
    OverHostWatch watch(web_engine_view(side_view()), host);
    bool back = false;
    for (int wait = 0; wait < 3 && !back; ++wait)
        back = test::wait_until([&] { return !watch.shown.isEmpty(); });
    ASSERT_TRUE(back);
    EXPECT_TRUE(side_view().ready);
    const QImage& first = watch.shown.first();
    ASSERT_FALSE(first.isNull());
    QDir().mkpath(QStringLiteral(VN_GUI_ARTIFACT_DIR));
    first.save(QStringLiteral(VN_GUI_ARTIFACT_DIR "/side-page-back.png"));
    EXPECT_LT(white_share(first), 0.05) << "the side page came back white";
}

// Each star's place and brightness as the page last wrote them.
const char kStarSnapshot[] =
    "[].map.call(document.querySelectorAll('.stars i'),function(e){"
    "return e.style.transform+'@'+e.style.opacity;}).join(';')";

TEST_F(MainWindowPageTest, TheSideStarsFallAndTwinkleWhileShownAndStandStillWhileHidden) {
    ASSERT_TRUE(test::wait_until([] { return side_view().ready; }));
    const auto side = [&](const char* script) { return eval(W(script), side_view()); };
    // 90 stars, each placed in the field and lit within the twinkle's range.
    EXPECT_EQ(
        side("(function(){var bad=[].filter.call(document.querySelectorAll('.stars i'),"
             "function(e){var o=Number(e.style.opacity);"
             "return !/^translate\\(-?[0-9.e-]+px, -?[0-9.e-]+px\\)$/.test(e.style.transform)"
             "||!(o>=.12&&o<=.9);});"
             "return document.querySelectorAll('.stars i').length+' stars, '+bad.length+' bad';"
             "})()"),
        W("90 stars, 0 bad"));
    const QString shown = side(kStarSnapshot);
    EXPECT_TRUE(test::wait_until([&] { return side(kStarSnapshot) != shown; }));

    // Each step is a whole frame of the engine, so the field steps at most
    // every 640 ms: watched at every animation frame for two seconds of the
    // page's own clock, it changes at most four times (steps at 0, 640, 1280
    // and 1920 ms), where a step per frame or every 320 ms changes more.
    side(("window.__starSteps=0;window.__watched=false;(function(){var s=function(){return " +
          std::string(kStarSnapshot) +
          ";},last=s(),t0=performance.now();function look(){var now=s();"
          "if(now!==last){last=now;window.__starSteps++;}"
          "if(performance.now()-t0<2000)requestAnimationFrame(look);else window.__watched=true;}"
          "requestAnimationFrame(look);})();'ok'")
             .c_str());
    ASSERT_TRUE(test::wait_until([&] { return side("String(window.__watched)") == W("true"); }));
    const int steps = side("String(window.__starSteps)").toInt();
    EXPECT_GE(steps, 1);
    EXPECT_LE(steps, 4);

    // A hidden page gets no animation frames: the field stands still through
    // several of the page's own timer turns, and moves again once shown.
    QWebEngineView* web = web_engine_view(side_view());
    ASSERT_NE(web, nullptr);
    web->hide();
    ASSERT_TRUE(test::wait_until([&] { return side("document.visibilityState") == W("hidden"); }));
    const QString hidden = side(kStarSnapshot);
    side("window.__turns=0;(function turn(){if(++window.__turns<4)setTimeout(turn,300);})();'ok'");
    ASSERT_TRUE(test::wait_until([&] { return side("String(window.__turns)") == W("4"); }));
    EXPECT_EQ(side(kStarSnapshot).toStdString(), hidden.toStdString());
    web->show();
    EXPECT_TRUE(test::wait_until([&] { return side(kStarSnapshot) != hidden; }));
}

// A Ctrl+wheel step over a widget, away from the user (+1) or towards (-1).
void ctrl_wheel(QWidget* target, int direction) {
    const QPointF at(10, 10);
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * direction),
                      Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

TEST_F(MainWindowPageTest, CtrlWheelOverTheChatStepsTheChatFontEverywhere) {
    QWebEngineView* web = web_engine_view(chat_view());
    ASSERT_NE(web, nullptr);
    QWidget* page = web->focusProxy() != nullptr ? web->focusProxy() : web;
    const int before = ui_settings().font_px;
    ctrl_wheel(page, 1);
    EXPECT_EQ(ui_settings().font_px, before + 1);
    EXPECT_EQ(qobject_cast<QLabel*>(window_->control(kFontSizeId))->text(),
              QString::number(before + 1));
    EXPECT_DOUBLE_EQ(web->zoomFactor(), 1.0);
    // The size is saved: the next start reads it.
    ui_settings().font_px = before;
    load_ui_settings();
    EXPECT_EQ(ui_settings().font_px, before + 1);
    // Over the chat log that stands in for the page, the same step, and the
    // log's own zoom stays.
    const qreal log_points = window_->chat_log()->font().pointSizeF();
    ctrl_wheel(window_->chat_log()->viewport(), -1);
    ctrl_wheel(window_->chat_log()->viewport(), -1);
    EXPECT_EQ(ui_settings().font_px, before - 1);
    EXPECT_EQ(window_->chat_log()->font().pointSizeF(), log_points);
}

TEST(WebEngineRefusal, RootWithoutTheSandboxFlagIsToldTheWayOutOnce) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root is refused the web engine";
    test::IsolatedNodeEnvironment environment;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"));
    env.remove(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess gui;
    gui.setProcessEnvironment(env);
    gui.start(QStringLiteral(VN_VELKONODE_BIN), {});
    ASSERT_TRUE(gui.waitForStarted());
    QByteArray err;
    const bool told = test::wait_until([&] {
        err += gui.readAllStandardError();
        return err.contains("QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox");
    });
    gui.terminate();
    gui.waitForFinished();
    EXPECT_TRUE(told) << err.toStdString();
    EXPECT_EQ(err.count("running as root"), 1);
}

}  // namespace
}  // namespace vn
