// Command lines to the node and the hold while a question is open, against a
// scripted stand-in for VNS that records what it reads.
#include <gtest/gtest.h>

#include <memory>

#include "gui/shell/gui_hooks.h"
#include "gui/shell/main_procedure.h"
#include "gui/shell/node_child.h"
#include "gui/shell/node_commands.h"
#include "gui/shell/pending_send.h"
#include "gui/shell/question_queue.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

// Sent last as a fence: once it has been read, the lines sent before it have been read too. It is
// no answer word, and a test must not send it for another purpose, or the wait would end early.
const QString kMarker = QStringLiteral("marker");

class NodeCommandsTest : public ::testing::Test {
  protected:
    // The reset comes first so that a hold, a queued question or a pending send left by an earlier
    // test cannot leak in. The recorder has to exist before start_node_in() is given its raw
    // pointer.
    void SetUp() override {
        test::reset_gui_core();
        recorder_ = std::make_unique<test::PostRecorder>();
        ASSERT_TRUE(start_node_in(fake_.folder(), recorder_.get(), nullptr));
    }
    // Runs while recorder_ and fake_ still exist, since members are destroyed after TearDown. The
    // node still has the raw pointer to the recorder until then.
    void TearDown() override { stop_node(); }

    // What the node has read once a last marker line arrived after the rest.
    QStringList received_through_marker() {
        // Call this with the hold released. Under a hold the marker would be queued like any other
        // line and the wait would run out.
        send_node_command(kMarker);
        // EXPECT rather than ASSERT, so a timeout still returns what did arrive and the caller's
        // comparison shows it.
        EXPECT_TRUE(test::wait_until([&] { return fake_.received().contains(kMarker); }));
        return fake_.received();
    }

    test::FakeNodeFolder fake_{""};
    std::unique_ptr<test::PostRecorder> recorder_;
};

TEST_F(NodeCommandsTest, WithoutAHoldLinesGoOutAtOnceAndUnchanged) {
    // The outer spaces would reveal any trimming on the way to the node.
    send_node_command(QStringLiteral("  say hi  "));
    EXPECT_EQ(received_through_marker(), (QStringList{QStringLiteral("  say hi  "), kMarker}));
}

TEST_F(NodeCommandsTest, HeldLinesFollowAYesInTheirOrder) {
    set_command_hold(true);
    send_node_command(QStringLiteral("say one"));
    send_node_command(QStringLiteral("yes please"));  // not an answer: held
    send_node_command(QStringLiteral("say three"));
    EXPECT_EQ(held_commands().size(), 3);
    // An answer is recognised despite its capital and trailing blank, yet goes out as typed. It
    // overtakes the held lines, because the node must read it before them.
    send_node_command(QStringLiteral("Yes "));
    EXPECT_FALSE(command_hold());
    EXPECT_TRUE(held_commands().isEmpty());
    EXPECT_EQ(received_through_marker(),
              (QStringList{QStringLiteral("Yes "), QStringLiteral("say one"),
                           QStringLiteral("yes please"), QStringLiteral("say three"), kMarker}));
}

TEST_F(NodeCommandsTest, HeldLinesAreDroppedAfterANo) {
    // The rounds share one node, so the final list must show three answers and no "say dropped".
    // Each answer ends the hold, hence a new one per round.
    for (const char* answer : {"no", "N", "\tn "}) {
        set_command_hold(true);
        send_node_command(QStringLiteral("say dropped"));
        send_node_command(QString::fromLatin1(answer));
        EXPECT_FALSE(command_hold()) << answer;
        EXPECT_TRUE(held_commands().isEmpty()) << answer;
    }
    EXPECT_EQ(received_through_marker(), (QStringList{QStringLiteral("no"), QStringLiteral("N"),
                                                      QStringLiteral("\tn "), kMarker}));
}

TEST_F(NodeCommandsTest, ANoGivesTheTextOfAHeldMessageBackToTheBox) {
    // A message typed while the question was open never reaches the node once
    // the answer is no: its text goes back to the box and its send ends.
    test::FakeInput input;
    // The hook keeps a raw pointer to this local, so it is cleared again at the end of the test.
    gui_hooks().main_input = &input;
    set_command_hold(true);
    PendingSend& p = pending_send();
    p.kind = 1;
    // The bare text as typed, without the "say " of the held command. This is what has to come
    // back to the box.
    p.text = QStringLiteral("hello all");
    p.tick = 1;
    send_node_command(QStringLiteral("say hello all"));
    send_node_command(QStringLiteral("no"));
    EXPECT_EQ(pending_send().kind, 0);
    EXPECT_EQ(input.text, QStringLiteral("hello all"));
    EXPECT_EQ(received_through_marker(), (QStringList{QStringLiteral("no"), kMarker}));
    gui_hooks().main_input = nullptr;
}

TEST_F(NodeCommandsTest, AtMost64LinesAreHeld) {
    set_command_hold(true);
    // Sends one line too many. The newest is refused instead of pushing out the oldest, so the
    // held list still starts at "1" and ends at kMaxHeldCommands.
    for (int i = 1; i <= kMaxHeldCommands + 1; ++i)
        send_node_command(QString::number(i));
    ASSERT_EQ(held_commands().size(), kMaxHeldCommands);
    EXPECT_EQ(held_commands().last(), QString::number(kMaxHeldCommands));
    send_node_command(QStringLiteral("y"));
    QStringList expected = {QStringLiteral("y")};
    for (int i = 1; i <= kMaxHeldCommands; ++i)
        expected.append(QString::number(i));
    expected.append(kMarker);
    EXPECT_EQ(received_through_marker(), expected);
}

TEST_F(NodeCommandsTest, AQueuedQuestionKeepsTheLinesHeldAfterAYes) {
    set_command_hold(true);
    // A further question is waiting behind the open one. A yes settles just the open one, so the
    // lines must stay held for the next.
    question_state().queue.push_back({AppMessage::ConfirmQuestion,
                                      question_state().number,
                                      {QStringLiteral("t"), QStringLiteral("q")}});
    send_node_command(QStringLiteral("say later"));
    send_node_command(QStringLiteral("yes"));
    EXPECT_TRUE(command_hold());
    EXPECT_EQ(held_commands(), QStringList{QStringLiteral("say later")});
    // With no question left waiting, the next yes is the last one. The held line therefore arrives
    // after both answers.
    question_state().queue.clear();
    send_node_command(QStringLiteral("yes"));
    set_command_hold(false);
    EXPECT_EQ(received_through_marker(), (QStringList{QStringLiteral("yes"), QStringLiteral("yes"),
                                                      QStringLiteral("say later"), kMarker}));
}

TEST_F(NodeCommandsTest, AfterTheNodeEndedEveryCommandSaysItCouldNotBeSent) {
    // Called by hand in place of a real end of output. From here an answer such as "yes" fails
    // with the same message as an ordinary command.
    on_node_output_ended();
    send_node_command(QStringLiteral("say anyone?"));
    send_node_command(QStringLiteral("yes"));
    EXPECT_EQ(recorder_->log.lines(),
              (QStringList{QStringLiteral("[VN] VNS exited."),
                           QStringLiteral("[VN] Could not send command to VNS."),
                           QStringLiteral("[VN] Could not send command to VNS.")}));
}

}  // namespace
}  // namespace vn
