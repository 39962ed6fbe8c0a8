// The tool windows' pure rules as tables: the report's encoding and limit,
// join-fee answers, the lock-token length, users-present texts at their
// boundaries, snapshot names and quoted paths, favourite channels added with
// clipping and case duplicates, the layout formulas, and the read-me pages.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "gui/dialogs/dialog_rules.h"
#include "gui/dialogs/list_window_hooks.h"
#include "gui/dialogs/readme_pages.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/list_files.h"
#include "gui/shell/ui_flows.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

// The favourites, threads, conversations and window slots are shared state, so a reset on both
// sides keeps one test's entries out of the next.
class DialogRulesTest : public ::testing::Test {
  protected:
    void SetUp() override { test::reset_gui_core(); }
    void TearDown() override { test::reset_gui_core(); }
};

// The control character U+001E, which stands for a line break inside an encoded report.
const QString RS = QString(QChar(0x1e));

// Encoding and checking are separate steps: encode_report_text trims and joins the lines but does
// not shorten, and report_length_ok then judges the encoded text.
TEST_F(DialogRulesTest, ReportsTravelOnOneLineWithinTwoThousandBytes) {
    const QString euro = QString(QChar(0x20ac));  // three bytes in UTF-8
    struct Case {
        QString text;
        QString encoded;
        bool ok;
    };
    // CR followed by LF counts as one break; other pairs, such as "\n\r" or "\r\r", count as two.
    // Blanks, tabs and breaks at the ends go, while the inner tab stays. The limit is 2000 UTF-8
    // bytes: 666 euro signs and two letters make 1998 + 2 and pass, whereas 1000 euro signs make
    // 3000 and fail. An empty report fails too.
    const std::vector<Case> cases = {
        {"one\r\ntwo\r\nthree", "one" + RS + "two" + RS + "three", true},
        {"a\n\nb", "a" + RS + RS + "b", true},
        {"a\r\rb", "a" + RS + RS + "b", true},
        {"a\n\rb", "a" + RS + RS + "b", true},
        {"\r\n  keep\tinner  \t\n", "keep\tinner", true},
        {" \t\r\n\r \n\t", "", false},
        {QString(2000, QLatin1Char('a')), QString(2000, QLatin1Char('a')), true},
        {QString(2001, QLatin1Char('a')), QString(2001, QLatin1Char('a')), false},
        {euro.repeated(1000), euro.repeated(1000), false},
        {euro.repeated(666) + "ab", euro.repeated(666) + "ab", true},
    };
    for (const Case& c : cases) {
        const QString encoded = encode_report_text(c.text);
        EXPECT_EQ(encoded, c.encoded) << c.text.left(40).toStdString();
        // Whatever the input, no raw line break may be left, or the report would no longer travel
        // as one line.
        EXPECT_FALSE(encoded.contains(QLatin1Char('\r')) || encoded.contains(QLatin1Char('\n')));
        EXPECT_EQ(report_length_ok(encoded), c.ok) << c.text.left(40).toStdString();
    }
}

// Both bounds are included: 0.00001 and 1 pass, 0.0000099 and 1.0000001 do not.
TEST_F(DialogRulesTest, JoinFeesArePlainDecimalsWithinTheBounds) {
    struct Case {
        const char* answer;
        bool ok;
        double value;
    };
    // The whole answer has to be a number, so a unit, a second point or a decimal comma refuses
    // it. Blanks around it are fine, even a leading line break. Exponents, a plus sign and
    // hexadecimal floats are read as well: "0x1p-3" is 1 divided by 8, or 0.125. Since 1e-6 is a
    // valid number but below the minimum, it fails on the bounds.
    const std::vector<Case> cases = {
        {"1", true, 1.0},
        {"0.00001", true, 0.00001},
        {"0.00001000", true, 0.00001},
        {".5", true, 0.5},
        {" 0.5 \t", true, 0.5},
        {"1.0000001", false, 0},
        {"0.0000099", false, 0},
        {"0", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"0.5 BSV", false, 0},
        {"1e-3", true, 0.001},
        {"0x1p-3", true, 0.125},
        {"inf", false, 0},
        {"nan", false, 0},
        {"0,5", false, 0},
        {"-0.5", false, 0},
        {"+0.5", true, 0.5},
        {"0.5.1", false, 0},
        {"1e-4", true, 0.0001},
        {"\n0.5", true, 0.5},
        {"1e-6", false, 0},
        {".", false, 0},
    };
    for (const Case& c : cases) {
        // Starts below the lowest fee, so an accepted answer that left the value unset would fail
        // the comparison.
        double value = -1;
        EXPECT_EQ(parse_join_fee(QString::fromLatin1(c.answer), &value), c.ok) << c.answer;
        // The value is checked for accepted answers alone; after a refusal nothing is promised
        // about it.
        if (c.ok) {
            EXPECT_DOUBLE_EQ(value, c.value) << c.answer;
        }
    }
}

