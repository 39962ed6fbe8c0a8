// VelkoNode end to end: the main window with the real VNS behind it, a funded
// wallet on the fake network and a second user's VNS in the same channel. A
// user types "hello" into the input box and presses Enter; the line is paid
// on the network, the pending echo is confirmed by the node's own record, and
// the other node shows the message. In the same world the users-present
// window lists the other node, and a friend added in the contacts window comes
// back in VNS's contacts block. A screenshot of the window is kept.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "gui/dialogs/list_tool_window.h"
#include "gui/dialogs/tool_windows.h"
#include "gui/shell/chat_lines.h"
#include "gui/shell/chat_log_widget.h"
#include "gui/shell/frame_state.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/main_layout.h"
#include "gui/shell/main_window.h"
#include "gui/shell/message_input_box.h"
#include "gui/shell/node_child.h"
#include "gui/shell/pending_send.h"
#include "gui/shell/ui_flows.h"
#include "gui/shell/ui_settings.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

// Sets environment variables for the lifetime of the object.
class EnvironmentOverride {
  public:
    void set(const char* name, const QByteArray& value) {
        saved_.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        qputenv(name, value);
    }
    ~EnvironmentOverride() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->was_set)
                qputenv(it->name, it->value);
            else
                qunsetenv(it->name);
        }
    }

  private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool was_set;
    };
    std::vector<Saved> saved_;
};

// The world of the test (tests/gui/fakes/chat_world_host.mjs) as a child: it
// answers one JSON line per request line.
class ChatWorld {
  public:
    ChatWorld() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VNS_BIN"), QStringLiteral(VN_VNS_BIN));
        host_.setProcessEnvironment(env);
        host_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        host_.start(QStringLiteral("node"),
                    {QStringLiteral(VN_GUI_FAKES_DIR "/chat_world_host.mjs")});
    }
    ~ChatWorld() {
        host_.closeWriteChannel();
        if (!host_.waitForFinished(15000))
            host_.kill();
        host_.waitForFinished(3000);
    }

    // The next answer line; null when none came in time. The GUI's events
    // go on being handled while it waits.
    nlohmann::json next(int timeout_ms) {
        const QDeadlineTimer deadline(timeout_ms);
        while (!host_.canReadLine()) {
            if (deadline.hasExpired() || host_.state() == QProcess::NotRunning)
                return nullptr;
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            host_.waitForReadyRead(20);
        }
        return nlohmann::json::parse(host_.readLine().toStdString(), nullptr, false);
    }

    nlohmann::json ask(const std::string& request, int timeout_ms = 90000) {
        host_.write(QByteArray::fromStdString(request + "\n"));
        return next(timeout_ms);
    }

  private:
    QProcess host_;
};

