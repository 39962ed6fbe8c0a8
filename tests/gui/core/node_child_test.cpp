// The node child against a scripted stand-in for VNS: its lines arrive on the
// UI thread in order, command lines reach it, and every way of stopping it
// ends it, even the death of its parent.
#include <gtest/gtest.h>

#include <memory>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>

#include <cstdio>

#include "gui/shell/chat_lines.h"
#include "gui/shell/frame_state.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/main_procedure.h"
#include "gui/shell/node_child.h"
#include "tests/gui/support/gui_test_support.h"

extern char** environ;

namespace vn {
namespace {

class NodeChildTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::reset_gui_core();
        recorder_ = std::make_unique<test::PostRecorder>();
    }
    void TearDown() override { stop_node(); }
    std::unique_ptr<test::PostRecorder> recorder_;
};

TEST_F(NodeChildTest, EveryLineArrivesInOrderThenTheEndOfOutput) {
    const std::string transcript =
        "\n[VN-LOAD]\x1f"
        "4\n"
        "\x1b[32mLoading profile.\r\n\x1b[0m"
        "caf\xe9 au lait\n"
        "\xe4\xb8\xad\xe6\x96\x87\n"
        "\x1b[38;5;45mWelcome to the Velko!\n\x1b[0m"
        "last line without end";
    test::FakeNodeFolder fake(transcript);
    QString reason;
    ASSERT_TRUE(start_node_in(fake.folder(), recorder_.get(), &reason)) << reason.toStdString();
    close_node_input();  // the stand-in reads end of input and ends
    ASSERT_TRUE(test::wait_until([&] { return recorder_->output_ended(); }));
    const QStringList expected = {
        QString(),
        QStringLiteral("[VN-LOAD]\x1f"
                       "4"),
        QStringLiteral("Loading profile."),
        QStringLiteral("café au lait"),
        QStringLiteral("中文"),
        QStringLiteral("Welcome to the Velko!"),
        QStringLiteral("last line without end"),
    };
    EXPECT_EQ(recorder_->node_lines(), expected);
    EXPECT_EQ(recorder_->posts.back().code, AppMessage::NodeOutputEnded);
    EXPECT_EQ(QFile::encodeName(fake.working_folder()) + "/",
              QByteArray::fromStdString(fake.folder()));
}

TEST_F(NodeChildTest, CommandLinesAreWrittenAsOneLineEach) {
    test::FakeNodeFolder fake("");
    ASSERT_TRUE(start_node_in(fake.folder(), recorder_.get(), nullptr));
    EXPECT_TRUE(write_node_line(QStringLiteral("say two\r\nlines")));
    EXPECT_TRUE(write_node_line(QStringLiteral("say été")));
    EXPECT_TRUE(write_node_line(QString()));
    const QStringList expected = {QStringLiteral("say two  lines"), QStringLiteral("say été"),
                                  QString()};
    EXPECT_TRUE(test::wait_until([&] { return fake.received().size() >= 3; }));
    EXPECT_EQ(fake.received(), expected);
}

TEST_F(NodeChildTest, StopSaysExitAndTheChildEnds) {
    test::FakeNodeFolder fake("");
    ASSERT_TRUE(start_node_in(fake.folder(), recorder_.get(), nullptr));
    const pid_t pid = node_pid();
    EXPECT_EQ(stop_node(), NodeStopOutcome::Exited);
    EXPECT_EQ(fake.received(), QStringList{QStringLiteral("exit")});
    EXPECT_TRUE(test::process_ended(pid));
    EXPECT_FALSE(write_node_line(QStringLiteral("late")));
    EXPECT_EQ(stop_node(), NodeStopOutcome::NotRunning);
}

TEST_F(NodeChildTest, AChildThatIgnoresExitIsKilled) {
    test::FakeNodeFolder fake("", /*ignore_exit=*/true);
    ASSERT_TRUE(start_node_in(fake.folder(), recorder_.get(), nullptr));
    const pid_t pid = node_pid();
    EXPECT_EQ(stop_node(), NodeStopOutcome::Killed);
    EXPECT_EQ(fake.received(), QStringList{QStringLiteral("exit")});
    EXPECT_TRUE(test::process_ended(pid));
}

