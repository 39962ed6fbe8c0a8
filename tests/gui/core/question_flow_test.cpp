// The node's questions from tag line to answer: boxes in order, the hold
// meanwhile, queued and voided questions, the join fee, and the node's end.
#include <gtest/gtest.h>

#include <memory>

#include <QCoreApplication>

#include "gui/shell/gui_text.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/main_procedure.h"
#include "gui/shell/node_child.h"
#include "gui/shell/node_commands.h"
#include "gui/shell/question_queue.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

using test::US;

// Drives the node's questions from tag line to answer without a real window or node. A relayed
// line leads to posts, which the recorder forwards to the main procedure, and the replaced box
// hook notes what would be shown and replies from a scripted list. A fake node collects the
// commands sent to it, so tests can compare answers and held lines in the order they arrived.
// Boxes open only while the event loop runs, which lets a test prepare things after relaying a
// question.
struct Box {
    QuestionBoxKind kind;
    QString title;
    QString text;
};

class QuestionFlowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::reset_gui_core();
        recorder_ = std::make_unique<test::PostRecorder>();
        recorder_->forward = main_wnd_proc;
        gui_hooks().show_question_box = [this](QuestionBoxKind kind, const QString& title,
                                               const QString& text) {
            boxes_.push_back({kind, title, text});
            // A modal box runs the event loop: later posts arrive meanwhile.
            QCoreApplication::processEvents();
            // The callback is cleared before it is called, so it runs in one box only, even if it
            // pumps events that open another.
            if (while_open_)
                std::exchange(while_open_, nullptr)();
            // The answer is taken after the callback has run, and an empty list answers no. A box
            // that a test did not expect therefore shows up as an extra "no" at the node.
            const bool yes = answers_.isEmpty() ? false : answers_.takeFirst();
            return yes;
        };
        gui_hooks().dismiss_question_box = [this] { dismissed_ = true; };
        // A failed assertion here skips the test body, so no test runs without a started node.
        ASSERT_TRUE(start_node_in(fake_.folder(), recorder_.get(), nullptr));
    }
    // The node is stopped while the recorder and the fake folder still exist, as members are
    // destroyed only after TearDown.
    void TearDown() override { stop_node(); }

    static QString confirm(const QString& title, const QString& question) {
        return QStringLiteral("[VN-CONFIRM]") + US + title + US + question;
    }

    // Sends one last command and waits until the node has it. Commands arrive in order, so
    // whatever was sent before is in the list by then, and a line that is missing was dropped
    // rather than late.
    QStringList received_through_marker() {
        send_node_command(QStringLiteral("marker"));
        EXPECT_TRUE(test::wait_until([&] { return fake_.received().contains("marker"); }));
        return fake_.received();
    }

    test::FakeNodeFolder fake_{""};
    std::unique_ptr<test::PostRecorder> recorder_;
    std::vector<Box> boxes_;
    QList<bool> answers_;
    std::function<void()> while_open_;
    bool dismissed_ = false;
};

TEST_F(QuestionFlowTest, LinesSentDuringAQuestionFollowItsYes) {
    answers_ = {true};
    relay_node_line(confirm(QStringLiteral("Ban"), QStringLiteral("Ban bob?")));
    // The hold starts when the line is relayed, before a box is shown; otherwise "say after" would
    // reach the node ahead of the "yes".
    EXPECT_TRUE(command_hold());
    send_node_command(QStringLiteral("say after"));
    ASSERT_TRUE(test::wait_until([&] { return !boxes_.empty() && !command_hold(); }));
    EXPECT_EQ(boxes_[0].title, QStringLiteral("Ban"));
    EXPECT_EQ(boxes_[0].text, QStringLiteral("Ban bob?"));
    EXPECT_EQ(boxes_[0].kind, QuestionBoxKind::YesNoQuestion);
    EXPECT_EQ(received_through_marker(),
              (QStringList{QStringLiteral("yes"), QStringLiteral("say after"),
                           QStringLiteral("marker")}));
}

TEST_F(QuestionFlowTest, AnEmptyQuestionFallsBackToProceed) {
    answers_ = {false};
    // Two separators with nothing between or after them give an empty title and an empty question,
    // and each falls back to its own default text.
    relay_node_line(QStringLiteral("[VN-CONFIRM]") + US + US);
    ASSERT_TRUE(test::wait_until([&] { return !boxes_.empty() && !command_hold(); }));
    EXPECT_EQ(boxes_[0].title, QStringLiteral("Confirm"));
    EXPECT_EQ(boxes_[0].text, QStringLiteral("Proceed?"));
    EXPECT_EQ(received_through_marker(),
              (QStringList{QStringLiteral("no"), QStringLiteral("marker")}));
}