// 64 letters and "_0" make 66 characters, the shortest length that passes. The blanks are trimmed
// before the check, so padding cannot lift 65 characters over the limit: the last case is 69 long
// before trimming.
TEST_F(DialogRulesTest, LockTokensMustBeLongerThanSixtyFiveCharacters) {
    const QString origin = QString(64, QLatin1Char('a')) + QStringLiteral("_0");
    EXPECT_TRUE(lock_token_ok(trim_blanks_tabs(QStringLiteral(" \t") + origin + " ")));
    EXPECT_FALSE(lock_token_ok(trim_blanks_tabs(origin.left(65))));
    EXPECT_FALSE(lock_token_ok(trim_blanks_tabs(QStringLiteral("  ") + origin.left(65) + "\t ")));
}

TEST_F(DialogRulesTest, PresenceTextsAtTheirBoundaries) {
    const std::int64_t now = 1'700'000'000;
    GuiChannelState& s = gui_channel_state();
    s.own_handle = QStringLiteral("alice");
    // The user is put in the friends list too, to show that "You" wins over "Friend". "Bob" has a
    // capital although the cases ask for "bob".
    s.friends = {{QStringLiteral("alice"), {}}, {QStringLiteral("Bob"), {}}};
    struct Case {
        const char* handle;
        std::int64_t last;
        const char* text;
        bool green;
    };
    // Ages are cut to whole units: 3599 seconds give 59 minutes and 86399 give 23 hours. Below 180
    // seconds counts as active, as does a time in the future, which clocks that disagree can
    // produce. A last time of 0 means no time is known and reads "Present". The green mark follows
    // the time alone, so "You" can be green or not.
    const std::vector<Case> cases = {
        {"alice", now - 7200, "You", false},
        {"@ALICE", now, "You", true},
        {"bob", now - 7200, "Friend - 2 h ago", false},
        {"bob", now - 179, "Friend - Active just now", true},
        {"bob", now - 180, "Friend - 3 min ago", false},
        {"carol", 0, "Present", false},
        {"carol", now + 50, "Active just now", true},
        {"carol", now - 3599, "59 min ago", false},
        {"carol", now - 3600, "1 h ago", false},
        {"carol", now - 86399, "23 h ago", false},
        {"carol", now - 86400, "Seen earlier", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(present_seen_text(QString::fromLatin1(c.handle), c.last, now),
                  QString::fromLatin1(c.text))
            << c.handle << " " << c.last;
        EXPECT_EQ(present_is_green(c.last, now), c.green) << c.handle << " " << c.last;
    }
    // The argument is a tick count: ticks 0, 4 and 11 show one, two and three dots, and 12 starts
    // again with one. That fits four ticks for each dot.
    EXPECT_EQ(present_looking_text(0), QStringLiteral("Looking up who is here."));
    EXPECT_EQ(present_looking_text(4), QStringLiteral("Looking up who is here.."));
    EXPECT_EQ(present_looking_text(11), QStringLiteral("Looking up who is here..."));
    EXPECT_EQ(present_looking_text(12), QStringLiteral("Looking up who is here."));
}

TEST_F(DialogRulesTest, SnapshotNamesAndQuotedPaths) {
    struct Case {
        const char* channel;
        const char* name;
    };
    // Each character that cannot stand in a file name becomes its own underscore, so the six in a
    // row after "y" give six. Control characters are replaced too, and outer blanks are trimmed.
    // An empty name, "(no channel)" and "CHANNEL Ban" all fall back to "channel".
    const std::vector<Case> cases = {
        {"a/b:c", "a_b_c.vnch"},
        {"(no channel)", "channel.vnch"},
        {"CHANNEL Ban", "channel.vnch"},
        {"  lobby  ", "lobby.vnch"},
        {"", "channel.vnch"},
        {"x<y>|?*\"\\z", "x_y______z.vnch"},
        {"tab\x01here", "tab_here.vnch"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(snapshot_default_name(QString::fromLatin1(c.channel)),
                  QString::fromLatin1(c.name));
}

// The picked path goes on the command line as it is, in one pair of quotes the
// node takes off again; a path no command line can carry has no quoted form.
TEST_F(DialogRulesTest, PickedPathsAreQuotedAsPickedOrRefused) {
    struct Case {
        QString path;
        // No value means the path is refused, which callers must tell apart from a quoted path.
        std::optional<QString> quoted;
    };
    // Inner quotes are neither doubled nor escaped, and blanks at the end stay, because changing
    // either would name another file. Tabs and U+2028 pass as ordinary characters. CR, LF and NUL
    // refuse the path wherever they stand.
    const std::vector<Case> cases = {
        {QStringLiteral("/tmp/plain.vnch"), QStringLiteral("\"/tmp/plain.vnch\"")},
        {QStringLiteral("/tmp/a\"b.vnch"), QStringLiteral("\"/tmp/a\"b.vnch\"")},
        {QStringLiteral("/tmp/\"lead.vnch"), QStringLiteral("\"/tmp/\"lead.vnch\"")},
        {QStringLiteral("/tmp/trail\""), QStringLiteral("\"/tmp/trail\"\"")},
        {QStringLiteral("/tmp/\"\""), QStringLiteral("\"/tmp/\"\"\"")},
        {QStringLiteral("/tmp/my \"odd\" dir/a b.vnch"),
         QStringLiteral("\"/tmp/my \"odd\" dir/a b.vnch\"")},
        {QStringLiteral("/tmp/ spaced .vnch "), QStringLiteral("\"/tmp/ spaced .vnch \"")},
        {QStringLiteral("/tmp/tab\there.vnch"), QStringLiteral("\"/tmp/tab\there.vnch\"")},
        {QStringLiteral("/tmp/\u00e9t\u00e9 \u2028.vnch"),
         QStringLiteral("\"/tmp/\u00e9t\u00e9 \u2028.vnch\"")},
        {QStringLiteral("/tmp/two\nlines.vnch"), std::nullopt},
        {QStringLiteral("/tmp/two\rlines.vnch"), std::nullopt},
        {QStringLiteral("/tmp/crlf\r\n"), std::nullopt},
        {QStringLiteral("/tmp/nul") + QChar(0) + QStringLiteral("cut.vnch"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quote_path(c.path), c.quoted) << c.path.toStdString();
}

// A list box that keeps its rows as text.
class RowRecorder : public ListBoxSink {
  public:
    void clear_rows() override { rows.clear(); }
    // Writes the item number behind the text, as in "Lobby#1", so a single string comparison
    // covers both what a row shows and which entry it stands for.
    void add_row(const QString& text, int item) override {
        rows.append(text + QLatin1Char('#') + QString::number(item));
    }
    QStringList rows;
};

TEST_F(DialogRulesTest, FavouriteChannelsAreClippedAndKeptOnceWhateverTheirCase) {
    // Adding a favourite writes a file, so the data folder is a temporary one while this test
    // runs.
    test::TempDataFolder data;
    RowRecorder box;
    set_channel_list_box(&box);
    // Each answer takes another path: a new name with blanks to trim, two repeats in other cases,
    // a name over the limit, and a blank one that adds nothing.
    QStringList answers = {"  Lobby  ", "lobby", " LOBBY", "a channel name longer than twenty",
                           "   "};
    // Stands in for the prompt window and hands its text over raw. The fourth answer exceeds the
    // limit passed to the prompt, so favourites_add has to clip it itself.
    list_window_hooks().prompt = [&answers](const PromptParams& r, QString* out) {
        EXPECT_EQ(r.max_chars, 20);
        *out = answers.takeFirst();
        return true;
    };
    QList<int> selected;
    // One call for each prepared answer; a sixth would take from an empty list.
    for (int i = 0; i < 5; ++i)
        favourites_add(nullptr, [&selected](int row) { selected.append(row); });
    EXPECT_EQ(favourite_channels(), (QStringList{"Lobby", "a channel name longe"}));
    // The callback ran for the two repeats and not for the new names. Its row counts from 0, while
    // the item numbers in the list box count from 1.
    EXPECT_EQ(selected, (QList<int>{0, 0}));
    EXPECT_EQ(box.rows, (QStringList{"Lobby#1", "a channel name longe#2"}));
    EXPECT_TRUE(data.read(QStringLiteral("vn_channels.txt")).contains("Lobby"));
    // The box is a local object, so its pointer must be withdrawn before the test returns.
    set_channel_list_box(nullptr);
}

TEST_F(DialogRulesTest, ThreadRowsShowOnlyTheCurrentChannelNumberedFromOne) {
    gui_channel_state().current_channel = QStringLiteral("garden");
    // The channel " GARDEN " still matches "garden", so blanks and case are ignored. The second
    // entry has no name and no handle, which forces the fallbacks checked below.
    followed_threads() = {ThreadEntry{"r1", "kitchen", "Ann", "ann", "first", 10, 10},
                          ThreadEntry{"r2", " GARDEN ", "", "", "root text", 20, 5},
                          ThreadEntry{"r3", "garden", "Bea", "", "third", 5, 5}};
    RowRecorder box;
    set_tool_list_box(ToolList::Threads, &box);
    fill_threads_list();
    // The kitchen thread is skipped and does not use up a number, so r2 is item 1 and r3 is item
    // 2. An item number is therefore a place in the filtered list, not in followed_threads().
    EXPECT_EQ(box.rows, (QStringList{"(thread)#1", "Bea#2"}));
    // With neither name nor handle the title is "(thread)" and the avatar key falls back to the
    // root id.
    const ToolRow nameless = thread_row(1, QString());
    EXPECT_EQ(nameless.avatar_key, QStringLiteral("r2"));
    EXPECT_EQ(nameless.subtitle, QStringLiteral("root text"));
    // The badge is on when the first number of an entry exceeds the second: 20 against 5 for r2.
    // Equal numbers, 5 and 5 for r3, leave it off.
    EXPECT_TRUE(nameless.accent_badge);
    EXPECT_FALSE(thread_row(2, QString()).accent_badge);
    EXPECT_EQ(thread_root_at(2), QStringLiteral("r3"));
    EXPECT_TRUE(thread_row(0, QStringLiteral("x")).placeholder);

    // The list is filled again after the channel changes, and item 1 then leads to another root.
    // The title is "@ann" although the entry also has the name "Ann", so the handle comes first.
    gui_channel_state().current_channel = QStringLiteral("Kitchen");
    fill_threads_list();
    EXPECT_EQ(box.rows, QStringList{"@ann#1"});
    EXPECT_EQ(thread_root_at(1), QStringLiteral("r1"));
    followed_threads().clear();
    fill_threads_list();
    // The placeholder carries item 0, and thread_root_at(0) is empty, so choosing it opens
    // nothing.
    EXPECT_EQ(box.rows, QStringList{"No followed threads in this channel#0"});
    EXPECT_TRUE(thread_root_at(0).isEmpty());
    set_tool_list_box(ToolList::Threads, nullptr);
}

TEST_F(DialogRulesTest, ConversationRowsCarryTheLastMessageAndTheUnreadMark) {
    // Bob's entry has 100 against 50 and counts as unread; carol's has 100 on both sides and does
    // not.
    dm_entries() = {DmEntry{"bob", "see you", "bob", 100, 50},
                    DmEntry{"carol", "ok", "alice", 100, 100}};
    const ToolRow bob = dm_list_row(1, QString());
    EXPECT_EQ(bob.title, QStringLiteral("@bob"));
    EXPECT_EQ(bob.subtitle, QStringLiteral("see you"));
    EXPECT_TRUE(bob.accent_badge);
    EXPECT_FALSE(dm_list_row(2, QString()).accent_badge);
    // Items count from 1, so with two entries 3 is past the end and gives the placeholder. Item 0
    // has no peer.
    EXPECT_TRUE(dm_list_row(3, QStringLiteral("none")).placeholder);
    EXPECT_EQ(dm_peer_at(2), QStringLiteral("carol"));
    EXPECT_TRUE(dm_peer_at(0).isEmpty());
}

TEST_F(DialogRulesTest, LayoutsKeepTheirMinimumsWhenShrunk) {
    struct Case {
        ListWindowKind kind;
        QSize client;
        int index;
        QRect place;
    };
    // Contacts at 464 wide: 464 - 32 = 432, less a gap of 16 and halved is 208, so the second list
    // starts at 16 + 208 + 16 = 240. At 200 wide the minimum of 280 applies and each half is 132.
    // Threads and Present use a gap of 12: 410 - 32 - 12 = 366 gives buttons of 183, the second at
    // 211. The last DmList button ends 16 before the right edge: 260 + 114 = 374 of 390.
    const std::vector<Case> cases = {
        // Contacts: halves of max(cx - 32, 280); lists at least 80 high.
        {ListWindowKind::Contacts, {464, 380}, 1, QRect(16, 40, 208, 212)},
        {ListWindowKind::Contacts, {464, 380}, 3, QRect(240, 40, 208, 212)},
        {ListWindowKind::Contacts, {200, 200}, 1, QRect(16, 40, 132, 80)},
        {ListWindowKind::Contacts, {464, 380}, 8, QRect(16, 332, 432, 32)},
        // Threads: two buttons side by side.
        {ListWindowKind::Threads, {410, 430}, 3, QRect(211, 382, 183, 32)},
        {ListWindowKind::Threads, {100, 100}, 1, QRect(16, 42, 160, 80)},
        // Spending: 200 wide at the least, the chart at least 80 high.
        {ListWindowKind::Spend, {220, 200}, 0, QRect(16, 194, 200, 80)},
        {ListWindowKind::Spend, {500, 500}, 4, QRect(230, 122, 254, 28)},
        {ListWindowKind::SpendZoom, {100, 100}, 0, QRect(16, 16, 200, 80)},
        // Users present: buttons split the width.
        {ListWindowKind::Present, {400, 430}, 3, QRect(206, 382, 178, 32)},
        {ListWindowKind::DmList, {390, 340}, 4, QRect(260, 296, 114, 32)},
        {ListWindowKind::Favourites, {376, 440}, 1, QRect(16, 56, 344, 324)},
    };
    for (const Case& c : cases) {
        const QList<QRect> places = tool_window_layout(c.kind, c.client);
        // Stops the test before places is indexed past its end.
        ASSERT_GT(places.size(), c.index);
        EXPECT_EQ(places[c.index], c.place) << static_cast<int>(c.kind) << " " << c.index;
    }
    // Margins of 12 leave 126 of the 150 pixels, so the minimum width of 200 applies to both
    // parts.
    EXPECT_EQ(legal_viewer_layout(QSize(150, 100)),
              (QList<QRect>{QRect(12, 12, 200, 80), QRect(12, 56, 200, 32)}));
    // The report window opens 12 to the right of its owner: 100 + 300 + 12 = 412. For an owner at
    // 1500 that would start at 1812 and run off a screen 1920 wide, so it goes to the left, 572
    // before the owner's edge, at 928.
    EXPECT_EQ(report_window_origin(QRect(100, 50, 300, 456), 1920), QPoint(412, 50));
    EXPECT_EQ(report_window_origin(QRect(1500, 50, 300, 456), 1920), QPoint(928, 50));
}

TEST_F(DialogRulesTest, SavedPlacesAreRaisedBeforeTheWindowsArePlaced) {
    // A reference into the shared layout: raise_saved_size changes the slot itself, and the new
    // size is read back through the same name.
    WindowSlot& threads = layout_slot(SlotKind::Threads);
    threads = WindowSlot{10, 20, 350, 390, true, true, {}};
    raise_saved_size(ListWindowKind::Threads);
    EXPECT_EQ(QSize(threads.width, threads.height), QSize(410, 430));
    WindowSlot& contacts = layout_slot(SlotKind::Contacts);
    contacts = WindowSlot{10, 20, 400, 300, true, true, {}};
    raise_saved_size(ListWindowKind::Contacts);
    EXPECT_EQ(QSize(contacts.width, contacts.height), QSize(464, 380));
    // The favourites window keeps its place under the slot kind ChannelList, so the two enums do
    // not share names here.
    WindowSlot& faves = layout_slot(SlotKind::ChannelList);
    faves = WindowSlot{10, 20, 300, 300, true, true, {}};
    raise_saved_size(ListWindowKind::Favourites);
    EXPECT_EQ(QSize(faves.width, faves.height), QSize(376, 440));
}

// A contacts window saved larger than the screen it opens on (saved on a
// bigger one) is cut to that screen's work area, as Qt reports it, but never
// below its opening size.
TEST_F(DialogRulesTest, ASavedContactsSizeIsCutToTheWorkArea) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Qt returns null when there is no screen, and the next line would then dereference it.
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    // The cases are built from the real work area, so they hold on whatever screen runs the test.
    // Width and height are cut separately. With an area 800 wide, a saved width of 850 becomes
    // 800; with one 400 wide, 450 becomes 464, because the opening size wins over the cut.
    const struct {
        QSize saved;
        QSize placed;
    } cases[] = {
        {area.size() + QSize(900, 700), area.size().expandedTo(QSize(464, 380))},
        {QSize(area.width() + 50, 400), QSize(std::max(area.width(), 464), 400)},
        {QSize(500, area.height() + 50), QSize(500, std::max(area.height(), 380))},
    };
    for (const auto& c : cases) {
        WindowSlot& contacts = layout_slot(SlotKind::Contacts);
        // The slot starts at the work area's own corner, so the window belongs to this screen.
        contacts =
            WindowSlot{area.x(), area.y(), c.saved.width(), c.saved.height(), true, true, {}};
        raise_saved_size(ListWindowKind::Contacts);
        EXPECT_EQ(QSize(contacts.width, contacts.height), c.placed) << c.saved.width();
    }
}

TEST_F(DialogRulesTest, TheFeeListCarriesEveryChargeAndTheTextPagesTheirSections) {
    // The page is checked at its start, its end and a few rows. The rest rests on the counts
    // below, which must change with any charge or section added.
    const QString fees = fee_list_html();
    EXPECT_TRUE(fees.startsWith("<!DOCTYPE html><html><head><meta charset='utf-8'><style>" +
                                page_css() + ".sec h2{text-transform:uppercase;"));
    EXPECT_TRUE(fees.contains("<h1>VelkoNode fee list</h1>"));
    EXPECT_TRUE(
        fees.contains("<div class='row'><span>Claim channel admin</span><span>1.00000000 "
                      "BSV</span></div>"));
    // This charge has two parts, and the row shows them as a sum instead of adding them up.
    EXPECT_TRUE(fees.contains("<span>Ban a handle</span><span>0.00001000 + 0.00001000 BSV</span>"));
    EXPECT_TRUE(fees.contains("<div class='sec'><h2>Notes</h2><div class='note'>The sidebar"));
    EXPECT_TRUE(fees.endsWith("</div></div></body></html>"));
    EXPECT_EQ(fees.count("<div class='sec'>"), 6);
    EXPECT_EQ(fees.count("<div class='row'>"), 17);
    struct Page {
        QString html;
        const char* heading;
        int sections;
    };
    // The four text pages share one frame, so the same three checks serve them all; the heading
    // and the number of sections are what differ.
    for (const Page& p :
         {Page{about_page_html(), "About", 9}, Page{terms_page_html(), "Terms of use", 10},
          Page{privacy_page_html(), "Privacy policy", 8}, Page{legals_page_html(), "Legals", 6}}) {
        EXPECT_TRUE(p.html.contains(QStringLiteral("<h1>") + p.heading + "</h1><p class='copy'>"));
        EXPECT_EQ(p.html.count("<div class='sec'><h2>"), p.sections) << p.heading;
        EXPECT_TRUE(p.html.endsWith("</p></div></body></html>"));
    }
    const QString css = page_css();
    // The check stops at the "#", so the colour itself is left open.
    EXPECT_TRUE(css.startsWith("html,body{margin:0;background:#"));
    EXPECT_TRUE(css.endsWith(";font-size:11px;margin:8px 2px 4px;line-height:1.5;}"));
}

}  // namespace
}  // namespace vn
