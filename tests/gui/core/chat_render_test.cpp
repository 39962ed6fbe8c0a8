// Chat entries, fee notices, reactions and identity marks, and the theme
// switch, without a display: the HTML the chat page receives, the lines the
// node is sent, and what the fallback chat log shows.
#include <gtest/gtest.h>

#include <QImage>
#include <QUrl>

#include "gui/dialogs/tool_windows.h"
#include "gui/shell/frame_state.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/ui_settings.h"
#include "gui/views/avatars.h"
#include "gui/views/chat_log.h"
#include "gui/views/html_view.h"
#include "gui/views/look.h"
#include "gui/views/view_services.h"
#include "gui/webview/chat_page.h"
#include "gui/webview/chat_render.h"
#include "gui/webview/page_origin.h"
#include "gui/webview/reactions.h"
#include "gui/webview/theme_tables.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

using test::tagged;

// Checks exact HTML and JSON from the chat renderers, together with the state behind them: held
// pictures, stored reactions, identity marks and the theme. Output is caught in two places:
// operations for a ready chat page go into ops_, and text for the fallback log goes into a
// RecordingLog hooked in by the test. Pictures enter through on_avatar_result and are read back as
// a page address and the PNG served for it. All of this state is global, so the fixtures reset it
// before and after each test. Sending reactions is tested on a node-backed fixture, which shows
// the lines that reached the node.
const QString kRoot = QString(64, QLatin1Char('a'));

// Decodes UTF-8, which the emoji expected in the pill test need; read as Latin-1, each would
// become several characters.
QString Tr(const char* s) {
    return QString::fromUtf8(s);
}

QString react_line(const QString& txid, const QString& root, const char* emoji, const char* handle,
                   const char* pubkey) {
    // Time and channel are fixed, so stored reactions differ only in transaction, message, emoji
    // name, handle and public key.
    return tagged("[VN-REACT]",
                  {txid, root, Tr(emoji), Tr(handle), Tr(pubkey), Tr("1700000000"), Tr("lobby")});
}

class ChatRenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::reset_gui_core();
        testing::reset_reactions_for_tests();
        // Set after the reset. Own messages and the "mine" mark on a pill are recognised by this
        // handle.
        gui_channel_state().own_handle = Tr("alice");
    }
    void TearDown() override {
        testing::reset_reactions_for_tests();
        test::reset_gui_core();
    }
    // A ready chat page that records the operations posted to it.
    void make_chat_ready() {
        // Tests that skip this call have a page that is not ready, and the theme test relies on
        // that to show that nothing is posted. The hook captures the fixture, so it must not be
        // called after the test object is gone.
        chat_view().ready = true;
        chat_view().post_json = [this](const QString& op) { ops_.append(op); };
    }
    QStringList ops_;
};

// A picture the GUI holds for a handle, as a finished download leaves it.
void hold_avatar(const QString& key, const QString& url, QRgb colour) {
    // The address has to be known before the result comes in: on_avatar_result drops a picture
    // whose URL is not the one held for the handle, or whose worker generation is not the current
    // one.
    gui_channel_state().avatar_urls.insert(key, url);
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(colour);
    on_avatar_result(
        {key, url, frame_state().worker_generation.load(), picture, avatar_png(picture)});
}

TEST_F(ChatRenderTest, AMessageEntryHasItsPartsInOrder) {
    hold_avatar(Tr("bob"), Tr("https://img.example/b.png"), 0xFF102030);
    const QString address = avatar_page_address(Tr("bob"));
    ASSERT_TRUE(address.startsWith(page_url(Tr("avatar/")))) << address.toStdString();
    const QString html = render_message_html(
        kRoot, Tr("[01/02/2024 10:11:12] @bob says: hi @alice https://x.example/a:b"), 0xFFDCA848,
        Tr("hi @alice https://x.example/a:b"), Tr("Bob"), Tr("bob"), true);
    // The colour 0xFFDCA848 loses its alpha and is written #DCA848. A mention of the own handle
    // carries the class "me". The link is followed by an empty unfurl block whose id is "u", the
    // message id and "_0".
    EXPECT_EQ(
        html.toStdString(),
        (Tr("<div class='msg' data-id='") + kRoot +
         Tr("'><img class='avatar' data-handle='bob' alt='' src='") + address +
         Tr("'><div class='col'><span class='prefix' style='color:#DCA848'>[01/02/2024 "
            "10:11:12] <span class='who' data-handle='bob'>@bob</span> says:</span>"
            "<span class='body'> hi <span class='mention me' data-handle='alice'>@alice</span> "
            "<a href=\"https://x.example/a:b\">https://x.example/a:b</a></span>"
            "<div class='unfurl' id='u") +
         kRoot + Tr("_0' data-href='https://x.example/a:b'></div></div></div>"))
            .toStdString());
}

