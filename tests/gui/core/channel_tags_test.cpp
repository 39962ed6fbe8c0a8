// The handlers of the node's profile, avatar, presence and contacts lines,
// fed lines as VNS prints them.
#include <gtest/gtest.h>

#include "gui/dialogs/dialog_rules.h"
#include "gui/dialogs/list_window_hooks.h"
#include "gui/shell/admin_ban_state.h"
#include "gui/shell/chat_lines.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/tag_handlers.h"
#include "gui/shell/ui_texts.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

using test::tagged;

// Lines are handed straight to the tag handlers, without a node, and the outcome is read back from
// the shared gui_channel_state(). The fixture resets that state before and after every test and
// installs a clock set by hand, so ages in chat are exact to the second. store_said fills the chat
// store, from which the presence handler adds handles to those the node lists. Presence and
// contacts come as blocks, so their tests feed a begin line, rows and an end line in that order.
// The one test that checks what the GUI asks of the node runs on a node-backed fixture instead.
class ChannelTagsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::reset_gui_core();
        clock_.install();
    }
    void TearDown() override { test::reset_gui_core(); }

    // A channel message of `handle` in `channel`, `age` seconds old.
    void store_said(const QString& handle, const QString& channel, qint64 age,
                    const char* kind = "say") {
        ChatLine r;
        // Every stored line gets an id of its own, so no two lines of a test can pass for the same
        // message.
        r.id = QString::number(++ids_);
        r.handle = handle;
        r.location = channel;
        r.kind = QString::fromLatin1(kind);
        // A negative age puts the message ahead of the clock: -500 gives a time 500 seconds in the
        // future.
        r.time = clock_.unix - age;
        store_chat_line(r, -1, -1);
    }

    test::ManualClock clock_;
    int ids_ = 0;
};

TEST_F(ChannelTagsTest, AProfileReportMovesTheGuiButNotOutOfParking) {
    GuiChannelState& s = gui_channel_state();
    on_tag_profile(tagged("[VN-PROFILE]", {"", "lobby"}));
    EXPECT_EQ(s.current_channel, QStringLiteral("lobby"));
    s.current_channel = QStringLiteral("channel ban");
    s.parked_from = QStringLiteral("Garden");
    // While parked_from is set, four reports change nothing: the channel parked from, in other
    // case or with a trailing blank, an empty name, and the parking channel itself. Even the
    // spelling "channel ban" stays when "Channel Ban" is reported.
    for (const char* channel : {"garden ", "GARDEN", "", "Channel Ban"}) {
        on_tag_profile(tagged("[VN-PROFILE]", {"", channel}));
        EXPECT_EQ(s.current_channel, QStringLiteral("channel ban")) << channel;
    }
    // Any other channel ends the parking: " attic " is trimmed, shown, and parked_from is emptied.
    on_tag_profile(tagged("[VN-PROFILE]", {"", " attic "}));
    EXPECT_EQ(s.current_channel, QStringLiteral("attic"));
    EXPECT_TRUE(s.parked_from.isEmpty());
    // Not while the chat is replayed.
    pipeline_state().chat_rerendering = true;
    on_tag_profile(tagged("[VN-PROFILE]", {"", "kitchen"}));
    // Cleared before anything else runs: the flag is shared pipeline state, and while it is set a
    // report cannot move the channel.
    pipeline_state().chat_rerendering = false;
    EXPECT_EQ(s.current_channel, QStringLiteral("attic"));
}

TEST_F(ChannelTagsTest, ParkingReportedWithoutABanLetsTheNextChannelIn) {
    // A node started while parked reports the parking channel with no ban
    // seen in this run: the next channel it reports must be shown.
    GuiChannelState& s = gui_channel_state();
    on_tag_profile(tagged("[VN-PROFILE]", {"", "Channel Ban"}));
    EXPECT_EQ(s.current_channel, QStringLiteral("Channel Ban"));
    // The parking channel's name alone does not hold the GUI there. parked_from stays empty,
    // unlike in the test above, so the next report gets through.
    EXPECT_TRUE(s.parked_from.isEmpty());
    on_tag_profile(tagged("[VN-PROFILE]", {"", "lobby"}));
    EXPECT_EQ(s.current_channel, QStringLiteral("lobby"));
}

