// The user's own message between sending and the node's record: the echo is
// shown at once, then confirmed, abandoned on a failure line, or dropped after
// 30 seconds. Each case feeds the line pipeline what VNS prints, with the
// clocks moved by hand.
#include <gtest/gtest.h>

#include <memory>

#include "gui/shell/chat_lines.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/list_files.h"
#include "gui/shell/main_procedure.h"
#include "gui/shell/pending_send.h"
#include "gui/shell/ui_flows.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "gui/views/html_view.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

using test::US;
// 64 characters, the length of a txid in hex. Records from Bob use "cd" or "ef" repeated instead,
// so their ids never collide with this one.
const QString kTxid = QStringLiteral("ab").repeated(32);

// Builds a channel record with its fields in the order id, time, name, an empty field, kind,
// sender's handle, recipient's handle (empty here), channel and text. The parser goes by position,
// so the empty fields must stay.
QString say_record(const QString& name, const QString& handle, const QString& id, qint64 ts,
                   const QString& text) {
    return QStringLiteral("[VN-MSG]") + US + id + US + QString::number(ts) + US + name + US + US +
           QStringLiteral("say") + US + handle + US + US + QStringLiteral("lobby") + US + text;
}

// Counts as the user's own because its handle equals the own_handle that SetUp() stores.
QString own_say(const QString& id, qint64 ts, const QString& text) {
    return say_record(QStringLiteral("Alice"), QStringLiteral("alice"), id, ts, text);
}

// No node process runs here. A test fills pending_send() and draws the echo, then passes node
// lines to relay_node_line() or a record straight to match_pending_echo(), and checks the shared
// state: the pending send, the stored chat lines, the plain log and the input box.
class PendingEchoTest : public ::testing::Test {
  protected:
    // Also called by hand inside loops to start each case afresh, so it must work on a used
    // fixture: the old recorder goes before the reset and a new one is made after it. It does not
    // clear input_.text itself, so a case that depends on the box sets it.
    void SetUp() override {
        recorder_.reset();
        test::reset_gui_core();
        // Without timestamps a log line can be compared as exact text, such as "You say: hello
        // there".
        ui_settings().timestamps = false;
        recorder_ = std::make_unique<test::PostRecorder>();
        clock_.install();
        gui_hooks().main_input = &input_;
        gui_channel_state().own_handle = QStringLiteral("alice");
        gui_channel_state().current_channel = QStringLiteral("lobby");
    }
    void TearDown() override {
        recorder_.reset();
        test::reset_gui_core();
    }

    // What the input box does on Enter, short of the node.
    void send_say(const QString& text) {
        // Kind 1 is a channel message and kind 0 means nothing is pending. The tick is the send
        // time on the manual clock, from which the 30 seconds count. The box is left alone, so a
        // test decides what it holds when the node replies.
        PendingSend& p = pending_send();
        p.kind = 1;
        p.text = text;
        p.tick = clock_.ms;
        echo_pending_message(1, text);
    }

    // Relays the lines one by one in order, so that recognising records, spotting failures and
    // settling the echo run together as they do for real output.
    void feed(const QStringList& transcript) {
        for (const QString& line : transcript)
            relay_node_line(line);
    }

    QStringList log_lines() const { return recorder_->log.lines(); }

    std::unique_ptr<test::PostRecorder> recorder_;
    // ms drives the send tick and the expiry, unix (in seconds) the record times. Both stand still
    // until a test moves them.
    test::ManualClock clock_;
    test::FakeInput input_;
};