// The pages show the GUI's own copy of a picture, from the page origin: an
// entry of a handle whose picture has not arrived has no source (the host's
// address is never written), the arrival posts the copy's address, the page
// origin serves that copy, and a new picture of the handle gets a new address
// while the old one is no longer served.
TEST_F(ChatRenderTest, PagesShowTheGuisOwnCopyOfAnAvatarNeverTheHostsAddress) {
    make_chat_ready();
    // A loopback address is refused for download, so the picture can only come from hold_avatar
    // below.
    const QString host_url = Tr("https://127.0.0.1:9/bob.png");
    gui_channel_state().avatar_urls.insert(Tr("bob"), host_url);
    const auto entry = [] {
        return render_message_html(Tr("m1"), Tr("@bob says: hi"), 0xFF000000, Tr("hi"), Tr("Bob"),
                                   Tr("bob"), false);
    };
    EXPECT_FALSE(entry().contains(Tr(" src=")));
    EXPECT_FALSE(entry().contains(host_url));

    hold_avatar(Tr("bob"), host_url, 0xFF102030);
    const QString first = avatar_page_address(Tr("bob"));
    ASSERT_FALSE(first.isEmpty());
    // Comparing the whole list also shows that rendering the entries above posted nothing: the
    // arrival is the single operation.
    EXPECT_EQ(ops_, QStringList{Tr("{\"op\":\"avatar\",\"handle\":\"bob\",\"url\":\"") + first +
                                Tr("\"}")});
    EXPECT_TRUE(entry().contains(Tr(" src='") + first + Tr("'")));
    // The page origin looks pictures up by path alone, so scheme and host are cut off first.
    const QString path = QUrl(first).path();
    QByteArray png;
    ASSERT_TRUE(avatar_page_copy(path, &png));
    // PNG is lossless and the picture has one colour, so a single pixel must match exactly.
    EXPECT_EQ(QImage::fromData(png, "PNG").pixel(1, 1), 0xFF102030u);

    // Another picture at another address: a new page address.
    hold_avatar(Tr("bob"), Tr("https://127.0.0.1:9/bob2.png"), 0xFF405060);
    const QString second = avatar_page_address(Tr("bob"));
    // With an unchanged address a page could go on showing the picture it had already loaded.
    EXPECT_NE(second, first);
    EXPECT_FALSE(avatar_page_copy(path, &png));
    ASSERT_TRUE(avatar_page_copy(QUrl(second).path(), &png));
    EXPECT_EQ(QImage::fromData(png, "PNG").pixel(1, 1), 0xFF405060u);
    // Paths that name no picture held are not served.
    for (const char* other : {"/avatar/", "/avatar/x.png", "/avatar/999999.png", "/chat.html"})
        EXPECT_FALSE(avatar_page_copy(Tr(other), &png)) << other;
    // Forgetting undoes the arrival: no page address, and the next entry has no source again.
    forget_avatar(Tr("bob"));
    EXPECT_TRUE(avatar_page_address(Tr("bob")).isEmpty());
    EXPECT_FALSE(entry().contains(Tr(" src=")));
}

// The colour of the picture an entry's avatar shows, as the page origin
// serves it; 0 when the entry has no picture the origin serves.
QRgb shown_avatar_colour(const QString& html) {
    const qsizetype at = html.indexOf(Tr(" src='"));
    if (at < 0)
        return 0;
    // The search text " src='" is 6 characters long, so the address starts right after its opening
    // quote and runs to the next single quote.
    const qsizetype begin = at + 6;
    const QString address = html.mid(begin, html.indexOf(QLatin1Char('\''), begin) - begin);
    QByteArray png;
    // An address the origin no longer serves counts as no picture. The result 0 cannot be mistaken
    // for a real one, because the test colours all have alpha 0xFF.
    if (!avatar_page_copy(QUrl(address).path(), &png))
        return 0;
    return QImage::fromData(png, "PNG").pixel(1, 1);
}

