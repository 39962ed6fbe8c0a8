// Avatar requests against a scripted stand-in node: unknown handles are asked
// for in one "avatars" line per flush until the node has answered, results
// fill the cache unless their URL has changed meanwhile.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFileInfo>

#include <chrono>
#include <memory>

#include "gui/dialogs/conversation_hooks.h"
#include "gui/dialogs/list_row_painter.h"
#include "gui/dialogs/list_window_hooks.h"
#include "gui/shell/frame_state.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/main_procedure.h"
#include "gui/shell/node_child.h"
#include "gui/shell/node_commands.h"
#include "gui/views/avatars.h"
#include "gui/views/html_view.h"
#include "gui/views/view_services.h"
#include "gui/views/worker_threads.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

using test::tagged;

class AvatarRequestsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::reset_gui_core();
        clear_avatar_state();
        recorder_ = std::make_unique<test::PostRecorder>();
        ASSERT_TRUE(start_node_in(fake_.folder(), recorder_.get(), nullptr));
    }
    void TearDown() override {
        stop_node();
        // The downloads a test started end with it.
        vn::testing::reset_avatars_for_tests();
        conversation_hooks().repaint_profile_window = nullptr;
        set_avatar_picture_source(nullptr);
    }
    QStringList received_through_marker() {
        send_node_command(QStringLiteral("marker"));
        EXPECT_TRUE(
            test::wait_until([&] { return fake_.received().contains(QStringLiteral("marker")); }));
        return fake_.received();
    }
    test::FakeNodeFolder fake_{""};
    std::unique_ptr<test::PostRecorder> recorder_;
};

TEST_F(AvatarRequestsTest, UnknownHandlesAreAskedUntilAnswered) {
    request_avatar(QStringLiteral("@Bob"));
    request_avatar(QStringLiteral("bob"));  // asked again: the pending list was flushed
    gui_channel_state().answered_avatars.insert(QStringLiteral("bob"));
    request_avatar(QStringLiteral("bob"));  // answered without a URL: nothing more
    gui_channel_state().avatar_urls.insert(QStringLiteral("carol"),
                                           QStringLiteral("http://c.example/a.png"));
    request_avatar(QStringLiteral("carol"));  // not https: never fetched, never asked
    EXPECT_EQ(avatar_queue_length(), 0);
    EXPECT_EQ(received_through_marker(),
              (QStringList{QStringLiteral("avatars bob"), QStringLiteral("avatars bob"),
                           QStringLiteral("marker")}));
}

TEST_F(AvatarRequestsTest, WhileAQuestionIsOpenTheLookupWaitsBehindTheAnswer) {
    // The node reads its next line as the answer: the lookup must not be it.
    set_command_hold(true);
    request_avatar(QStringLiteral("bob"));
    EXPECT_EQ(held_commands(), QStringList{QStringLiteral("avatars bob")});
    send_node_command(QStringLiteral("yes"));
    EXPECT_EQ(received_through_marker(),
              (QStringList{QStringLiteral("yes"), QStringLiteral("avatars bob"),
                           QStringLiteral("marker")}));
}