TEST_F(PendingEchoTest, TheNodesRecordConfirmsTheEchoInPlace) {
    // The box still holds exactly the words sent, which is the condition for the confirmation to
    // empty it.
    input_.text = QStringLiteral("hello there");
    send_say(QStringLiteral("hello there"));
    ASSERT_EQ(chat_lines().size(), 1);
    // Copied by value, because the confirmation replaces the id in the stored line.
    const QString echo_id = chat_lines().first().id;
    EXPECT_TRUE(echo_id.startsWith(QLatin1String("pending:")));
    EXPECT_EQ(log_lines(), QStringList{QStringLiteral("You say: hello there")});

    clock_.advance_ms(4000);
    // The payment line is progress and must neither confirm nor fail the send. The record's time
    // lies one second before now, well inside the 30 second window.
    feed({QStringLiteral("Auto-payments enabled. Sending payment..."),
          own_say(kTxid, clock_.unix - 1, QStringLiteral("hello there"))});

    // One record, now under the txid, still where the echo was drawn.
    ASSERT_EQ(chat_lines().size(), 1);
    const ChatLine& line = chat_lines().first();
    EXPECT_EQ(line.id, kTxid);
    EXPECT_EQ(line.name, QStringLiteral("Alice"));
    EXPECT_EQ(line.time, clock_.unix - 1);
    // The confirmed line keeps the echo's range in the plain log, which starts at 0 because
    // nothing was drawn before it. The log text itself is unchanged, so the message is not printed
    // a second time.
    EXPECT_EQ(line.log_start, 0);
    EXPECT_GT(line.log_end, 0);
    EXPECT_EQ(log_lines(), QStringList{QStringLiteral("You say: hello there")});
    EXPECT_EQ(pending_send().kind, 0);
    EXPECT_TRUE(pending_send().echo_id.isEmpty());
    EXPECT_TRUE(input_.text.isEmpty());
}

TEST_F(PendingEchoTest, AnotherUsersMessageOfTheSameWordsLeavesTheEchoPending) {
    send_say(QStringLiteral("hi"));
    const QString echo_id = pending_send().echo_id;
    const QString bobs =
        say_record(QStringLiteral("Bob"), QStringLiteral("bob"), QStringLiteral("cd").repeated(32),
                   clock_.unix, QStringLiteral("hi"));
    // Bob's message arrives, then the node repeats it.
    for (int seen = 1; seen <= 2; ++seen) {
        // The second pass meets an id that is already stored. A repeat of the user's own record
        // would end the send, but this one has Bob's handle, so the echo stays and the count
        // remains two: echo and Bob's message.
        SCOPED_TRACE(seen);
        feed({bobs});
        EXPECT_EQ(pending_send().kind, 1);
        EXPECT_EQ(pending_send().echo_id, echo_id);
        ASSERT_NE(find_chat_line(echo_id), nullptr);
        EXPECT_EQ(chat_lines().size(), 2);
    }
    // The user's own record still confirms the echo.
    feed({own_say(kTxid, clock_.unix, QStringLiteral("hi"))});
    EXPECT_EQ(pending_send().kind, 0);
    // The echo's id is gone because its line now carries the txid.
    EXPECT_EQ(find_chat_line(echo_id), nullptr);
    EXPECT_NE(find_chat_line(kTxid), nullptr);
}

TEST_F(PendingEchoTest, AConfirmationLeavesANewTextInTheBox) {
    send_say(QStringLiteral("first"));
    // The box no longer equals the text sent, so the confirmation must not empty it.
    input_.text = QStringLiteral("second, being typed");
    feed({own_say(kTxid, clock_.unix, QStringLiteral("first"))});
    EXPECT_EQ(pending_send().kind, 0);
    EXPECT_EQ(input_.text, QStringLiteral("second, being typed"));
}