// The user's own picture and a sender's picture are held apart whatever the
// sender calls himself and whichever picture arrives first: the own messages
// show the user's picture and the sender's messages show the sender's.
TEST_F(ChatRenderTest, NoHandleSharesThePictureOfTheUsersOwnMessages) {
    const QRgb own_colour = 0xFF00A000;
    const QRgb their_colour = 0xFFA00000;
    // The own picture arrives under an empty key, and its URL is checked against own_avatar_url
    // rather than the map of other handles.
    const auto hold_own = [&] {
        const QString url = Tr("https://img.example/me.png");
        gui_channel_state().own_avatar_url = url;
        QImage picture(4, 4, QImage::Format_ARGB32);
        picture.fill(own_colour);
        on_avatar_result(
            {QString(), url, frame_state().worker_generation.load(), picture, avatar_png(picture)});
    };
    const auto entry = [](const QString& handle) {
        return render_message_html(Tr("m1"), Tr("@x says: hi"), 0xFF000000, Tr("hi"), Tr("X"),
                                   handle, false);
    };
    // A handle spelled as an own slot may be written in any case or with an
    // at sign before it.
    for (const char* sender : {"*self", "@*SELF", "*Self"}) {
        // Both orders are needed: if the two pictures shared a slot, the later arrival would
        // overwrite the earlier one, and one order alone could hide it.
        for (const bool own_first : {true, false}) {
            SCOPED_TRACE(std::string(sender) + (own_first ? " after own" : " before own"));
            test::reset_gui_core();
            gui_channel_state().own_handle = Tr("alice");
            // The picture is stored under the folded key, while the entry and cached_avatar below
            // get the raw spelling, so the lookups have to fold it the same way.
            const QString key = handle_key(Tr(sender));
            if (own_first)
                hold_own();
            hold_avatar(key, Tr("https://img.example/self.png"), their_colour);
            if (!own_first)
                hold_own();
            EXPECT_EQ(shown_avatar_colour(entry(Tr("alice"))), own_colour);
            EXPECT_EQ(shown_avatar_colour(entry(Tr(sender))), their_colour);
            // An empty handle reads the own picture.
            EXPECT_EQ(cached_avatar(QString()).pixel(1, 1), own_colour);
            EXPECT_EQ(cached_avatar(Tr(sender)).pixel(1, 1), their_colour);
            // Forgetting the sender's picture leaves the user's in place.
            forget_avatar(key);
            EXPECT_EQ(shown_avatar_colour(entry(Tr("alice"))), own_colour);
            EXPECT_EQ(shown_avatar_colour(entry(Tr(sender))), 0u);
        }
    }
}

TEST_F(ChatRenderTest, MediaOnlyMessagesLoseTheVerbAndOwnLinesSayYou) {
    const QString html =
        render_message_html(Tr("m1"), Tr("@bob says: https://h.example/a.gif"), 0xFF000000,
                            Tr("https://h.example/a.gif"), Tr("Bob"), Tr("bob"), false);
    // The message is nothing but a picture link, so the name is followed directly by the unfurl
    // block, with neither verb nor body.
    EXPECT_TRUE(html.contains(
        Tr("<span class='who' data-handle='bob'>@bob</span></span><div class='unfurl'")))
        << html.toStdString();
    EXPECT_FALSE(html.contains(Tr("says")));
    EXPECT_FALSE(html.contains(Tr("class='body'")));
    const QString own = render_message_html(Tr("m2"), Tr("You say: yo"), 0xFF000000, Tr("yo"),
                                            Tr("Alice"), Tr("alice"), false);
    // The visible name becomes "You", but data-handle still holds the real handle, so the page can
    // tell whose entry it is.
    EXPECT_TRUE(own.contains(Tr("<span class='who' data-handle='alice'>You</span> say:")));
    // No picture is held for alice here, so the image tag closes without a source.
    EXPECT_TRUE(own.contains(Tr("data-handle='alice' alt=''>")));
}

