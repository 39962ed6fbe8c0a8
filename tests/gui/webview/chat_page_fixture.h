// A chat page in the real web engine, offscreen: the built document attached
// to a host widget, the page messages it posts, and a synchronous way to run
// script in it. Tests skip (with the reason printed) where the engine cannot
// start.
#pragma once

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariant>
#include <QWidget>

#include <memory>

#include "gui/shell/gui_hooks.h"
#include "gui/views/html_view.h"
#include "gui/webview/chat_page.h"
#include "gui/webview/page_protocol.h"
#include "gui/webview/web_host_widget.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn::test {

// The one web-view folder of the test process (the engine's profile and the
// content folder are set by the first attach).
inline QString webview_test_folder() {
    static QTemporaryDir dir;
    return dir.path();
}

class ChatPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_gui_core();
        if (!web_engine_can_start())
            GTEST_SKIP() << "the web engine cannot start here (root without --no-sandbox)";
        gui_hooks().open_url = [this](const QString& url) { opened_.append(url); };
        host_ = std::make_unique<QWidget>();
        host_->resize(800, 600);
        host_->show();
        VnHtmlView& view = chat_view();
        view.on_message = [this](const QString& message) { messages_.append(message); };
        view.on_ready = [this] { ++loads_; };
        view.page = QStringLiteral("chat.html");
        view.html = build_chat_page_html();
        vn_web_attach(view, host_.get(), webview_test_folder());
        if (!wait_until([this] { return loads_ > 0; }))
            GTEST_SKIP() << "the web engine did not load the chat page";
        // The page's web channel connects shortly after the load.
        ASSERT_TRUE(wait_until([this] {
            return eval(QStringLiteral("typeof chrome.webview.postMessage")).toString() ==
                   QLatin1String("function");
        }));
    }

    void TearDown() override {
        vn_web_detach(chat_view());
        host_.reset();
        reset_gui_core();
    }

    // Runs script in the page and waits for its value.
    QVariant eval(const QString& script) {
        QVariant result;
        bool done = false;
        run_page_script(chat_view(), script, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        wait_until([&] { return done; });
        return result;
    }

    // Posts an operation and waits until the page has applied it (operations
    // and scripts run in order).
    void post(const QString& op) {
        chat_view().post_json(op);
        eval(QStringLiteral("1"));
    }

    // The page messages received after a click, once one more arrives or a
    // short while has passed.
    void settle(int ms = 200) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    }

    std::unique_ptr<QWidget> host_;
    QStringList messages_;
    QStringList opened_;
    int loads_ = 0;
};

}  // namespace vn::test