TEST_F(PendingEchoTest, FailureLinesAbandonTheSendAndGiveTheTextBack) {
    struct Case {
        QString line;
        bool fails;
    } cases[] = {
        {ui_text("vns_send_fail"), true},
        {QStringLiteral("[VN] Could not send the report"), true},
        {QStringLiteral("Payment refused. No message was sent. Try later"), true},
        {QStringLiteral("> error: insufficient funds"), true},
        {QStringLiteral(">>\t error: no coins"), true},
        {QStringLiteral("Message too long"), true},
        {QStringLiteral("Please: Auto payments must be turned on to post."), true},
        {QStringLiteral("You are banned from lobby."), true},
        {QStringLiteral("You have been banned from lobby channel."), true},
        {QStringLiteral("Join a channel first."), true},
        {QStringLiteral("Sorry, You are not in a named channel."), true},
        {QStringLiteral("You must identify yourself first."), true},
        {QStringLiteral("Usage: direct message <handle> <message>"), true},
        {QStringLiteral("x ") + ui_text("msg_too_long"), true},
        // Row 7 is a prefix test and every test is case-sensitive.
        {QStringLiteral("The node said error: nothing"), false},
        {QStringLiteral("Error: capitalised"), false},
        {QStringLiteral("join a channel first."), false},
        {QStringLiteral("Paying 0.00001000 BSV..."), false},
        // A chat record carries text anyone on chain can write: it reports
        // nothing about the user's send, whatever words it holds.
        {say_record(QStringLiteral("Bob"), QStringLiteral("bob"), QStringLiteral("cd").repeated(32),
                    0, QStringLiteral("lol You are banned")),
         false},
        {say_record(QStringLiteral("Bob"), QStringLiteral("bob"), QStringLiteral("cd").repeated(32),
                    0, QStringLiteral("No message was sent. Join a channel first.")),
         false},
        {QStringLiteral("> ") + say_record(QStringLiteral("error: Bob"), QStringLiteral("bob"),
                                           QStringLiteral("cd").repeated(32), 0,
                                           QStringLiteral("Message too long")),
         false},
    };
    for (const Case& c : cases) {
        // gtest runs SetUp() once per test, not per row. Without this call a send left pending by
        // one row would carry over into the next.
        SetUp();
        input_.text = QStringLiteral("my words");
        send_say(QStringLiteral("my words"));
        const QString echo_id = pending_send().echo_id;
        input_.text.clear();  // the box was emptied after sending
        feed({c.line});
        if (c.fails) {
            EXPECT_EQ(pending_send().kind, 0) << c.line.toStdString();
            // The text returns because the box is empty. It comes from the pending send, the one
            // place that still has it.
            EXPECT_EQ(input_.text, QStringLiteral("my words")) << c.line.toStdString();
            EXPECT_EQ(find_chat_line(echo_id), nullptr);
            // The plain log was drawn again without the echo.
            EXPECT_FALSE(recorder_->log.text().contains(QLatin1String("You say: my words")))
                << c.line.toStdString();
        } else {
            // A line that is no failure leaves the send waiting, so the box must stay empty too.
            EXPECT_EQ(pending_send().kind, 1) << c.line.toStdString();
            EXPECT_TRUE(input_.text.isEmpty()) << c.line.toStdString();
        }
    }
}

TEST_F(PendingEchoTest, AnOwnMessageQuotingAFailureTextStillConfirms) {
    // On a plain line these closing words would abandon the send, as the table above shows. Here
    // they arrive inside a record.
    const QString text = QStringLiteral("newbies: Join a channel first.");
    send_say(text);
    input_.text.clear();  // the box was emptied after sending
    feed({own_say(kTxid, clock_.unix, text)});
    EXPECT_EQ(pending_send().kind, 0);
    // This tells a confirmation from a failure: both set kind to 0, but a failure would have put
    // the text back into the empty box.
    EXPECT_TRUE(input_.text.isEmpty());
    ASSERT_EQ(chat_lines().size(), 1);
    EXPECT_EQ(chat_lines().first().id, kTxid);
}

TEST_F(PendingEchoTest, AbandonKeepsWhatTheUserTypedSince) {
    send_say(QStringLiteral("mine"));
    // The box is not empty when the failure arrives, so giving the sent text back would overwrite
    // newer words. The send still ends.
    input_.text = QStringLiteral("something else");
    feed({QStringLiteral("error: broadcast failed")});
    EXPECT_EQ(pending_send().kind, 0);
    EXPECT_EQ(input_.text, QStringLiteral("something else"));
}