TEST_F(NodeChildTest, AMissingProgramIsReportedWithItsPath) {
    QTemporaryDir empty;
    QString reason;
    const std::string folder = empty.path().toStdString() + "/";
    EXPECT_FALSE(start_node_in(folder, recorder_.get(), &reason));
    EXPECT_EQ(reason, QStringLiteral("Could not find VNS next to VelkoNode.\nExpected:\n") +
                          QString::fromStdString(folder + "VNS"));
    EXPECT_EQ(node_pid(), 0);
    EXPECT_FALSE(write_node_line(QStringLiteral("x")));
}

TEST_F(NodeChildTest, AProgramThatCannotRunFailsToStart) {
    QTemporaryDir dir;
    QFile file(dir.path() + QStringLiteral("/VNS"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a program");
    file.close();  // no execute permission
    QString reason;
    EXPECT_FALSE(start_node_in(dir.path().toStdString() + "/", recorder_.get(), &reason));
    EXPECT_EQ(reason, QStringLiteral("Failed to start VNS."));
    EXPECT_EQ(node_pid(), 0);
}

TEST_F(NodeChildTest, TheChildDiesWithItsParent) {
    test::FakeNodeFolder fake("", /*ignore_exit=*/true);
    // A helper process (this test program in its helper mode) starts the
    // child and is then killed without any chance to clean up.
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string self = exe_folder() + "vn_gui_core_tests";
    const std::string folder = fake.folder();
    char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>("--start-node-in"),
                    const_cast<char*>(folder.c_str()), nullptr};
    pid_t helper = 0;
    ASSERT_EQ(posix_spawn(&helper, self.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    char buffer[32] = {};
    ssize_t n = read(out[0], buffer, sizeof buffer - 1);
    close(out[0]);
    ASSERT_GT(n, 0);
    const pid_t child = static_cast<pid_t>(std::atoi(buffer));
    ASSERT_GT(child, 0);
    EXPECT_FALSE(test::process_ended(child));
    kill(helper, SIGKILL);
    waitpid(helper, nullptr, 0);
    EXPECT_TRUE(test::wait_until([&] { return test::process_ended(child); }));
    EXPECT_TRUE(fake.received().isEmpty());  // it was killed, never told to exit
}

// The bytes VNS prints for a channel message whose sender chose the display
// name "Mallory" followed by ESC '[' and the root "Z": every field is framed
// by the separator and holds no CR, LF or separator, as the tag table asks.
const std::string kRecordWithEscapeInName =
    "\n[VN-MSG]\x1f"
    "1111111111111111111111111111111111111111111111111111111111111111\x1f"
    "0\x1f"
    "Mallory\x1b[\x1f"
    "Z\x1f"
    "say\x1f"
    "mallory\x1f"
    "alice\x1f"
    "general\x1f"
    "hello\n";

TEST_F(NodeChildTest, AnEscapeInADisplayNameLeavesEveryFieldInPlace) {
    gui_channel_state().current_channel = QStringLiteral("general");
    test::FakeNodeFolder fake(kRecordWithEscapeInName);
    QString reason;
    ASSERT_TRUE(start_node_in(fake.folder(), recorder_.get(), &reason)) << reason.toStdString();
    close_node_input();
    ASSERT_TRUE(test::wait_until([&] { return recorder_->output_ended(); }));

    QString record_line;
    for (const QString& line : recorder_->node_lines()) {
        if (line.startsWith(QStringLiteral("[VN-MSG]")))
            record_line = line;
    }
    ChatLine record;
    ASSERT_TRUE(parse_msg_record(record_line, record)) << record_line.toStdString();
    EXPECT_EQ(record.kind, QStringLiteral("say"));
    EXPECT_EQ(record.handle, QStringLiteral("mallory"));
    EXPECT_EQ(record.to_handle, QStringLiteral("alice"));
    EXPECT_EQ(record.location, QStringLiteral("general"));
    EXPECT_EQ(record.text, QStringLiteral("hello"));

    // What the reader sees: the sender's own handle, not the one the name
    // tried to put in its place.
    for (AppPost& post : recorder_->posts) {
        if (post.code == AppMessage::NodeLine)
            main_wnd_proc(post);
    }
    const QString shown = recorder_->log.text();
    EXPECT_TRUE(shown.contains(QStringLiteral("@mallory says: hello"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("@alice"))) << shown.toStdString();
}

}  // namespace
}  // namespace vn