TEST_F(QuestionFlowTest, ASecondQuestionWaitsForTheFirstAnswer) {
    answers_ = {true, false};
    relay_node_line(confirm(QStringLiteral("First"), QStringLiteral("one?")));
    // Set after the first question is relayed but before events are pumped, so it runs inside the
    // first box. The second question and the chat line both arrive while that box is still open.
    while_open_ = [] {
        relay_node_line(confirm(QStringLiteral("Second"), QStringLiteral("two?")));
        send_node_command(QStringLiteral("say held"));
        QCoreApplication::processEvents();
    };
    // Waiting for two boxes matters: the hold has to last across both questions, and the command
    // list is complete only after the second answer.
    ASSERT_TRUE(test::wait_until([&] { return boxes_.size() == 2 && !command_hold(); }));
    EXPECT_EQ(boxes_[0].title, QStringLiteral("First"));
    EXPECT_EQ(boxes_[1].title, QStringLiteral("Second"));
    // The yes to the first kept "say held" back; the no to the second dropped it.
    EXPECT_EQ(received_through_marker(),
              (QStringList{QStringLiteral("yes"), QStringLiteral("no"), QStringLiteral("marker")}));
}

TEST_F(QuestionFlowTest, AVoidedQuestionIsNeverShown) {
    answers_ = {true};
    relay_node_line(confirm(QStringLiteral("First"), QStringLiteral("one?")));
    while_open_ = [] {
        relay_node_line(confirm(QStringLiteral("Second"), QStringLiteral("two?")));
        QCoreApplication::processEvents();
        // The events pumped just before let the second question get as far as it can while the
        // first is open, so voiding has to remove one that is already waiting.
        void_questions();
    };
    ASSERT_TRUE(test::wait_until([&] { return !boxes_.empty() && !command_hold(); }));
    // One more round of events gives a leftover post its chance to open a box before the count is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(received_through_marker(),
              (QStringList{QStringLiteral("yes"), QStringLiteral("marker")}));
}

TEST_F(QuestionFlowTest, PayingAJoinFeeDropsTheLinesTypedMeanwhile) {
    answers_ = {true};
    relay_node_line(QStringLiteral("[VN-JOIN-FEE]") + US + QStringLiteral("lobby") + US +
                    QStringLiteral("0.00100000") + US + QStringLiteral("bob"));
    // Typed while the fee question is open, so it was meant for the channel being left. A yes to
    // an ordinary confirmation would release it; here the expected list holds only "yes" and the
    // marker.
    send_node_command(QStringLiteral("say in the old channel"));
    ASSERT_TRUE(test::wait_until([&] { return !boxes_.empty() && !command_hold(); }));
    EXPECT_EQ(boxes_[0].kind, QuestionBoxKind::OkCancelWarning);
    EXPECT_EQ(boxes_[0].title, QStringLiteral("Join Channel"));
    EXPECT_TRUE(
        boxes_[0].text.startsWith(QStringLiteral("Channel \"lobby\" has an admin (@bob).\n"
                                                 "Join fee: 0.00100000 BSV.")));
    EXPECT_TRUE(
        recorder_->log.lines().contains(QStringLiteral("Paying join fee for \"lobby\"...")));
    EXPECT_EQ(received_through_marker(),
              (QStringList{QStringLiteral("yes"), QStringLiteral("marker")}));
}

TEST_F(QuestionFlowTest, AnOverlongQuestionIsCutToItsBoxsLength) {
    // Field text comes from the chain: a long one cannot grow the box without end.
    const QString long_field(2000, QLatin1Char('x'));
    const struct {
        QString line;
        qsizetype max;
    } cases[] = {
        {QStringLiteral("[VN-JOIN-FEE]") + US + QStringLiteral("lobby") + US +
             QStringLiteral("0.001") + US + long_field,
         511},
        {QStringLiteral("[VN-CLAIM-ADMIN]") + US + long_field + US + QStringLiteral("0.001"), 319},
    };
    for (const auto& c : cases) {
        boxes_.clear();
        answers_ = {false};
        relay_node_line(c.line);
        ASSERT_TRUE(test::wait_until([&] { return !boxes_.empty() && !command_hold(); }));
        // Equality rather than an upper bound: the text has to fill the box up to its limit, not
        // be dropped or cut early.
        EXPECT_EQ(boxes_[0].text.size(), c.max);
        EXPECT_TRUE(boxes_[0].text.contains(QStringLiteral("xxxx")));
    }
}

TEST_F(QuestionFlowTest, TheNodesEndClosesAnOpenQuestion) {
    answers_ = {false};
    relay_node_line(confirm(QStringLiteral("Ban"), QStringLiteral("Ban bob?")));
    // The node ends while the box is open. The hook still returns its scripted no afterwards, but
    // the input is closed by then, so that answer must go nowhere.
    while_open_ = [] { on_node_output_ended(); };
    ASSERT_TRUE(test::wait_until([&] { return !boxes_.empty() && !command_hold(); }));
    EXPECT_TRUE(dismissed_);
    EXPECT_FALSE(node_input_open());
    EXPECT_TRUE(recorder_->log.lines().contains(QStringLiteral("[VN] VNS exited.")));
    // The marker helper cannot be used here, since the node no longer takes input, so the list is
    // read directly.
    EXPECT_TRUE(fake_.received().isEmpty());
}

}  // namespace
}  // namespace vn