TEST_F(ChatRenderTest, SystemLinesAnimateTheirDotsExceptDuringARerender) {
    // The trailing blank and carriage return are dropped before the dots are looked for; only the
    // dots go into the animated span.
    EXPECT_EQ(render_system_line_html(Tr("Joining lobby... \r"), 0xFF6E8C76),
              Tr("<div class='msg' data-id='sys'><div class='col'><span class='prefix' "
                 "style='color:#6E8C76'>Joining lobby<span "
                 "class='recall-dots'>...</span></span></div></div>"));
    pipeline_state().chat_rerendering = true;
    // During a rerender the dots get a span without the class, so old progress lines do not start
    // moving again.
    EXPECT_TRUE(
        render_system_line_html(Tr("Joining lobby..."), 0).contains(Tr("<span>...</span>")));
    pipeline_state().chat_rerendering = false;
    // Markup in a system line is escaped and shows as plain text.
    EXPECT_TRUE(
        render_system_line_html(Tr("<b>done</b>"), 0).contains(Tr("&lt;b&gt;done&lt;/b&gt;")));
    EXPECT_TRUE(is_progress_line(Tr("Joining lobby... \r")));
    EXPECT_FALSE(is_progress_line(Tr("Joining lobby")));
}

TEST_F(ChatRenderTest, FeeNoticesHighlightTheirPhrasesOnPageAndInTheLog) {
    const QString both =
        Tr("Turn Auto Pay on via the Settings. Please make sure to read the Fee List");
    // "Fee List" stands in this text too but is not returned: these are the phrases of the Auto
    // Pay notice. The log line further down has its own set, with "Fee List" in it.
    EXPECT_EQ(fee_notice_phrases(both), (QStringList{Tr("Auto Pay"), Tr("Settings")}));
    EXPECT_TRUE(fee_notice_phrases(Tr("hello")).isEmpty());
    EXPECT_FALSE(show_fee_notice(Tr("hello")));

    test::RecordingLog log;
    // No page is ready yet, so the notice goes to the log.
    gui_hooks().chat_log = &log;
    const QString line =
        Tr("Please make sure to read the Fee List and Terms of use in the Read Me tab.");
    EXPECT_TRUE(show_fee_notice(line));
    QStringList highlighted;
    for (const auto& piece : log.pieces) {
        if (piece.colour == kFeeNoticeHighlight)
            highlighted.append(piece.text);
    }
    EXPECT_EQ(highlighted, (QStringList{Tr("Fee List"), Tr("Terms of use"), Tr("Read Me tab")}));
    // Joined together, the pieces give the line and a line break, so cutting out the highlights
    // loses no text.
    EXPECT_EQ(log.text(), line + Tr("\n"));

    make_chat_ready();
    EXPECT_TRUE(show_fee_notice(both));
    ASSERT_EQ(ops_.size(), 1);
    EXPECT_TRUE(
        ops_[0].startsWith(Tr("{\"op\":\"append\",\"html\":\"<div class='msg' data-id='sys'>")));
    // One bold span for each of the two phrases found in this text.
    EXPECT_EQ(ops_[0].count(Tr("font-weight:700")), 2);
    // The hook points at a local log and must be cleared before that log goes out of scope.
    gui_hooks().chat_log = nullptr;
}

TEST_F(ChatRenderTest, PillsCountDistinctReactorsInNameOrder) {
    const QString k1 = QString(64, QLatin1Char('1'));
    // The text "k1" is a public key, while the variable k1 is the id of another message. Bob and
    // bobby share a key and count as one reactor, so heart has 2 with alice. Carol has no key and
    // is matched by folded handle, so up has 1. The fire belongs to the other message and must not
    // show.
    for (const QString& line : {react_line(Tr("t1"), kRoot, "heart", "bob", "k1"),
                                react_line(Tr("t2"), kRoot, "heart", "bobby", "k1"),
                                react_line(Tr("t3"), kRoot, "heart", "alice", "k2"),
                                react_line(Tr("t4"), kRoot, "up", "@Carol", ""),
                                react_line(Tr("t5"), kRoot, "up", "carol", ""),
                                react_line(Tr("t6"), k1, "fire", "bob", "")}) {
        EXPECT_TRUE(handle_react_line(line));
    }
    // The up pill comes first although a heart arrived first, so the order does not follow
    // arrival. Only heart is marked as mine, because alice is the own handle.
    EXPECT_EQ(render_reaction_pills(kRoot),
              Tr("<button type='button' class='pill' data-emoji='up'>\U0001F44D 1</button>"
                 "<button type='button' class='pill mine' data-emoji='heart' "
                 "data-mine='1'>\u2764\uFE0F 2</button>"));
    EXPECT_EQ(render_reaction_pills(Tr("none")), QString());
}