// Runs the event loop until done() holds or the time is up.
bool wait_long(const std::function<bool()>& done, int timeout_ms) {
    const QDeadlineTimer deadline(timeout_ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// The rows of a list window's list box, empty while it is closed.
QStringList list_rows(ListWindowKind kind, int id) {
    QStringList out;
    QWidget* window = open_list_window(kind);
    auto* box = window != nullptr ? window->findChild<QListWidget*>(QString::number(id)) : nullptr;
    for (int i = 0; box != nullptr && i < box->count(); ++i)
        out.append(box->item(i)->text());
    return out;
}

void press(QWidget* target, int k, const QString& text) {
    QKeyEvent down(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(target, &up);
}

TEST(ChatEndToEndTest, TypedHelloIsPaidConfirmedAndShownByTheOtherNode) {
    test::reset_gui_core();
    ChatWorld world;
    const nlohmann::json ready = world.next(120000);
    ASSERT_TRUE(ready.is_object() && ready.contains("root")) << ready.dump();
    const QString root = QString::fromStdString(ready["root"].get<std::string>());
    const QString channel = QString::fromStdString(ready["channel"].get<std::string>());
    const std::string channel_address = ready["channel_address"].get<std::string>();

    // The GUI's VNS runs in the prepared program root, against the fake.
    EnvironmentOverride env;
    for (const char* sub : {"localappdata", "config", "xdg-data"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
    env.set("LOCALAPPDATA", QFile::encodeName(root + QStringLiteral("/localappdata")));
    env.set("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/config")));
    env.set("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/xdg-data")));
    env.set("VN_SETTINGS_FILE",
            QByteArray::fromStdString(ready["settings_file"].get<std::string>()));
    env.set("ASAN_OPTIONS", "detect_leaks=0");

    // The user chose Auto Pay earlier: the GUI turns it on once the wallet is in.
    ui_settings().autopay = true;
    ui_settings().autopay_known = true;
    frame_state().node_folder =
        QFileInfo(QStringLiteral(VN_VNS_BIN)).absolutePath().toStdString() + "/";
    auto window = std::make_unique<MainWindow>();
    window->resize(1000, 700);
    window->show();
    window->activateWindow();
    ASSERT_GT(node_pid(), 0);

    // The wallet comes in (and with it Auto Pay), then the user joins the
    // channel the way the channel list asks the node to.
    GuiChannelState& state = gui_channel_state();
    ASSERT_TRUE(wait_long([&] { return state.wallet_connected && state.balance > 0; }, 60000))
        << window->chat_log()->toPlainText().toStdString();
    request_join_channel(channel);
    ASSERT_TRUE(wait_long([&] { return state.current_channel == channel; }, 60000))
        << window->chat_log()->toPlainText().toStdString();

    MessageInputBox* input = window->message_input();
    input->setFocus();
    for (QChar c : QStringLiteral("hello"))
        press(input, Qt::Key_A, QString(c));
    press(input, Qt::Key_Return, QString());

    // At once: the pending echo, before anything is paid.
    EXPECT_TRUE(input->text().isEmpty());
    EXPECT_EQ(pending_send().kind, 1);
    EXPECT_TRUE(window->chat_log()->toPlainText().contains(QStringLiteral("You say: hello")));

    // The node's record confirms it: the echo now carries the transaction id.
    ASSERT_TRUE(wait_long([] { return pending_send().kind == 0; }, 60000))
        << window->chat_log()->toPlainText().toStdString();
    const ChatLine* mine = nullptr;
    for (const ChatLine& line : chat_lines()) {
        if (line.text == QStringLiteral("hello"))
            mine = &line;
    }
    ASSERT_NE(mine, nullptr);
    const std::string txid = mine->id.toStdString();
    ASSERT_EQ(txid.size(), 64u) << txid;
    EXPECT_EQ(window->chat_log()->toPlainText().count(QStringLiteral("You say: hello")), 1);

    // Paid on the network: the transaction pays the channel's address.
    const nlohmann::json tx = world.ask("tx " + txid);
    ASSERT_TRUE(tx.is_object() && tx.value("ok", false)) << tx.dump();
    bool pays_channel = false;
    for (const auto& out : tx["tx"]["outputs"])
        pays_channel = pays_channel || out.value("address", "") == channel_address;
    EXPECT_TRUE(pays_channel) << tx.dump();

    // The other user's node shows it, from this user, in the channel.
    const nlohmann::json seen = world.ask("msg hello");
    ASSERT_TRUE(seen.is_object() && seen.value("ok", false)) << seen.dump();
    const auto& fields = seen["fields"];
    EXPECT_EQ(fields[0].get<std::string>(), txid);
    EXPECT_EQ(fields[5].get<std::string>(), ready["handle"].get<std::string>());
    EXPECT_EQ(fields[7].get<std::string>(), channel.toStdString());

    // Users present: the other user joined the channel with lookup on, so the
    // window lists that node once VNS has answered.
    open_command_window(kUsersPresentCommandId);
    ASSERT_TRUE(
        wait_long([] { return list_rows(ListWindowKind::Present, 322).contains("@bob"); }, 60000))
        << list_rows(ListWindowKind::Present, 322).join(',').toStdString();
    EXPECT_TRUE(list_rows(ListWindowKind::Present, 322).contains("@alice"));

    // Contacts: bob added as a friend through the window's prompt; the list
    // shows him once VNS's contacts block names him.
    list_window_hooks().prompt = [](const PromptParams&, QString* out) {
        *out = QStringLiteral("@bob");
        return true;
    };
    open_command_window(kContactsButtonId);
    QWidget* contacts = open_list_window(ListWindowKind::Contacts);
    ASSERT_NE(contacts, nullptr);
    contacts->findChild<QPushButton*>(QStringLiteral("432"))->click();
    ASSERT_TRUE(
        wait_long([] { return list_rows(ListWindowKind::Contacts, 430).contains("@bob"); }, 30000))
        << window->chat_log()->toPlainText().toStdString();
    ASSERT_EQ(state.friends.size(), 1);
    EXPECT_EQ(state.friends.first().handle, QStringLiteral("bob"));

    const QString artifacts = QStringLiteral(VN_GUI_ARTIFACT_DIR);
    QDir().mkpath(artifacts);
    EXPECT_TRUE(window->grab().save(artifacts + QStringLiteral("/velkonode_chat_end_to_end.png")));

    window->close();
    window.reset();
    test::reset_gui_core();
}

}  // namespace
}  // namespace vn