TEST_F(PendingEchoTest, TheEchoExpiresAfterThirtySecondsWithoutGivingTheTextBack) {
    send_say(QStringLiteral("slow one"));
    const QString echo_id = pending_send().echo_id;
    // The limit itself still counts as waiting: at 30000 ms the echo stays, at 30001 ms it goes.
    // The check is made in frame_timer_tick(), so the tick has to follow each move of the clock.
    clock_.advance_ms(30000);
    frame_timer_tick(clock_.ms);
    EXPECT_EQ(pending_send().kind, 1);
    EXPECT_NE(find_chat_line(echo_id), nullptr);
    clock_.advance_ms(1);
    frame_timer_tick(clock_.ms);
    EXPECT_EQ(pending_send().kind, 0);
    EXPECT_EQ(find_chat_line(echo_id), nullptr);
    // Unlike a failure, expiry does not give the text back. The node may still deliver the
    // message, as the late record below shows, and a returned text would invite sending it twice.
    EXPECT_TRUE(input_.text.isEmpty());
    EXPECT_FALSE(recorder_->log.text().contains(QLatin1String("slow one")));
    // The record arriving late is an ordinary message.
    feed({own_say(kTxid, clock_.unix, QStringLiteral("slow one"))});
    // With the echo gone there is nothing to replace, so the record is stored as a new line and
    // stays the only one.
    ASSERT_EQ(chat_lines().size(), 1);
    EXPECT_EQ(chat_lines().first().id, kTxid);
}

TEST_F(PendingEchoTest, OnlyARecordWithinThirtySecondsOfNowConfirms) {
    // The window is closed at both ends and reaches into the future as well as the past: 30
    // seconds either way confirms, 31 does not. A record time of 0 skips the age check.
    struct Case {
        qint64 offset;  // record time minus now; the time 0 is never aged
        bool zero_time;
        bool confirms;
    } cases[] = {{31, false, false},
                 {-31, false, false},
                 {30, false, true},
                 {-30, false, true},
                 {0, true, true}};
    for (const Case& c : cases) {
        SetUp();
        send_say(QStringLiteral("timed"));
        ChatLine record;
        // Parses and matches directly, without the line pipeline, so that the return value of
        // match_pending_echo() can be checked. The blanks around "timed" show that they do not
        // prevent a match.
        ASSERT_TRUE(parse_msg_record(
            own_say(kTxid, c.zero_time ? 0 : clock_.unix + c.offset, QStringLiteral(" timed ")),
            record));
        EXPECT_EQ(match_pending_echo(record), c.confirms) << c.offset;
    }
}

TEST_F(PendingEchoTest, ARepeatOfAnAlreadyShownRecordDropsTheEcho) {
    send_say(QStringLiteral("twice"));
    const QString echo_id = pending_send().echo_id;
    // First seen with a clock 31 s ahead: stored as an ordinary message.
    feed({own_say(kTxid, clock_.unix + 31, QStringLiteral("twice"))});
    EXPECT_EQ(pending_send().kind, 1);
    // The echo and the record stand side by side, since 31 seconds ahead is too far to confirm.
    ASSERT_EQ(chat_lines().size(), 2);
    // The user hides the echo while it waits. When the echo is dropped, the hidden mark has to
    // move to the txid, or the message would reappear under its real id.
    hidden_ids().insert(echo_id);
    clock_.advance_ms(2000);
    // The clock has moved on by 2 seconds, so unix + 29 is the same record time as the earlier
    // unix + 31. The record is unchanged, but it now falls inside the window.
    feed({own_say(kTxid, clock_.unix + 29, QStringLiteral("twice"))});
    EXPECT_EQ(pending_send().kind, 0);
    ASSERT_EQ(chat_lines().size(), 1);
    EXPECT_EQ(chat_lines().first().id, kTxid);
    EXPECT_TRUE(is_hidden(kTxid));
    EXPECT_FALSE(is_hidden(echo_id));
}