TEST_F(ChatRenderTest, ReactLinesAreStoredOnceAndRefreshThePills) {
    make_chat_ready();
    EXPECT_TRUE(handle_react_line(react_line(Tr("t1"), kRoot, "fire", "bob", "")));
    // The repeated transaction id is consumed, but it is neither stored nor posted: one entry and
    // one operation remain.
    EXPECT_TRUE(handle_react_line(react_line(Tr("t1"), kRoot, "fire", "bob", "")));
    EXPECT_EQ(reaction_store().size(), 1u);
    ASSERT_EQ(ops_.size(), 1);
    EXPECT_TRUE(ops_[0].startsWith(Tr("{\"op\":\"reacts\",\"id\":\"") + kRoot +
                                   Tr("\",\"html\":\"<button")));
    // Malformed lines are swallowed without storing.
    EXPECT_TRUE(handle_react_line(react_line(Tr("t2"), kRoot, "thumbs", "bob", "")));
    EXPECT_TRUE(handle_react_line(react_line(Tr("t3"), QString(), "fire", "bob", "")));
    EXPECT_TRUE(handle_react_line(tagged("[VN-REACT]", {Tr("t4"), kRoot})));
    EXPECT_EQ(reaction_store().size(), 1u);
    EXPECT_FALSE(handle_react_line(Tr("[VN-MSG]")));
}

TEST_F(ChatRenderTest, TheStoreDropsItsOldest4000PastTheLimit) {
    for (int i = 0; i < 20001; ++i) {
        // The first 4000 reactions go to kRoot and the rest elsewhere. Dropping the oldest 4000 of
        // 20001 leaves 16001 and takes exactly those of kRoot, so its pills vanish; had even one
        // survived, a pill would still be drawn.
        handle_react_line(react_line(Tr("t") + QString::number(i), i < 4000 ? kRoot : Tr("other"),
                                     "up", "bob", "k"));
    }
    EXPECT_EQ(reaction_store().size(), 16001u);
    EXPECT_EQ(render_reaction_pills(kRoot), QString());
}

TEST_F(ChatRenderTest, IdentityAnswersOnlyForTheAskedHandle) {
    identity_marks().profile_identity_key = Tr("bob");
    EXPECT_TRUE(handle_nid_line(
        tagged("[VN-NID]", {Tr("@Bob"), Tr("1"), Tr("0"), Tr("yes"), Tr("1"), Tr("")})));
    // "@Bob" matches the asked key "bob". Only "1" sets a mark: "0", "yes" and an empty field all
    // give 0.
    EXPECT_EQ(identity_marks().marks, (std::array<int, 5>{1, 0, 0, 1, 0}));
    EXPECT_FALSE(identity_marks().identity_error);
    // An error about another handle is consumed without touching the marks on show.
    EXPECT_TRUE(handle_nid_line(tagged("[VN-NID-ERR]", {Tr("carol")})));
    EXPECT_EQ(identity_marks().marks, (std::array<int, 5>{1, 0, 0, 1, 0}));
    EXPECT_TRUE(handle_nid_line(tagged("[VN-NID-ERR]", {Tr("bob")})));
    // -1 stands apart from 0: after an error nothing is known, which is not the same as a mark
    // being absent.
    EXPECT_EQ(identity_marks().marks, (std::array<int, 5>{-1, -1, -1, -1, -1}));
    EXPECT_TRUE(identity_marks().identity_error);
    EXPECT_TRUE(handle_nid_line(tagged("[VN-NID]", {Tr("bob"), Tr("1")})));
    // A line with too few fields is consumed but ignored, so it does not clear the error.
    EXPECT_TRUE(identity_marks().identity_error);
    EXPECT_FALSE(handle_nid_line(Tr("[VN-NIDX]")));
}