TEST_F(AvatarRequestsTest, ResultsFillTheCacheUnlessTheUrlChanged) {
    GuiChannelState& g = gui_channel_state();
    g.avatar_urls.insert(QStringLiteral("dave"), QStringLiteral("https://d.example/new.png"));
    QImage picture(8, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    const std::int32_t generation = frame_state().worker_generation.load();
    on_avatar_result(
        {QStringLiteral("dave"), QStringLiteral("https://d.example/old.png"), generation, picture});
    EXPECT_TRUE(cached_avatar(QStringLiteral("dave")).isNull());  // stale: the URL changed
    on_avatar_result({QStringLiteral("dave"), QStringLiteral("https://d.example/new.png"),
                      generation + 1, picture});
    EXPECT_TRUE(cached_avatar(QStringLiteral("dave")).isNull());  // another window's worker
    on_avatar_result(
        {QStringLiteral("dave"), QStringLiteral("https://d.example/new.png"), generation, picture});
    EXPECT_EQ(cached_avatar(QStringLiteral("@Dave")).size(), QSize(8, 4));
    request_avatar(QStringLiteral("dave"));  // cached: nothing asked, nothing fetched
    EXPECT_EQ(avatar_queue_length(), 0);
    forget_avatar(QStringLiteral("dave"));
    EXPECT_TRUE(cached_avatar(QStringLiteral("dave")).isNull());
    // The own address was cleared while its download ran: not kept either.
    g.own_handle = QStringLiteral("alice");
    on_avatar_result({QString(), QStringLiteral("https://a.example/old.png"), generation, picture});
    EXPECT_TRUE(cached_avatar(QString()).isNull());
    EXPECT_EQ(received_through_marker(), QStringList{QStringLiteral("marker")});
}

int posts_of(const std::vector<AppPost>& posts, AppMessage code) {
    int n = 0;
    for (const AppPost& p : posts)
        n += p.code == code ? 1 : 0;
    return n;
}

TEST_F(AvatarRequestsTest, AFailedDownloadIsNotRepeatedUntilTheAddressChanges) {
    recorder_->forward = [](AppPost& post) { main_wnd_proc(post); };
    // Loopback is no public address: each download fails at once.
    relay_node_line(tagged("[VN-AVATAR]", {"bob", "https://127.0.0.1:9/a.png"}));
    ASSERT_TRUE(test::wait_until(
        [&] { return posts_of(recorder_->posts, AppMessage::AvatarWorkerDone) == 1; }));
    // What every repaint of a list showing bob asks.
    for (int i = 0; i < 3; ++i)
        request_avatar(QStringLiteral("@bob"));
    EXPECT_EQ(avatar_worker_count(), 0);
    EXPECT_EQ(avatar_queue_length(), 0);
    relay_node_line(tagged("[VN-AVATAR]", {"bob", "https://127.0.0.1:9/b.png"}));
    ASSERT_TRUE(test::wait_until(
        [&] { return posts_of(recorder_->posts, AppMessage::AvatarWorkerDone) == 2; }));
    EXPECT_EQ(posts_of(recorder_->posts, AppMessage::AvatarResult), 2);
}

// The own picture's download, while no own handle is known, does not hold up
// the download of a sender whatever his handle: each is fetched.
TEST_F(AvatarRequestsTest, TheOwnDownloadAndEverySendersAreFetchedApart) {
    GuiChannelState& g = gui_channel_state();
    g.own_avatar_url = QStringLiteral("https://127.0.0.1:9/me.png");
    g.avatar_urls.insert(QStringLiteral("*self"), QStringLiteral("https://127.0.0.1:9/s.png"));
    request_avatar(QString());
    request_avatar(QStringLiteral("*self"));
    // Loopback is no public address: each download fails at once.
    ASSERT_TRUE(test::wait_until(
        [&] { return posts_of(recorder_->posts, AppMessage::AvatarWorkerDone) == 2; }));
    EXPECT_EQ(posts_of(recorder_->posts, AppMessage::AvatarResult), 2);
}

TEST_F(AvatarRequestsTest, ChatMessagesAskForAddressesButDownloadNothing) {
    chat_view().ready = true;
    chat_view().post_json = [](const QString&) {};
    GuiChannelState& g = gui_channel_state();
    g.current_channel = QStringLiteral("lobby");
    g.avatar_urls.insert(QStringLiteral("bob"), QStringLiteral("https://127.0.0.1:9/b.png"));
    int n = 0;
    for (const char* who : {"bob", "carol", "bob", "carol"}) {
        relay_node_line(tagged("[VN-MSG]", {QStringLiteral("m%1").arg(++n), "0", "Name", "", "say",
                                            who, "", "lobby", "hello"}));
    }
    (void)join_worker_threads(std::chrono::seconds(30));
    QCoreApplication::processEvents();
    EXPECT_EQ(posts_of(recorder_->posts, AppMessage::AvatarResult), 0);
    // Carol is asked for per message until the node answers; bob's known
    // address is left to the page.
    EXPECT_EQ(received_through_marker(),
              (QStringList{QStringLiteral("avatars carol"), QStringLiteral("avatars carol"),
                           QStringLiteral("marker")}));
}

// The drawn list rows and the profile card read the cache (the own picture
// under an empty key and the own handle), and an accepted picture repaints
// the windows that draw it.
TEST_F(AvatarRequestsTest, TheDrawnWindowsShowCachedPicturesAndRepaintOnArrival) {
    install_avatar_picture_source();
    int profile_repaints = 0;
    int list_repaints = 0;
    conversation_hooks().repaint_profile_window = [&] { ++profile_repaints; };
    list_window_hooks().repaint_lists = [&] { ++list_repaints; };
    GuiChannelState& g = gui_channel_state();
    g.own_handle = QStringLiteral("alice");
    g.own_avatar_url = QStringLiteral("https://a.example/me.png");
    g.avatar_urls.insert(QStringLiteral("erin"), QStringLiteral("https://e.example/e.png"));
    const std::int32_t generation = frame_state().worker_generation.load();
    QImage erin(6, 6, QImage::Format_ARGB32);
    erin.fill(Qt::blue);
    QImage own(5, 3, QImage::Format_ARGB32);
    own.fill(Qt::green);

    EXPECT_EQ(avatar_picture_for(QStringLiteral("@erin")), nullptr);
    on_avatar_result({QStringLiteral("erin"), QStringLiteral("https://e.example/e.png"), generation,
                      QImage()});  // undecodable: nothing to show, no repaint
    EXPECT_EQ(list_repaints, 0);
    on_avatar_result(
        {QStringLiteral("erin"), QStringLiteral("https://e.example/e.png"), generation, erin});
    EXPECT_EQ(profile_repaints, 1);
    EXPECT_EQ(list_repaints, 1);
    const QImage* shown = avatar_picture_for(QStringLiteral("@Erin"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->pixel(0, 0), erin.pixel(0, 0));
    EXPECT_EQ(avatar_picture_for(QStringLiteral("alice")), nullptr);

    on_avatar_result({QString(), QStringLiteral("https://a.example/me.png"), generation, own});
    EXPECT_EQ(list_repaints, 2);
    for (const QString& key : {QString(), QStringLiteral("@Alice")}) {
        shown = avatar_picture_for(key);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->size(), QSize(5, 3));
    }
    clear_avatar_state();
    EXPECT_EQ(avatar_picture_for(QStringLiteral("erin")), nullptr);
}

// The real node reads the lookups: a handle holding a blank or a control
// character is asked for once, however often it is drawn again, whatever the
// line to the node, the node's reading of it and the way back make of it.
TEST(AvatarLookupsThroughTheNode, AHandleWithControlCharactersIsAskedForOnce) {
    test::reset_gui_core();
    clear_avatar_state();
    test::IsolatedNodeEnvironment environment;
    test::PostRecorder recorder;
    recorder.forward = [](AppPost& post) { main_wnd_proc(post); };
    ASSERT_TRUE(
        start_node_in(QFileInfo(QStringLiteral(VN_VNS_BIN)).absolutePath().toStdString() + "/",
                      &recorder, nullptr));
    const auto answers = [&recorder] {
        QStringList handles;
        for (const QString& line : recorder.node_lines()) {
            if (line.startsWith(QStringLiteral("[VN-AVATAR]")))
                handles.append(tag_fields(line, QStringLiteral("[VN-AVATAR]")).value(0));
        }
        return handles;
    };
    // A lookup of its own the node answers last: every earlier one is in.
    int markers = 0;
    const auto settle = [&] {
        const QString marker = QStringLiteral("marker%1").arg(++markers);
        request_avatar(marker);
        // The node's start-up comes first; on a loaded machine it has taken
        // longer than one wait.
        bool in = false;
        for (int wait = 0; wait < 3 && !in; ++wait)
            in = test::wait_until([&] { return answers().contains(marker); });
        EXPECT_TRUE(in) << marker.toStdString();
    };
    const QString cases[] = {
        QStringLiteral("esc\x1b[1mape"),  // an escape sequence, taken out of the answer
        QStringLiteral("tab\tbed"),       // split in two by the node
        QStringLiteral("line\rfeed"),     // a blank on the line to the node
        QStringLiteral("field\x1fsep"),   // a blank in the answer's field
        QStringLiteral("bell\x07ring"),   // comes back as it went
        QStringLiteral("in ner"),         // an inner blank, split by the node
    };
    for (const QString& handle : cases) {
        SCOPED_TRACE(handle.toStdString());
        const qsizetype before = answers().size();
        for (int render = 0; render < 3; ++render) {
            request_avatar(handle);
            settle();
        }
        // One answer for the handle, and one per marker.
        EXPECT_EQ(answers().size() - before, 1 + 3)
            << answers().join(QLatin1Char('|')).toStdString();
    }
    stop_node();
    test::reset_gui_core();
}

}  // namespace
}  // namespace vn