TEST_F(PendingEchoTest, ARepeatOfAnAlreadyShownReplyOrDirectMessageEndsItsSend) {
    // As with a channel message: the record was first seen too far from now
    // to confirm, then comes again. The send is over, not left pending with
    // its echo gone.
    test::TempDataFolder data;
    // Pairs the number of a pending send with the kind its record carries: 2 with "reply", 3 with
    // "whisper".
    const struct {
        int kind;
        const char* record_kind;
    } cases[] = {{2, "reply"}, {3, "whisper"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record_kind);
        SetUp();
        // A reference to the shared pending send, so the echo_id that echo_pending_message() sets
        // can be read through it afterwards.
        PendingSend& p = pending_send();
        p.kind = c.kind;
        p.text = QStringLiteral("again");
        p.peer = QStringLiteral("bob");
        p.tick = clock_.ms;
        echo_pending_message(c.kind, p.text);
        const QString echo_id = p.echo_id;
        // Both lines carry kTxid and differ just in time. The clock stands still here, so it is
        // the id that makes the second one a repeat.
        const auto record = [&](qint64 ts) {
            return QStringLiteral("[VN-MSG]") + US + kTxid + US + QString::number(ts) + US +
                   QStringLiteral("Alice") + US + US + QLatin1String(c.record_kind) + US +
                   QStringLiteral("alice") + US + QStringLiteral("bob") + US +
                   QStringLiteral("lobby") + US + QStringLiteral("again");
        };
        feed({record(clock_.unix + 31)});
        // 31 seconds ahead is outside the window, so the send has to be pending still. Otherwise
        // the second record would prove nothing.
        ASSERT_EQ(pending_send().kind, c.kind);
        feed({record(clock_.unix + 29)});
        EXPECT_EQ(pending_send().kind, 0);
        EXPECT_EQ(find_chat_line(echo_id), nullptr);
        EXPECT_NE(find_chat_line(kTxid), nullptr);
    }
}

TEST_F(PendingEchoTest, ReadyViewsAreToldTheNewIdAndKeepItHidden) {
    QStringList posted;
    // The view is marked ready and given a collector in place of a real page, so that the JSON
    // posted to it can be compared.
    chat_view().ready = true;
    // The echo's own entry arrives as an "append"; the ids are what matter here.
    chat_view().post_json = [&](const QString& json) {
        if (!json.startsWith(QLatin1String("{\"op\":\"append\"")))
            posted.append(json);
    };
    send_say(QStringLiteral("hide me"));
    const QString echo_id = pending_send().echo_id;
    // Hidden before the record arrives, so the confirmation has a hidden mark to carry over.
    hidden_ids().insert(echo_id);
    feed({own_say(kTxid, clock_.unix, QStringLiteral("hide me"))});
    EXPECT_TRUE(is_hidden(kTxid));
    EXPECT_FALSE(is_hidden(echo_id));
    // The order matters: the view first learns that the entry has a new id, then hides it by that
    // id. A "hide" sent first would name an id the view does not know yet.
    EXPECT_EQ(posted,
              (QStringList{
                  QStringLiteral("{\"op\":\"retarget\",\"from\":\"") + echo_id +
                      QStringLiteral("\",\"to\":\"") + kTxid + QStringLiteral("\"}"),
                  QStringLiteral("{\"op\":\"hide\",\"id\":\"") + kTxid + QStringLiteral("\"}")}));
}