TEST_F(ChannelTagsTest, HandleAvatarAndWalletFollowTheFieldsGiven) {
    GuiChannelState& s = gui_channel_state();
    // Three fields: a handle marks the wallet connected, never the reverse.
    on_tag_profile(tagged("[VN-PROFILE]", {"", "lobby", "@Alice"}));
    // The at sign is taken off but the case is kept for display; the avatar map below uses the
    // folded key "alice".
    EXPECT_EQ(s.own_handle, QStringLiteral("Alice"));
    EXPECT_TRUE(s.wallet_connected);
    on_tag_profile(
        tagged("[VN-PROFILE]", {"", "lobby", "Alice", "https://img.example/a.png", "0"}));
    // An explicit wallet field overrules the handle: "0" disconnects although a handle is given.
    EXPECT_FALSE(s.wallet_connected);
    EXPECT_EQ(s.own_avatar_url, QStringLiteral("https://img.example/a.png"));
    EXPECT_EQ(s.avatar_urls.value(QStringLiteral("alice")),
              QStringLiteral("https://img.example/a.png"));
    // The own handle also counts as answered, and request_avatar does not ask the node about an
    // answered handle.
    EXPECT_TRUE(s.answered_avatars.contains(QStringLiteral("alice")));
    on_tag_profile(tagged("[VN-PROFILE]", {"", "lobby", "Alice"}));
    // Without a wallet field the handle decides again, so the earlier "0" does not stick.
    EXPECT_TRUE(s.wallet_connected);
    // A plain-HTTP avatar is not kept.
    on_tag_profile(
        tagged("[VN-PROFILE]", {"", "lobby", "Alice", "http://img.example/a.png", "on"}));
    EXPECT_TRUE(s.own_avatar_url.isEmpty());
    EXPECT_TRUE(s.wallet_connected);
    // An empty handle field empties the handle.
    on_tag_profile(tagged("[VN-PROFILE]", {"", "", ""}));
    EXPECT_TRUE(s.own_handle.isEmpty());
    // Empty fields differ in meaning: an empty handle clears the handle, an empty channel keeps
    // the current one.
    EXPECT_EQ(s.current_channel, QStringLiteral("lobby"));
}

// The first profile report with a handle asks for the admin channels, once.
class ProfileAdminQueryTest : public test::NodeBackedTest {};

TEST_F(ProfileAdminQueryTest, AdminChannelsIsAskedOncePerRun) {
    on_tag_profile(tagged("[VN-PROFILE]", {"", "lobby", ""}));
    // A report with an empty handle must not use up the single query; the next one, with a handle,
    // still starts it.
    EXPECT_FALSE(admin_lookup().running);
    on_tag_profile(tagged("[VN-PROFILE]", {"", "lobby", "alice"}));
    EXPECT_TRUE(admin_lookup().running);
    on_tag_profile(tagged("[VN-PROFILE]", {"", "lobby", "bob"}));
    // The third report brings another handle and still sends nothing more.
    EXPECT_EQ(sent_lines(), QStringList{QStringLiteral("admin channels")});
}

TEST_F(ChannelTagsTest, AvatarAnswersCountEvenWithoutAUsableUrl) {
    GuiChannelState& s = gui_channel_state();
    EXPECT_TRUE(on_tag_avatar(tagged("[VN-AVATAR]", {"@Bob", "http://x/b.png"})));
    // An answer with an unusable address still ends the asking, otherwise the handle would be
    // looked up again each time it is drawn.
    EXPECT_TRUE(s.answered_avatars.contains(QStringLiteral("bob")));
    EXPECT_FALSE(s.avatar_urls.contains(QStringLiteral("bob")));
    on_tag_avatar(tagged("[VN-AVATAR]", {"Bob", "HTTPS://x/b.png"}));
    // The scheme is matched in any case, and the address is kept as the node wrote it.
    EXPECT_EQ(s.avatar_urls.value(QStringLiteral("bob")), QStringLiteral("HTTPS://x/b.png"));
    EXPECT_TRUE(on_tag_avatar(tagged("[VN-AVATAR]", {"", "https://x/c.png"})));
    // A line without a handle is consumed but stores nothing, so bob's address remains the only
    // one.
    EXPECT_EQ(s.avatar_urls.size(), 1);
}