TEST_F(ChatRenderTest, ChatPageFontSizeIsClamped) {
    const ChatPageColours c{0xFF000000, 0xFFE2E8E2, 0xFF2E8C3E, 0xFF204E30, 0xFF080808};
    // Sizes are held between 11 and 24 pixels: 9 is raised to 11 and 30 is lowered to 24.
    EXPECT_TRUE(build_chat_page_html_with(c, 9).contains(Tr("--vn-fs:11px")));
    EXPECT_TRUE(build_chat_page_html_with(c, 30).contains(Tr("--vn-fs:24px")));
    EXPECT_TRUE(build_chat_page_html_with(c, 15).contains(Tr("border:1px solid #204E30")));
}

TEST_F(ChatRenderTest, ApplyThemeRecoloursAndTellsOnlyReadyPages) {
    test::RecordingLog log;
    gui_hooks().chat_log = &log;
    int recoloured = 0;
    gui_hooks().theme_changed = [&] { ++recoloured; };
    ui_settings().theme = 5;
    ui_settings().dark = false;
    apply_theme();
    // Theme 5 has no table of its own and falls back to table 0.
    EXPECT_EQ(theme_palette(), theme_table(0, false));
    EXPECT_EQ(recoloured, 1);
    // The palette and the hook do not wait for a page; only the posting does.
    EXPECT_TRUE(ops_.isEmpty());

    make_chat_ready();
    ui_settings().theme = 1;
    ui_settings().dark = true;
    apply_theme();
    EXPECT_EQ(theme_palette(), theme_table(1, true));
    ASSERT_FALSE(ops_.isEmpty());
    EXPECT_EQ(ops_.last(), Tr("{\"op\":\"theme\",\"bg\":\"#000000\",\"fg\":\"#E8E2E4\"}"));
    // The reset comes first and the page's new colours last.
    EXPECT_TRUE(ops_.first().startsWith(Tr("{\"op\":\"reset\"")));
    gui_hooks().chat_log = nullptr;
    // The palette is global, so the defaults are put back and applied for the tests that follow.
    // This happens while the counter is still in scope, because the theme hook writes to it.
    ui_settings() = UiSettings{};
    apply_theme();
}

class ReactionSendTest : public test::NodeBackedTest {
  protected:
    void SetUp() override {
        // The base comes first here and last in TearDown, so the reactions are cleared while its
        // set-up still stands.
        test::NodeBackedTest::SetUp();
        testing::reset_reactions_for_tests();
        gui_channel_state().own_handle = Tr("alice");
    }
    void TearDown() override {
        testing::reset_reactions_for_tests();
        test::NodeBackedTest::TearDown();
    }
};

TEST_F(ReactionSendTest, OneRequestPerMessageAndNameUntilTheNodeAnswers) {
    const QString upper = QString(64, QLatin1Char('F'));
    // The first four calls send nothing: a message id must be exactly 64 hexadecimal digits, so
    // 63, 65 and a "g" are refused, as is the unknown name "thumbs".
    send_reaction(kRoot.left(63), Tr("up"));
    send_reaction(kRoot + Tr("a"), Tr("up"));
    send_reaction(kRoot.left(63) + Tr("g"), Tr("up"));
    send_reaction(kRoot, Tr("thumbs"));
    send_reaction(kRoot, Tr("up"));
    // The same message and name are still waiting for an answer, so this one is held back. The
    // next call is for another message and goes out, its capital digits unchanged.
    send_reaction(kRoot, Tr("up"));
    send_reaction(upper, Tr("party"));
    EXPECT_EQ(sent_lines(),
              (QStringList{Tr("react ") + kRoot + Tr(" up"), Tr("react ") + upper + Tr(" party")}));
    // A refusal frees the request; the user's own stored reaction blocks it.
    handle_react_line(tagged("[VN-REACT-ERR]", {kRoot, Tr("up"), Tr("no funds")}));
    send_reaction(kRoot, Tr("up"));
    // This reaction carries the own handle, so it counts as the user's and the heart sent next is
    // dropped.
    handle_react_line(react_line(Tr("t9"), kRoot, "heart", "alice", ""));
    send_reaction(kRoot, Tr("heart"));
    // The first two lines were checked above; past them only the retry after the refusal may
    // appear.
    EXPECT_EQ(sent_lines().mid(2), (QStringList{Tr("react ") + kRoot + Tr(" up")}));
}

}  // namespace
}  // namespace vn