TEST_F(PendingEchoTest, ADirectMessageConfirmsOnlyForItsRecipient) {
    // Recipients are compared without a leading "@" or "$" and without regard to case, so "@Bob"
    // matches "$bob". An empty peer accepts whatever recipient the record names.
    struct Case {
        QString peer;
        QString to_handle;
        bool confirms;
        // The default lets the rows about recipients leave the kind out. The last two rows set it
        // to show that the same text to the same handle is not enough.
        const char* kind = "whisper";  // the record's kind
    } cases[] = {
        {QStringLiteral("@Bob"), QStringLiteral("$bob"), true},
        {QStringLiteral("bob"), QStringLiteral("BOB"), true},
        {QStringLiteral("bob"), QStringLiteral("carol"), false},
        {QString(), QStringLiteral("carol"), true},
        // A channel message or reply of the same text is not the direct message.
        {QStringLiteral("bob"), QStringLiteral("bob"), false, "say"},
        {QStringLiteral("bob"), QStringLiteral("bob"), false, "reply"},
    };
    for (const Case& c : cases) {
        SetUp();
        PendingSend& p = pending_send();
        p.kind = 3;
        p.text = QStringLiteral("psst");
        p.peer = c.peer;
        p.tick = clock_.ms;
        echo_pending_message(3, p.text);
        EXPECT_TRUE(recorder_->log.text().isEmpty());  // never in the main chat
        // Built by hand instead of parsed, so that a row can vary the recipient and kind alone.
        ChatLine record;
        record.id = kTxid;
        record.kind = QString::fromLatin1(c.kind);
        record.handle = QStringLiteral("alice");
        record.to_handle = c.to_handle;
        record.text = QStringLiteral("psst");
        EXPECT_EQ(match_pending_echo(record), c.confirms) << c.to_handle.toStdString();
        // A confirmed echo takes the record's recipient and id.
        if (c.confirms) {
            // The echo was the sole stored line, so first() is that same line with its id
            // replaced.
            EXPECT_EQ(chat_lines().first().id, kTxid);
            EXPECT_EQ(chat_lines().first().to_handle, c.to_handle);
        }
    }
}

