// The pure text work behind the chat pages: escaping, URL finding, body HTML
// with anchors and mentions, preview slot ids, media recognisers and embeds,
// the page-message JSON helpers and the theme tables. No display needed.
#include <gtest/gtest.h>

#include "gui/shell/gui_channel_state.h"
#include "gui/webview/body_html.h"
#include "gui/webview/media_urls.h"
#include "gui/webview/page_origin.h"
#include "gui/webview/page_protocol.h"
#include "gui/webview/theme_tables.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

QString Tm(const char* s) {
    return QString::fromUtf8(s);
}

TEST(MessageHtmlTest, EscapingCoversTheFiveMarkupCharactersOnly) {
    // The ampersand must not be escaped a second time: replacing '<' first and '&' after it would
    // turn "&lt;" into "&amp;lt;".
    EXPECT_EQ(html_escape(Tm("<&'\">")), Tm("&lt;&amp;&#39;&quot;&gt;"));
    // Line feeds, accented letters and control characters pass through unchanged.
    EXPECT_EQ(html_escape(Tm("a\nb\u00e9\x01")), Tm("a\nb\u00e9\x01"));
    EXPECT_EQ(html_escape(QString()), QString());
}

TEST(MessageHtmlTest, FindUrlsTable) {
    struct Case {
        const char* text;
        QStringList urls;
    } cases[] = {
        {"", {}},
        {"see https://example.com/a).", {Tm("https://example.com/a")}},
        {"HTTP://EXAMPLE.COM/X", {Tm("HTTP://EXAMPLE.COM/X")}},
        {"http://a.b and http://ab.c", {Tm("http://ab.c")}},
        {"x https://h.example/p<b>", {Tm("https://h.example/p")}},
        {"two https://a.example/1 https://a.example/1",
         {Tm("https://a.example/1"), Tm("https://a.example/1")}},
        {"quote 'https://q.example/x';", {Tm("https://q.example/x")}},
        {"http://first.example https://second.example",
         {Tm("http://first.example"), Tm("https://second.example")}},
        {"ftp://no.example javascript:alert(1)", {}},
        // Letters whose Unicode lower case is longer (U+0130) or that fold to
        // ASCII letters (U+017F, long s) before or inside the scheme: only
        // A to Z are folded, so each URL is still cut where it stands.
        {"\u0130stanbul https://a.example/x", {Tm("https://a.example/x")}},
        {"\u0130\u0130\u0130\u0130\u0130\u0130\u0130\u0130 https://javascript:alert",
         {Tm("https://javascript:alert")}},
        {"http\u017f://s.example/long-s", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(find_urls(Tm(c.text)), c.urls) << c.text;
}

// URLs take precedence over mentions, so the "@bob" inside an address stays part of the anchor. A
// mention needs an '@' that does not follow a letter, as "bob@home" shows, and its handle stops at
// a dot or comma. The text between anchors is still escaped.
TEST(MessageHtmlTest, BodyHtmlMakesAnchorsAndMentions) {
    struct Case {
        const char* own;
        const char* text;
        const char* html;
    } cases[] = {
        {"", "", ""},
        {"", "see https://example.com/a).",
         "see <a href=\"https://example.com/a\">https://example.com/a</a>)."},
        {"", "HTTP://EXAMPLE.COM/X", "<a href=\"HTTP://EXAMPLE.COM/X\">HTTP://EXAMPLE.COM/X</a>"},
        {"", "mail bob@home", "mail bob@home"},
        {"", "@alice, hi", "<span class='mention' data-handle='alice'>@alice</span>, hi"},
        {"", "@ alice", "@ alice"},
        {"@Alice", "hi @ALICE", "hi <span class='mention me' data-handle='ALICE'>@ALICE</span>"},
        {"@Alice", "hi @alice2", "hi <span class='mention' data-handle='alice2'>@alice2</span>"},
        {"bob", "https://host.example/@bob",
         "<a href=\"https://host.example/@bob\">https://host.example/@bob</a>"},
        {"", "https://h.example/x<y",
         "<a href=\"https://h.example/x\">https://h.example/x</a>&lt;y"},
        {"", "@alice.dev", "<span class='mention' data-handle='alice'>@alice</span>.dev"},
        {"", "\u0130 https://a.example/x",
         "\u0130 <a href=\"https://a.example/x\">https://a.example/x</a>"},
    };
    // The own handle only decides whether the "me" class is added. It is compared whole and
    // without regard to case, so "@ALICE" matches "@Alice" but "@alice2" does not, and data-handle
    // keeps the spelling from the text.
    for (const Case& c : cases)
        EXPECT_EQ(render_body_html_for(Tm(c.text), Tm(c.own)), Tm(c.html)) << c.text;
}

TEST(MessageHtmlTest, OwnMentionTestFollowsTheHandleRules) {
    // With no own handle nothing can match, whatever the text mentions.
    EXPECT_FALSE(mentions_handle(Tm("hi @bob"), QString()));
    // Leading '@' and '$' signs are dropped from the own handle before comparing, so "@@$bob" is
    // looked up as "bob".
    EXPECT_TRUE(mentions_handle(Tm("hi @BOB!"), Tm("@@$bob")));
    EXPECT_FALSE(mentions_handle(Tm("hi @bobby"), Tm("bob")));
    EXPECT_FALSE(mentions_handle(Tm("x@bob"), Tm("bob")));
    // An '@' inside a URL counts here, though the body renders it as an anchor.
    EXPECT_TRUE(mentions_handle(Tm("https://x.example/@bob"), Tm("bob")));
    // mentions_own_handle takes the handle from the shared channel state, so that state is reset
    // first and then changed between the two calls.
    test::reset_gui_core();
    gui_channel_state().own_handle = Tm("carol");
    EXPECT_TRUE(mentions_own_handle(Tm("@Carol look")));
    gui_channel_state().own_handle.clear();
    EXPECT_FALSE(mentions_own_handle(Tm("@carol")));
}

// An id is 'u', the message id with each other character replaced by one '_', then '_' and the
// index. For "a'\"<" the three signs give "___" and the index adds "_1", hence four underscores.
// The index is not filtered, so -1 keeps its minus sign.
TEST(MessageHtmlTest, SlotIdsKeepLettersAndDigits) {
    EXPECT_EQ(unfurl_slot_id(Tm("ab:12"), 0), Tm("uab_12_0"));
    EXPECT_EQ(unfurl_slot_id(QString(), 3), Tm("u_3"));
    EXPECT_EQ(unfurl_slot_id(Tm("x y"), -1), Tm("ux_y_-1"));
    EXPECT_EQ(unfurl_slot_id(Tm("a'\"<"), 1), Tm("ua____1"));
}

TEST(MediaUrlsTest, UrlPartsTable) {
    // User name and port are dropped from the host, but its case is kept; callers that compare
    // hosts have to fold it themselves.
    EXPECT_EQ(url_host(Tm("https://user@Host.Example:8080/p?q#f")), Tm("Host.Example"));
    EXPECT_EQ(url_host(Tm("no scheme")), QString());
    EXPECT_EQ(url_path(Tm("https://h.example/a/b?x=1#y")), Tm("/a/b"));
    // An address without a path yields "/", while a text without a scheme comes back whole as its
    // own path.
    EXPECT_EQ(url_path(Tm("https://h.example")), Tm("/"));
    EXPECT_EQ(url_path(Tm("plain")), Tm("plain"));
    EXPECT_EQ(query_param(Tm("a=1&v=XyZ&t=10"), Tm("v")), Tm("XyZ"));
    // A parameter name must match completely: "vv" does not answer for "v".
    EXPECT_EQ(query_param(Tm("vv=1"), Tm("v")), QString());
    // The segment is cut at its dot, which is how "youtu.be/abc.def" gives the id "abc" in the
    // table below.
    EXPECT_EQ(last_path_segment(Tm("/abc.def")), Tm("abc"));
    EXPECT_TRUE(url_path_ends_with(Tm("https://h.example/A.GIF?x"), Tm(".gif")));
}

// Host and path words such as "EMBED" match in any case, but the id keeps its own, since ids are
// case-sensitive. A gif page's id is what follows the last hyphen of the segment after "gifs":
// "funny-cat-Ab12" gives "Ab12". The U+0130 rows check that the id is cut at the right place even
// when lowering would lengthen the path.
TEST(MediaUrlsTest, VideoAndGifIdsTable) {
    struct Case {
        const char* url;
        const char* video;
        const char* gif;
    } cases[] = {
        {"https://youtu.be/abc123", "abc123", ""},
        {"https://youtu.be/abc.def", "abc", ""},
        {"https://www.youtube.com/watch?v=XyZ&t=10", "XyZ", ""},
        {"https://youtube.com/shorts/Q1w2/", "Q1w2", ""},
        {"https://www.youtube.com/EMBED/Id9", "Id9", ""},
        {"https://m.youtube.com/feed", "", ""},
        {"https://notyoutube.com/watch?v=k", "k", ""},
        {"https://giphy.com/gifs/funny-cat-Ab12", "", "Ab12"},
        {"https://media.giphy.com/media/Zz9/clip.gif", "", "Zz9"},
        {"https://h.example/clip.gif", "", ""},
        {"youtube.com/watch?v=x", "", ""},
        {"https://www.youtube.com/\u0130/embed/Id9", "Id9", ""},
        {"https://giphy.com/\u0130\u0130\u0130\u0130\u0130\u0130\u0130/gifs/x/y-Ab12", "", "x"},
    };
    // Both functions run on each row, so a video address must also yield no gif id, and the
    // reverse.
    for (const Case& c : cases) {
        EXPECT_EQ(video_id(Tm(c.url)), Tm(c.video)) << c.url;
        EXPECT_EQ(gif_id(Tm(c.url)), Tm(c.gif)) << c.url;
    }
}

TEST(MediaUrlsTest, SourcesAndEmbedsTable) {
    struct Case {
        const char* url;
        bool media;
        const char* embed;
    } cases[] = {
        {"https://giphy.com/gifs/funny-cat-Ab12", true,
         "<img class=\"gif\" data-anim=\"https://i.giphy.com/Ab12.gif\" "
         "src=\"https://i.giphy.com/Ab12.gif\" alt=\"\">"},
        {"https://media.giphy.com/media/Zz9/clip.gif", true,
         "<img class=\"gif\" data-anim=\"https://media.giphy.com/media/Zz9/clip.gif\" "
         "src=\"https://media.giphy.com/media/Zz9/clip.gif\" alt=\"\">"},
        {"https://h.example/clip.GIFV?x=1", true,
         "<video autoplay loop muted playsinline src=\"https://h.example/clip.mp4?x=1\"></video>"},
        {"https://h.example/a.png", false, "<img src=\"https://h.example/a.png\" alt=\"\">"},
        {"https://h.example/a.webp", true,
         "<img class=\"gif\" data-anim=\"https://h.example/a.webp\" "
         "src=\"https://h.example/a.webp\" alt=\"\">"},
        {"https://media.tenor.com/a.png", false,
         "<img class=\"gif\" data-anim=\"https://media.tenor.com/a.png\" "
         "src=\"https://media.tenor.com/a.png\" alt=\"\">"},
        {"https://h.example/page", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_media_url(Tm(c.url)), c.media) << c.url;
        EXPECT_EQ(render_embeds(Tm(c.url)), Tm(c.embed)) << c.url;
    }
    // The frame is checked at both ends because its origin parameter must equal page_origin(); the
    // referrer policy value between them is left open.
    const QString frame = render_embeds(Tm("https://youtu.be/abc123"));
    EXPECT_TRUE(
        frame.startsWith(Tm("<iframe src=\"https://www.youtube-nocookie.com/embed/abc123?rel=0&"
                            "modestbranding=1&playsinline=1&origin=") +
                         page_origin() + Tm("\" referrerpolicy=")))
        << frame.toStdString();
    EXPECT_TRUE(frame.endsWith(Tm(" allowfullscreen></iframe>")));
}

// A raw quote in an address would close the src attribute early and turn the rest into a new
// attribute. video_id hands back the quote untouched, so the escaping has to happen where the
// embed is built.
TEST(MediaUrlsTest, EmbedAttributesStayEscaped) {
    const QString html = render_embeds(Tm("https://h.example/a\"onerror=\"x.gif"));
    EXPECT_FALSE(html.contains(Tm("\"onerror")));
    EXPECT_TRUE(html.contains(Tm("&quot;onerror=&quot;")));
    EXPECT_EQ(video_id(Tm("https://youtu.be/a\"b")), Tm("a\"b"));
    EXPECT_FALSE(render_embeds(Tm("https://youtu.be/a\"b")).contains(Tm("a\"b")));
}

TEST(MediaUrlsTest, StripMediaUrlsCollapsesBlanks) {
    // Removing the URL leaves blanks on both sides of it; they shrink to a single one.
    EXPECT_EQ(strip_media_urls(Tm("look  https://h.example/a.gif   now")), Tm("look now"));
    EXPECT_EQ(strip_media_urls(Tm(" https://h.example/a.gif\t")), QString());
    EXPECT_EQ(strip_media_urls(Tm("keep https://h.example/a.png")),
              Tm("keep https://h.example/a.png"));
    // A line feed is not treated as a blank to collapse, so the line break before the removed URL
    // survives.
    EXPECT_EQ(strip_media_urls(Tm("a\nhttps://youtu.be/abc123 b")), Tm("a\n b"));
}

TEST(PageProtocolTest, JsonQuoteAndFieldTable) {
    // The control character \x01 is dropped rather than escaped, and the accented letter is
    // written as itself.
    EXPECT_EQ(json_quote(Tm("a\"b\\c\nd\te\x01") + QChar(0x00e9)),
              Tm("\"a\\\"b\\\\c\\nd\\te\u00e9\""));
    EXPECT_EQ(json_quote(Tm("\r")), Tm("\"\\r\""));
    // The sample mixes an escaped quote, a negative number, a fraction, and a blank or line feed
    // before a value. Numbers come back as text and stop at the dot, so 12.5 reads as "12".
    const QString m = Tm("{\"type\":\"react\",\"id\":\"a\\\"b\",\"x\":-12,\"y\": 12.5,\"n\":\n7}");
    EXPECT_EQ(json_field(m, Tm("type")), Tm("react"));
    EXPECT_EQ(json_field(m, Tm("id")), Tm("a\"b"));
    EXPECT_EQ(json_field(m, Tm("x")), Tm("-12"));
    EXPECT_EQ(json_field(m, Tm("y")), Tm("12"));
    EXPECT_EQ(json_field(m, Tm("n")), Tm("7"));
    EXPECT_EQ(json_field(m, Tm("url")), QString());
    // A string without its closing quote yields what is there. A backslash is dropped and the next
    // character kept, so the two characters \n read as the letter n.
    EXPECT_EQ(json_field(Tm("{\"u\":\"a\\nb"), Tm("u")), Tm("anb"));
    EXPECT_EQ(colour_hex(qRgb(0x36, 0x38, 0x3A)), Tm("#36383A"));
}

TEST(PageProtocolTest, ExternalUrlsAreOnlyHttpAndHttps) {
    test::reset_gui_core();
    QStringList opened;
    // The hook records instead of opening. It refers to the local list, so it must not be called
    // once this test has returned.
    gui_hooks().open_url = [&](const QString& url) { opened.append(url); };
    for (const char* url :
         {"https://example.com/a?b=1", "HTTP://Example.com/", "javascript:alert(1)",
          "JaVaScRiPt:alert(1)", "data:text/html,<b>x</b>", "file:///etc/passwd",
          "vnpage://velkonode.invalid/chat.html", "mailto:a@b.example", "https://", ""}) {
        open_external_url(Tm(url));
    }
    EXPECT_EQ(opened, (QStringList{Tm("https://example.com/a?b=1"), Tm("http://example.com/")}));
    test::reset_gui_core();
}

TEST(PageProtocolTest, NavigationStaysOnlyOnThePageOrigin) {
    const QString origin = page_origin();
    for (const QString& url : {origin, origin + Tm("/chat.html"), origin + Tm("?x"),
                               origin + Tm("#y"), Tm("about:blank"), Tm("data:text/html,x")}) {
        EXPECT_TRUE(navigation_stays_in_view(url)) << url.toStdString();
    }
    // Beginning with the origin is not enough: the next character must be '/', '?', '#' or the
    // end, or else a longer host name would pass as the page's own.
    for (const QString& url :
         {origin + Tm(".evil.example/"), origin + Tm("x"), Tm("https://example.com/"),
          Tm("file:///etc/passwd"), Tm("javascript:alert(1)")}) {
        EXPECT_FALSE(navigation_stays_in_view(url)) << url.toStdString();
    }
    // A page file is a bare name: no folder part, no leading dot, no blank and no percent escape.
    EXPECT_TRUE(is_page_file_name(Tm("chat.html")));
    for (const char* bad : {"", "../x.html", ".hidden", "a/b.html", "a b", "x%2fy"})
        EXPECT_FALSE(is_page_file_name(Tm(bad))) << bad;
}

TEST(ThemeTablesTest, TablesFollowThemeAndBrightness) {
    EXPECT_EQ(theme_table(0, true)[7], 0xFF50FFDCu);
    EXPECT_EQ(theme_table(1, false)[3], 0xFF962852u);
    EXPECT_EQ(theme_table(2, true)[15], 0xFFC49840u);
    // Any other theme value means the first theme.
    EXPECT_EQ(theme_table(5, false), theme_table(0, false));
    // Negative values fall back as well, so the theme needs a check at both ends before it is used
    // as an index.
    EXPECT_EQ(theme_table(-1, true), theme_table(0, true));
    EXPECT_EQ(tool_window_table(2, false).text, 0xFF281C0Cu);
    EXPECT_EQ(caption_colour(false), 0xFF828486u);
    EXPECT_EQ(caption_text_colour(true), 0xFFD6D8DAu);
}

}  // namespace
}  // namespace vn
