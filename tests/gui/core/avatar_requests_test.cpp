// Avatar requests against a scripted stand-in node: unknown handles are asked
// for in one "avatars" line per flush until the node has answered, results
// fill the cache unless their URL has changed meanwhile.
#include <gtest/gtest.h>

#include <memory>

#include "gui/shell/frame_state.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/node_child.h"
#include "gui/shell/node_commands.h"
#include "gui/views/avatars.h"
#include "gui/views/view_services.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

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
        clear_avatar_state();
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
    EXPECT_EQ(received_through_marker(), QStringList{QStringLiteral("marker")});
}

}  // namespace
}  // namespace vn