TEST_F(PendingEchoTest, AFailedDirectMessageLeavesItsConversationAsItWas) {
    // The echo notes the message in its conversation at once. When the send
    // fails, the conversation list must not keep words bob never got, nor a
    // conversation that holds none; what bob wrote meanwhile stands.
    const auto from_bob = [](const QString& id, qint64 ts, const QString& text) {
        return QStringLiteral("[VN-MSG]") + US + id + US + QString::number(ts) + US +
               QStringLiteral("Bob") + US + US + QStringLiteral("whisper") + US +
               QStringLiteral("bob") + US + QStringLiteral("alice") + US + US + text;
    };
    const struct {
        const char* name;
        bool earlier;    // bob wrote before the send
        bool meanwhile;  // bob writes while it is pending
    } cases[] = {{"new conversation", false, false},
                 {"earlier conversation", true, false},
                 {"bob writes meanwhile", true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // A new folder per case, so a vn_dms.txt written by one case cannot reach the next. It is
        // made before the first record is fed, because a direct message is noted in that file.
        test::TempDataFolder data;
        if (c.earlier)
            feed({from_bob(QStringLiteral("cd").repeated(32), clock_.unix - 100,
                           QStringLiteral("earlier words"))});
        // Taken after bob's earlier message and before the echo, so it is the state a failed send
        // has to restore, in memory and on disk.
        const QList<DmEntry> before = dm_entries();
        const QByteArray file_before = data.read("vn_dms.txt");

        PendingSend& p = pending_send();
        p.kind = 3;
        p.text = QStringLiteral("psst");
        p.peer = QStringLiteral("bob");
        p.tick = clock_.ms;
        echo_pending_message(3, p.text);
        // ASSERT, because the next line dereferences the entry.
        ASSERT_NE(find_dm_entry(QStringLiteral("bob")), nullptr);
        EXPECT_EQ(find_dm_entry(QStringLiteral("bob"))->last_text, QStringLiteral("psst"));
        if (c.meanwhile) {
            // Gives bob's message a later time than the echo, so it becomes the conversation's
            // latest.
            clock_.advance_ms(2000);
            feed({from_bob(QStringLiteral("ef").repeated(32), clock_.unix,
                           QStringLiteral("are you there"))});
        }
        feed({QStringLiteral("error: no encryption key on file for @bob.")});
        ASSERT_EQ(pending_send().kind, 0);

        // The snapshot no longer applies here, as bob's new message rightly changed the list. What
        // counts is that his words and time remain and that removing the echo did not take the
        // conversation with it.
        if (c.meanwhile) {
            ASSERT_EQ(dm_entries().size(), 1);
            EXPECT_EQ(dm_entries().first().last_text, QStringLiteral("are you there"));
            EXPECT_EQ(dm_entries().first().last, clock_.unix);
            continue;
        }
        // Compares the whole list, so the new conversation has to vanish entirely: there the list
        // was empty before the send.
        EXPECT_TRUE(dm_entries() == before);
        EXPECT_EQ(data.read("vn_dms.txt"), file_before);
        // bob's earlier words are unread again, as they were before the send.
        EXPECT_EQ(list_alerts().dm_alert, c.earlier);
    }
}

TEST_F(PendingEchoTest, TheTrimKeepsThePendingEchoWhateverItsAge) {
    // Stored first, so the echo is the oldest line and would be the first to go if the trim went
    // by age alone.
    send_say(QStringLiteral("old echo"));
    const QString echo_id = pending_send().echo_id;
    for (int i = 0; i < kChatStoreLimit; ++i) {
        ChatLine r;
        r.id = QString::number(i);
        store_chat_line(r, -1, -1);
        // Nothing goes while the store holds no more than its limit.
        if (i == kChatStoreLimit - 2) {
            // The echo counts towards the limit: at this point there are kChatStoreLimit - 1
            // numbered lines plus the echo.
            ASSERT_EQ(chat_lines().size(), kChatStoreLimit);
        }
    }
    // The loop stores ids 0 to 3999, which with the echo makes 4001 lines, one over the limit. The
    // trim then takes 500 at once, ids 0 to 499, passing over the echo. That leaves the echo and
    // ids 500 to 3999, 3501 lines.
    ASSERT_EQ(chat_lines().size(), 3501);
    EXPECT_EQ(chat_lines().first().id, echo_id);
    EXPECT_EQ(chat_lines().at(1).id, QStringLiteral("500"));
}

TEST_F(PendingEchoTest, TheNodesEndGivesThePendingTextBack) {
    send_say(QStringLiteral("unsent"));
    // The end of the output settles the send like a failure line, though no such line was printed.
    // The box was empty, so the text can go back into it.
    on_node_output_ended();
    EXPECT_EQ(pending_send().kind, 0);
    EXPECT_EQ(input_.text, QStringLiteral("unsent"));
}

TEST(SoundForEventTest, ThemesMapEventsToTheirSounds) {
    // This test uses no fixture, so it has to reset the shared settings itself.
    test::reset_gui_core();
    // An id of 0 means no sound, as for themes 0, 4 and -1. Themes 1 to 3 take four ids each,
    // starting at 201, 205 and 209: mention, another's whisper, own whisper, then reply or say. An
    // own whisper in theme 3 is thus 209 + 2 = 211. For a mention the own flag makes no
    // difference: both rows of theme 2 give 205.
    struct Case {
        int theme;
        const char* event;
        bool own;
        int id;
    } cases[] = {
        {0, "mention", false, 0},   {0, "whisper", true, 0},   {1, "mention", false, 201},
        {1, "whisper", false, 202}, {1, "whisper", true, 203}, {1, "reply", true, 204},
        {2, "mention", false, 205}, {2, "mention", true, 205}, {2, "say", false, 208},
        {3, "whisper", true, 211},  {3, "reply", false, 212},  {4, "mention", false, 0},
        {-1, "reply", false, 0},
    };
    for (const Case& c : cases) {
        ui_settings().sfx_theme = c.theme;
        EXPECT_EQ(sound_for_event(QString::fromLatin1(c.event), c.own), c.id)
            << c.theme << " " << c.event;
    }
}

}  // namespace
}  // namespace vn
