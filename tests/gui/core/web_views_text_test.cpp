// Pure text work of the web views: preview scans and cards, the version
// token, the spend log file and chart page.
#include <gtest/gtest.h>

#include <limits>

#include <QString>

#include "gui/views/spend_log.h"
#include "gui/views/update_check.h"
#include "gui/views/url_preview.h"

namespace vn {
namespace {

// The rows fix that attribute order, quote style and letter case of names make no difference,
// while the value comes back byte for byte: "A &amp;amp; B " keeps its entity and its trailing
// blank. A missing tag, a missing content attribute and an empty one all give the same empty text,
// so a caller can't tell them apart.
TEST(UrlPreviewText, MetaAndTitleScans) {
    struct Case {
        const char* html;
        const char* key;
        const char* meta;
    } cases[] = {
        {R"(<meta property="og:title" content="Hello">)", "og:title", "Hello"},
        {R"(<meta content='X' property="og:title">)", "og:title", "X"},
        {R"(<META PROPERTY='OG:TITLE' CONTENT="KeepCase">)", "og:title", "KeepCase"},
        {R"(<meta name="twitter:image" content="//cdn/i.png">)", "twitter:image", "//cdn/i.png"},
        {R"(<meta property="og:title" content="">)", "og:title", ""},
        {R"(<meta property="og:title">)", "og:title", ""},
        {R"(<meta property="og:title" content="A &amp; B ">)", "og:title", "A &amp; B "},
        {R"(no tags)", "og:title", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(meta_content(c.html, c.key), c.meta) << c.html;
    // The tag matches in any letter case and may carry attributes; the text between keeps its own
    // case.
    EXPECT_EQ(page_title("<html><TITLE lang=x>Not Found</Title>"), "Not Found");
    // Without a closing tag there is no title, rather than the rest of the page.
    EXPECT_EQ(page_title("<title>open"), "");
    // The first '>' after "<title" belongs to the closing tag here, so no closing tag follows the
    // place where the text would start. The result must be empty and not a slice whose end lies
    // before its start.
    EXPECT_EQ(page_title("<title</title>>"), "");
}

TEST(UrlPreviewText, JsonScanUrlRunsAndPostIds) {
    EXPECT_EQ(json_string_field(R"({"a":{"text" :  "a\u00e9b"}})", "text"), "ab");
    // The short escapes are decoded, and an escaped quote does not end the value.
    EXPECT_EQ(json_string_field(R"({"text":"line\nnext\"q"})", "text"), "line\nnext\"q");
    // A value that is not a string counts as missing.
    EXPECT_EQ(json_string_field(R"({"text":5})", "text"), "");
    // The input breaks off right after a backslash. The scan must stop at the end of the text and
    // keep the lone backslash.
    EXPECT_EQ(json_string_field(R"({"text":"end\)", "text"), "end\\");
    const std::string body = R"({"u":"https://a/x.jpg","v":"https://b/v.mp4?x=1"})";
    // The match lies in the middle of an address, so the result has to reach back to the start of
    // that address and forward to the closing quote, query included. Starting at the first "https"
    // of the body would return the .jpg address for ".mp4".
    EXPECT_EQ(find_url_containing(body, ".mp4"), "https://b/v.mp4?x=1");
    EXPECT_EQ(find_url_containing(body, ".jpg"), "https://a/x.jpg");
    EXPECT_EQ(find_url_containing(body, ".png"), "");
    EXPECT_EQ(social_post_id(QStringLiteral("https://x.com/u/status/123?s=1")), "123");
    // "Status" matches in any case, but the id keeps its letters as written and ends at the next
    // slash, as it ends at '?' in the row above.
    EXPECT_EQ(social_post_id(QStringLiteral("https://twitter.com/u/Status/9Ab/photo")), "9Ab");
    EXPECT_EQ(social_post_id(QStringLiteral("https://example.com/u/status/123")), "");
    EXPECT_EQ(social_post_id(QStringLiteral("https://x.com/u/")), "");
    // Full lower-casing turns U+0130 into two characters, so an offset found in a lowered copy no
    // longer fits the original text. The id must still come out whole.
    EXPECT_EQ(social_post_id(QString::fromUtf8("https://x.com/\u0130/status/77")), "77");
}

// Canned answers replace the network. An empty PreviewFetch stands for a failed fetch, and a page
// is treated by its content type, in any letter case: an image or video type is shown as media,
// text/html is scanned for a card. When both fetches fail, a card is still built, with the host as
// title and the address as description.
TEST(UrlPreviewText, SlotHtmlFromFetches) {
    struct Case {
        const char* url;
        PreviewFetch api;   // answer of the mirror API
        PreviewFetch page;  // answer of the page itself
        // A fragment the result must contain, not the whole html. In the first row "T &amp;amp; U"
        // becomes "T &amp;amp;amp; U", because the scanned title is not decoded before it is
        // escaped for the card, and "//cdn.h.example" gains "https:".
        const char* want;
    } cases[] = {
        {"https://h.example/p",
         {},
         {true,
          R"(<title>T &amp; U</title><meta property="og:image" content="//cdn.h.example/i.png">)",
          "text/html"},
         R"(<div class="card" data-href="https://h.example/p"><img src="https://cdn.h.example/i.png" alt=""><div class="meta"><div class="title">T &amp;amp; U</div><div class="host">h.example</div></div></div>)"},
        {"https://h.example/p",
         {},
         {true, "<meta name='og:image' content='/i.png'>", "text/html"},
         R"(<div class="card" data-href="https://h.example/p"><img src="/i.png" alt=""><div class="meta"><div class="host">h.example</div></div></div>)"},
        {"https://h.example/a", {}, {true, "", "IMAGE/GIF"}, "gif"},
        {"https://h.example/v", {}, {true, "", "video/mp4"}, "<video"},
        {"https://dead.example/x",
         {},
         {},
         R"(<div class="card" data-href="https://dead.example/x"><div class="meta"><div class="title">dead.example</div><div class="desc">https://dead.example/x</div><div class="host">dead.example</div></div></div>)"},
        {"https://x.com/u/status/77",
         {true, R"({"name":"Ann","text":"hi","m":"https://v/a.mp4"})", ""},
         {},
         "<video autoplay loop muted playsinline src=\"https://v/a.mp4\"></video><div "
         "class=\"card\" data-href=\"https://x.com/u/status/77\"><div class=\"meta\"><div "
         "class=\"title\">Ann</div><div class=\"desc\">hi</div>"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> asked;
        const QString html =
            build_unfurl_html(QString::fromLatin1(c.url), [&](const std::string& u) {
                asked.push_back(u);
                // The address asked for picks the answer, so the x.com row gets its name, text and
                // video only if the builder really asks an address with "api." in it.
                return u.find("api.") != std::string::npos ? c.api : c.page;
            });
        EXPECT_TRUE(html.contains(QString::fromUtf8(c.want))) << c.url << "\n"
                                                              << html.toStdString();
    }
    EXPECT_TRUE(is_unfurl_candidate(QStringLiteral("HTTPS://h.example/")));
    EXPECT_FALSE(is_unfurl_candidate(QStringLiteral("https://h.example/a.gif")));
    EXPECT_FALSE(is_unfurl_candidate(QStringLiteral("ftp://h.example/")));
}

// The build number is the whole part times 1000 plus the fraction filled up on the right to three
// digits: 3.01 gives 3000 + 10 = 3010, and "3." gives 3000. Four decimals, other characters, blank
// text or a whole part above 100000 give -1. Where both quote styles occur, the double-quoted id
// wins although it comes later, hence 4000 and not 9000.
TEST(UpdateCheck, VersionTokens) {
    struct Case {
        const char* page;
        int build;
    } cases[] = {
        {R"(<b id="VN-version"> 3.004 </b>)", 3004},
        {R"(<b id="VN-version">3.003</b>)", 3003},
        {R"(<b id='VN-version'>10.5</b>)", 10500},
        {R"(<b id=VN-version>7</b>)", 7000},
        {R"(<b id="VN-version">3.</b>)", 3000},
        {R"(<b id="VN-version">3.01</b>)", 3010},
        {R"(<b id="VN-version">100000</b>)", 100000000},
        {R"(<b id="VN-version">3.0040</b>)", -1},
        {R"(<b id="VN-version">3.a</b>)", -1},
        {R"(<b id="VN-version">3,004</b>)", -1},
        {R"(<b id="VN-version">100001.0</b>)", -1},
        {R"(<b id="VN-version">v3.004</b>)", -1},
        {R"(<b id="VN-version">   </b>)", -1},
        {R"(<b id='VN-version'>9</b><b id="VN-version">4</b>)", 4000},
        {"no element", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_version_token(c.page), c.build) << c.page;
}

TEST(SpendLog, FileLinesAndAmountTexts) {
    // Kept are the times 100, 200, 300 and 400. Leading blanks, a tab between the numbers and a
    // trailing word are accepted; a zero time, a negative amount and a line without numbers are
    // dropped. The line of 130 blanks must neither add a record nor stop the reading before "400
    // 1".
    const std::string file =
        "100 5\n  200\t7\n0 3\n5 -2\nabc\n300 9 extra\n" + std::string(130, ' ') + "\n400 1";
    const std::vector<SpendRecord> got = parse_spend_log(file);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1].time, 200);
    EXPECT_EQ(got[1].amount, 7);
    EXPECT_EQ(got[3].time, 400);
    // The short form divides by 100000000 and trims trailing zeros, so 12500000 gives 0.125. A
    // negative amount shows as 0.
    struct Amount {
        std::int64_t sats;
        const char* text;
    } amounts[] = {{0, "0"},          {-4, "0"},         {50000000, "0.5"},  {1200000000, "12"},
                   {10000, "0.0001"}, {1, "0.00000001"}, {12500000, "0.125"}};
    for (const Amount& a : amounts)
        EXPECT_EQ(format_bsv_short(a.sats), a.text) << a.sats;
    // The long form keeps all eight decimals and adds the unit.
    EXPECT_EQ(format_bsv(12000), "0.00012000 BSV");
}

// One input is changed step by step, so the order of the blocks matters: the line chart draws the
// records set for the bars before it.
TEST(SpendLog, ChartPages) {
    SpendChartInput in;
    in.now = 1700000000;
    in.range = 0;
    // UTC keeps the labels the same in whatever time zone the test runs.
    in.local_time = false;
    in.note = QStringLiteral("note");
    // Empty: M = 1, every bar a 2 % stub, the top label one satoshi.
    QString html = render_spend_chart_html(in, 1000);
    EXPECT_TRUE(html.contains(QStringLiteral("height:720px")));
    EXPECT_EQ(html.count(QStringLiteral("height:2%;")), 24);
    // The middle label is half the top one in whole satoshis, so 1 / 2 shows as 0.
    EXPECT_TRUE(
        html.contains(QStringLiteral("<span>0.00000001</span><span>0</span><span>0</span>")));
    // One record an hour old lands in the last bucket, beside a tiny one.
    in.records = {{in.now - 3600, 50000}, {in.now - 80000, 3}};
    html = render_spend_chart_html(in, 168);
    EXPECT_TRUE(html.contains(QStringLiteral("<span>0.0005</span>")));
    // The full bar is followed directly by the label row, which proves that it is the last one.
    EXPECT_TRUE(
        html.contains(QStringLiteral("height:100%;'></div></div></div><div class='xlabs'>")));
    // 3 of 50000 would round down to no height at all. A bucket with any spending gets 4 %, which
    // sets it apart from the 2 % stub of an empty one.
    EXPECT_EQ(html.count(QStringLiteral("height:4%;")), 1);
    // Line style: the largest bucket at y 10, empty ones on y 190.
    in.style = 1;
    html = render_spend_chart_html(in, 168);
    EXPECT_TRUE(html.contains(QStringLiteral("1000,10 ")));
    // The point list starts in the corner 0,200, below the first bucket at 0,190.
    EXPECT_TRUE(html.contains(QStringLiteral("points='0,200 0,190 ")));
    // All time with a record 400 days old: 16 buckets of 25 days, month/year labels.
    in.range = 4;
    in.style = 0;
    in.records = {{in.now - 400 * 86400, 10}};
    html = render_spend_chart_html(in, 168);
    EXPECT_EQ(html.count(QStringLiteral("<div class='col'>")), 16);
    EXPECT_TRUE(html.contains(QStringLiteral("<span>10/22</span>")));  // Oct 2022
}

TEST(SpendLog, HugeAmountsFromTheFileStopAtTheLargestTotal) {
    constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
    SpendChartInput in;
    in.now = 1700000000;
    in.range = 0;
    in.local_time = false;
    // The first two records fall into the same last bucket, where a plain 64-bit sum would
    // overflow; the total has to stop at kMost. The third lies in an earlier bucket.
    in.records = {{in.now - 3600, kMost}, {in.now - 3500, kMost}, {in.now - 80000, kMost / 2}};
    QString html = render_spend_chart_html(in, 168);
    EXPECT_TRUE(
        html.contains(QStringLiteral("height:100%;'></div></div></div><div class='xlabs'>")));
    // kMost / 2 is rounded down, so it is just under half and its percentage is cut to 49.
    // Multiplying by 100 before dividing would overflow 64 bits here.
    EXPECT_EQ(html.count(QStringLiteral("height:49%;")), 1);
    EXPECT_TRUE(html.contains(QStringLiteral("<span>") + format_bsv_short(kMost) +
                              QStringLiteral("</span>")));
    in.style = 1;
    html = render_spend_chart_html(in, 168);
    EXPECT_TRUE(html.contains(QStringLiteral("1000,10 ")));
    // The all-time total reads the shared log instead of a chart input and must stop at the same
    // limit.
    spend_log() = in.records;
    EXPECT_EQ(spend_all_time_total_text(), format_bsv(kMost));
    // The log is shared by the whole process, so records left in it would reach later tests.
    spend_log().clear();
}

}  // namespace
}  // namespace vn