TEST_F(ChannelTagsTest, PresenceRowsMergeByHandleKeepingTheLatestTime) {
    on_tag_present(QStringLiteral("[VN-PRESENT-BEGIN]"));
    EXPECT_TRUE(gui_channel_state().presence_looking);
    on_tag_present(tagged("[VN-PRESENT]", {"@BOB", "100"}));
    on_tag_present(tagged("[VN-PRESENT]", {"bob", "200"}));
    // An older time arriving last must not win: of 100, 200 and 150 the merged row keeps 200.
    on_tag_present(tagged("[VN-PRESENT]", {"bob", "150"}));
    on_tag_present(tagged("[VN-PRESENT]", {"carol"}));
    // Only an at sign and blanks: no handle is left, so no row is made.
    on_tag_present(tagged("[VN-PRESENT]", {" @ "}));
    on_tag_present(QStringLiteral("[VN-PRESENT-END]"));
    const QList<PresenceEntry>& list = gui_channel_state().presence;
    ASSERT_EQ(list.size(), 2);
    // The first row's spelling is kept when later rows of the same handle are merged into it.
    EXPECT_EQ(list[0].handle, QStringLiteral("BOB"));
    EXPECT_EQ(list[0].last_seen, 200);
    EXPECT_EQ(list[1].handle, QStringLiteral("carol"));
    // A row without a time field gets 0.
    EXPECT_EQ(list[1].last_seen, 0);
    EXPECT_FALSE(gui_channel_state().presence_looking);
    on_tag_present(QStringLiteral("[VN-PRESENT-OFF]"));
    EXPECT_TRUE(gui_channel_state().presence.isEmpty());
    EXPECT_TRUE(gui_channel_state().presence_off);
}

TEST_F(ChannelTagsTest, RecentChatOfTheChannelCountsAsPresence) {
    gui_channel_state().current_channel = QStringLiteral("Lobby");
    // 172800 seconds are 48 hours, and the limit itself still counts; one second more does not.
    // The channel name is compared trimmed and without regard to case, so " lobby " matches
    // "Lobby".
    store_said(QStringLiteral("exactly48h"), QStringLiteral(" lobby "), 172800);
    store_said(QStringLiteral("tooOld"), QStringLiteral("lobby"), 172801);
    store_said(QStringLiteral("future"), QStringLiteral("lobby"), -500);
    store_said(QStringLiteral("elsewhere"), QStringLiteral("attic"), 10);
    store_said(QStringLiteral("whisperer"), QStringLiteral("lobby"), 10, "whisper");
    // The same handle with an at sign joins the first row and brings its time forward, from 172800
    // seconds ago to 5.
    store_said(QStringLiteral("@exactly48h"), QStringLiteral("lobby"), 5);
    on_tag_present(QStringLiteral("[VN-PRESENT-FAIL]"));
    const QList<PresenceEntry>& list = gui_channel_state().presence;
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].handle, QStringLiteral("exactly48h"));
    EXPECT_EQ(list[0].last_seen, clock_.unix - 5);
    EXPECT_EQ(list[1].handle, QStringLiteral("future"));
    // The node's lookup failed, but chat supplied handles, so the failure flag stays off.
    EXPECT_FALSE(gui_channel_state().presence_failed);
    // Nothing known at all: the lookup failed.
    gui_channel_state().current_channel = QStringLiteral("empty");
    // The rows found for the lobby are removed by hand, so only chat in "empty", which has none,
    // could fill the list.
    gui_channel_state().presence.clear();
    on_tag_present(QStringLiteral("[VN-PRESENT-FAIL]"));
    EXPECT_TRUE(gui_channel_state().presence_failed);
}

// A failed lookup keeps the handles chat shows, under a header that says the
// list is incomplete: never the count of an answer the node did not give.
TEST_F(ChannelTagsTest, AFailedPresenceLookupMarksTheHandlesFromChatAsIncomplete) {
    QStringList headers;
    list_window_hooks().show_present_header = [&headers](const QString& text) {
        headers.append(text);
    };
    gui_channel_state().current_channel = QStringLiteral("lobby");
    store_said(QStringLiteral("bob"), QStringLiteral("lobby"), 30);
    const struct {
        QStringList lines;
        QString header;  // the header once the lines are in
        bool rows;       // the handles of chat listed
    } cases[] = {
        {{QStringLiteral("[VN-PRESENT-FAIL]")}, ui_text("present_incomplete"), true},
        {{QStringLiteral("[VN-PRESENT-BEGIN]")}, present_looking_text(0), true},
        {{QStringLiteral("[VN-PRESENT-END]")},
         QStringLiteral("1 ") + ui_text("present_in_channel"),
         true},
        {{QStringLiteral("[VN-PRESENT-BEGIN]"), tagged("[VN-PRESENT]", {"carol", "0"}),
          QStringLiteral("[VN-PRESENT-FAIL]")},
         ui_text("present_incomplete"),
         true},
        {{QStringLiteral("[VN-PRESENT-OFF]")}, QString(), false},
    };
    // The cases share one state and run in order: the end line of the third closes the block the
    // second began, and its count of 1 is bob, known from chat alone. In the fourth carol has
    // arrived before the failure, yet no count is shown. The last one drops even bob, whose
    // message is still stored.
    for (const auto& c : cases) {
        for (const QString& line : c.lines)
            on_tag_present(line);
        ASSERT_FALSE(headers.isEmpty());
        EXPECT_EQ(headers.last(), c.header) << c.lines.join(' ').toStdString();
        EXPECT_EQ(!gui_channel_state().presence.isEmpty(), c.rows);
    }
    // Nothing known from chat either: the failure row, no header.
    gui_channel_state().current_channel = QStringLiteral("empty");
    on_tag_present(QStringLiteral("[VN-PRESENT-FAIL]"));
    EXPECT_TRUE(gui_channel_state().presence_failed);
    EXPECT_EQ(headers.last(), QString());
}

TEST_F(ChannelTagsTest, ContactsBlocksReplaceBothLists) {
    GuiChannelState& s = gui_channel_state();
    s.friends.append(ContactEntry{QStringLiteral("stale"), {}});
    // Someone unblocked since the last report must not stay blocked.
    s.blocked.append(ContactEntry{QStringLiteral("unblocked"), {}});
    // Both bob rows make one friend with the first note, trimmed to "pal". "$eve" loses its dollar
    // sign, and the row without a handle is consumed but adds nobody.
    for (const QString& line :
         {QStringLiteral("[VN-CONTACTS-BEGIN]"),
          tagged("[VN-CONTACT]", {"friend", "@Bob", " pal "}),
          tagged("[VN-CONTACT]", {"friend", "bob", "again"}),
          tagged("[VN-CONTACT]", {"block", "$eve"}), tagged("[VN-CONTACT]", {"Block", "mallory"}),
          tagged("[VN-CONTACT]", {"friend"}), QStringLiteral("[VN-CONTACTS-END]")}) {
        EXPECT_TRUE(on_tag_contacts(line)) << line.toStdString();
    }
    ASSERT_EQ(s.friends.size(), 2);
    EXPECT_EQ(s.friends[0].handle, QStringLiteral("Bob"));
    EXPECT_EQ(s.friends[0].note, QStringLiteral("pal"));
    EXPECT_EQ(s.friends[1].handle, QStringLiteral("mallory"));  // "Block" is not "block"
    ASSERT_EQ(s.blocked.size(), 1);
    EXPECT_EQ(s.blocked[0].handle, QStringLiteral("eve"));
    // The end marker has to be the whole line; with text after it the handler leaves the line to
    // others.
    EXPECT_FALSE(on_tag_contacts(QStringLiteral("[VN-CONTACTS-END] trailing")));
}

}  // namespace
}  // namespace vn
