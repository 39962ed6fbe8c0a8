// The conversation windows' rules without a display: thread lines, outgoing
// text and prompt checks, the menus' rows per state, the hidden list, mention
// inserts, the context menu's geometry, tile colours and the DM cascade.
#include <gtest/gtest.h>

#include <vector>

#include "gui/dialogs/conversation_logic.h"
#include "gui/dialogs/list_row_painter.h"
#include "gui/dialogs/theme_menu.h"
#include "gui/shell/chat_lines.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "gui/shell/window_layout.h"
#include "gui/views/look.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

// Sixty-four characters, all lower case. The thread test uses the upper-case form as a root that
// must not match, and in the menu test the lines that get row 11 all carry this id.
const QString kThreadRootId = QStringLiteral("ab").repeated(32);

// Sets the fields these tests rely on and leaves the others at their defaults. The name is "Bob"
// whatever the handle, so a check on authorship has to go by the handle. The text is built from
// the id, which keeps lines apart.
ChatLine make_line(const QString& id, const QString& kind, const QString& root, qint64 time,
                   const QString& handle = QStringLiteral("bob")) {
    ChatLine line;
    line.id = id;
    line.kind = kind;
    line.root = root;
    line.time = time;
    line.handle = handle;
    line.name = QStringLiteral("Bob");
    line.text = QStringLiteral("text of ") + id;
    return line;
}

// Flattens a menu to its ids, so that rows, order and dividers compare as one vector. A separator
// becomes 0 whatever id it carries, which works as long as no real row uses 0.
std::vector<int> ids_of(const QList<ThemeMenuItem>& rows) {
    std::vector<int> ids;
    for (const ThemeMenuItem& r : rows)
        ids.push_back(r.separator ? 0 : r.id);
    return ids;
}

// Chat lines, hidden ids, contacts and settings are shared by the whole process, so each test here
// begins with a reset and leaves one behind.
class ConversationLogicTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::reset_gui_core();
        ui_settings().timestamps = false;
        // Stored with a capital on purpose: the cases write it as "@alice", "alice" and "ALICE",
        // so telling own lines from others has to ignore case and a leading mark.
        gui_channel_state().own_handle = QStringLiteral("Alice");
    }
    void TearDown() override { test::reset_gui_core(); }

    // Appends straight to the friends list with no command sent and no check for duplicates. The
    // handle is kept as written, while the menu tests look it up in other spellings such as
    // "$Carol".
    void befriend(const char* handle) {
        gui_channel_state().friends.append(ContactEntry{QString::fromLatin1(handle), {}});
    }
    void block(const char* handle) {
        gui_channel_state().blocked.append(ContactEntry{QString::fromLatin1(handle), {}});
    }
};

// Lines are stored out of time order. Those expected come back at times 100, 150, 200, 300, 300
// and 400, and each line left out breaks one rule: a note, a hidden id, another root, or a root in
// the wrong case.
TEST_F(ConversationLogicTest, ThreadLinesAreTheRootAndItsRepliesOldestFirstWithoutNotesOrHidden) {
    store_chat_line(make_line(QStringLiteral("a1"), QStringLiteral("reply"), kThreadRootId, 200),
                    -1, -1);
    store_chat_line(make_line(kThreadRootId, QStringLiteral("say"), QString(), 100), -1, -1);
    store_chat_line(make_line(QStringLiteral("b1"), QStringLiteral("reply"), kThreadRootId, 150),
                    -1, -1);
    store_chat_line(make_line(QStringLiteral("n1"), QStringLiteral("note"), kThreadRootId, 120), -1,
                    -1);
    store_chat_line(make_line(QStringLiteral("h1"), QStringLiteral("reply"), kThreadRootId, 130),
                    -1, -1);
    store_chat_line(
        make_line(QStringLiteral("o1"), QStringLiteral("reply"), QStringLiteral("x"), 140), -1, -1);
    // Lines d and c share time 300. Although d is stored first, c is expected first, so equal
    // times must not fall back to the order of storing; here they come out by id.
    store_chat_line(make_line(QStringLiteral("d"), QStringLiteral("reply"), kThreadRootId, 300), -1,
                    -1);
    store_chat_line(make_line(QStringLiteral("c"), QStringLiteral("reply"), kThreadRootId, 300), -1,
                    -1);
    // An echo whose id still starts with "pending:" belongs to the thread like any other reply.
    store_chat_line(
        make_line(QStringLiteral("pending:9"), QStringLiteral("reply"), kThreadRootId, 400), -1,
        -1);
    // Roots are compared with their case. At time 160 this reply would stand between b1 and a1 if
    // the upper-case root matched.
    store_chat_line(
        make_line(QStringLiteral("r2"), QStringLiteral("reply"), kThreadRootId.toUpper(), 160), -1,
        -1);
    // Hidden after it was stored, so the filter has to work when the thread is read, not when a
    // line arrives.
    hidden_ids().insert(QStringLiteral("h1"));

    QStringList order;
    for (const ChatLine* line : thread_lines(kThreadRootId))
        order.append(line->id);
    EXPECT_EQ(order,
              (QStringList{kThreadRootId, QStringLiteral("b1"), QStringLiteral("a1"),
                           QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("pending:9")}));
    // An empty root must give an empty list, not the lines whose own root field is empty. The
    // stored thread root is such a line and would otherwise turn up here.
    EXPECT_TRUE(thread_lines(QString()).isEmpty());
}

// Two questions pick the colour: whether the kind is "whisper", and whether the handle is the
// user's own. "say" and "reply" share the same pair of colours.
TEST_F(ConversationLogicTest, ThreadLinesWearTheColoursOfTheirKindAndAuthor) {
    const struct {
        const char* kind;
        const char* handle;
        int role;
    } cases[] = {
        {"whisper", "@alice", kOwnWhisperColour}, {"whisper", "bob", kOtherWhisperColour},
        {"say", "alice", kOwnMessageColour},      {"say", "bob", kOtherMessageColour},
        {"reply", "ALICE", kOwnMessageColour},    {"reply", "bob", kOtherMessageColour},
    };
    for (const auto& c : cases) {
        // The root stays empty even for the replies, so the colour has to come from the kind and
        // the handle alone.
        const ChatLine line = make_line(kThreadRootId, QString::fromLatin1(c.kind), QString(), 100,
                                        QString::fromLatin1(c.handle));
        EXPECT_EQ(thread_line_colour_role(line), c.role) << c.kind << " by " << c.handle;
    }
}

// The limit counts bytes after encoding, not characters, and a text over it is refused whole
// instead of being cut.
TEST_F(ConversationLogicTest, OutgoingTextIsCleanedAndLimitedTo250Utf8Bytes) {
    struct Case {
        QString raw;
        OutgoingVerdict verdict;
        QString text;
    };
    // Three bytes in UTF-8. 83 of them make 249 bytes and pass; 84 make 252 and fail, although 84
    // characters would be far below a limit counted in characters.
    const QString euro = QString(QChar(0x20AC));
    // CR and LF each turn into one blank and are not merged, so "a\r\nb" becomes "a" and "b" with
    // two blanks between. Blanks and tabs at the ends go, and a text with nothing left is Empty. A
    // text that is too long still comes back in full.
    const std::vector<Case> cases = {
        {QString(), OutgoingVerdict::Empty, {}},
        {QStringLiteral("  \r\n \t"), OutgoingVerdict::Empty, {}},
        {QStringLiteral("a\r\nb"), OutgoingVerdict::Ok, QStringLiteral("a  b")},
        {QStringLiteral("  hi there "), OutgoingVerdict::Ok, QStringLiteral("hi there")},
        {QString(250, QLatin1Char('x')), OutgoingVerdict::Ok, QString(250, QLatin1Char('x'))},
        {QString(251, QLatin1Char('x')), OutgoingVerdict::TooLong, QString(251, QLatin1Char('x'))},
        {euro.repeated(83), OutgoingVerdict::Ok, euro.repeated(83)},
        {euro.repeated(84), OutgoingVerdict::TooLong, euro.repeated(84)},
        {euro.repeated(100), OutgoingVerdict::TooLong, euro.repeated(100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.left(20).toStdString());
        const OutgoingText out = check_outgoing_text(c.raw);
        EXPECT_EQ(out.verdict, c.verdict);
        // For an empty verdict the text is left unchecked, so callers should go by the verdict.
        if (c.verdict != OutgoingVerdict::Empty) {
            EXPECT_EQ(out.text, c.text);
        }
    }
}

// Trailing blanks are cut before the length is measured: twenty characters and three blanks pass a
// limit of 20. Leading blanks stay, and a tab stops the cutting, so "  lobby \t " loses just its
// last blank.
TEST_F(ConversationLogicTest, PromptValuesAreTrimmedAndHeldToTheirLimit) {
    struct Case {
        QString raw;
        int max;
        QString text;
        bool too_long;
        bool ok;
    };
    // A max of 0 means no limit, as the 300 characters show. An empty value is not ok, yet it is
    // not too_long either, so the two flags tell the two refusals apart. The 21 characters come
    // back uncut.
    const std::vector<Case> cases = {
        {QStringLiteral("lobby  "), 20, QStringLiteral("lobby"), false, true},
        {QStringLiteral("   "), 0, QString(), false, false},
        {QStringLiteral("  lobby \t "), 0, QStringLiteral("  lobby \t"), false, true},
        {QString(), 20, QString(), false, false},
        {QString(21, QLatin1Char('c')), 20, QString(21, QLatin1Char('c')), true, false},
        {QString(20, QLatin1Char('c')) + QStringLiteral("   "), 20, QString(20, QLatin1Char('c')),
         false, true},
        {QString(300, QLatin1Char('c')), 0, QString(300, QLatin1Char('c')), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.left(24).toStdString());
        const PromptResult v = check_prompt_value(c.raw, c.max);
        EXPECT_EQ(v.text, c.text);
        EXPECT_EQ(v.too_long, c.too_long);
        EXPECT_EQ(v.ok, c.ok);
    }
}

// The four authors cover the contact states: bob is in neither list, erin is a friend, dave is
// blocked, and carol is both. The ids are matched in order, with 0 for the divider.
TEST_F(ConversationLogicTest, MessageMenuRowsFollowTheLineAndTheAuthor) {
    befriend("carol");
    block("carol");
    block("dave");
    befriend("erin");
    hidden_ids().insert(QStringLiteral("hid"));
    struct Case {
        const char* what;
        ChatLine line;
        QString url;
        std::vector<int> ids;
    };
    const QString gif = QStringLiteral("https://example.com/cat.gif");
    // Row 11 needs a say or reply with a settled id, so the whisper and the pending echo lack it.
    // Row 6 comes with a media address, and 9 replaces 8 once the line is hidden; an empty id gets
    // neither. Without a handle, row 12 and the contact rows drop out. The user's own line keeps
    // 12 but has no divider and no contact rows. A friend gets 3 in place of 2, a blocked author 5
    // in place of 4, and a blocked stranger gets neither 2 nor 3.
    const std::vector<Case> cases = {
        {"say by a stranger",
         make_line(kThreadRootId, QStringLiteral("say"), {}, 1, QStringLiteral("bob")),
         QString(),
         {11, 1, 7, 8, 0, 12, 10, 2, 4}},
        {"own line",
         make_line(kThreadRootId, QStringLiteral("say"), {}, 1, QStringLiteral("@alice")),
         QString(),
         {11, 1, 7, 8, 12}},
        {"pending echo",
         make_line(QStringLiteral("pending:5"), QStringLiteral("say"), {}, 1,
                   QStringLiteral("Alice")),
         QString(),
         {1, 7, 8, 12}},
        {"whisper",
         make_line(kThreadRootId, QStringLiteral("whisper"), {}, 1, QStringLiteral("erin")),
         QString(),
         {1, 7, 8, 0, 12, 10, 3, 4}},
        {"friend and blocked",
         make_line(kThreadRootId, QStringLiteral("reply"), {}, 1, QStringLiteral("$Carol")),
         QString(),
         {11, 1, 7, 8, 0, 12, 10, 3, 5}},
        {"blocked only with media",
         make_line(kThreadRootId, QStringLiteral("say"), {}, 1, QStringLiteral("dave")),
         gif,
         {11, 1, 7, 8, 6, 0, 12, 10, 5}},
        {"not a media url",
         make_line(kThreadRootId, QStringLiteral("say"), {}, 1, QString()),
         QStringLiteral("https://example.com/page"),
         {11, 1, 7, 8}},
        {"hidden, no id, no handle",
         make_line(QStringLiteral("hid"), QStringLiteral("note"), {}, 1, QString()),
         QString(),
         {1, 7, 9}},
        {"empty id",
         make_line(QString(), QStringLiteral("say"), {}, 1, QString()),
         QString(),
         {1, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ids_of(message_menu_rows(c.line, c.url)), c.ids);
    }
    // The label trims the handle and writes one "@" but keeps the author's capital, while the
    // lookup still finds the blocked "dave".
    const QList<ThemeMenuItem> rows = message_menu_rows(
        make_line(kThreadRootId, QStringLiteral("say"), {}, 1, QStringLiteral(" @Dave ")), {});
    EXPECT_EQ(rows.last().text, ui_text("unblock") + QStringLiteral(" @Dave"));
}

TEST_F(ConversationLogicTest, UserMenuRowsFollowTheContactLists) {
    befriend("fred");
    befriend("gina");
    block("gina");
    block("hal");
    struct Case {
        const char* handle;
        std::vector<int> ids;
    };
    // Contact rows follow the same pattern as in the message menu: friend fred gets 3 and 4, gina
    // who is also blocked gets 3 and 5, blocked hal just 5, and stranger ivy 2 and 4. The user's
    // own handle and a blank one give no menu at all, so callers must cope with an empty list.
    const std::vector<Case> cases = {
        {"fred", {7, 6, 1, 0, 3, 4}},
        {"gina", {7, 6, 1, 0, 3, 5}},
        {"$HAL ", {7, 6, 1, 0, 5}},
        {"ivy", {7, 6, 1, 0, 2, 4}},
        {"@alice", {}},
        {"  ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        EXPECT_EQ(ids_of(user_menu_rows(QString::fromLatin1(c.handle))), c.ids);
    }
    // Index 4 is the first row after the divider: ivy's rows are 7, 6, 1, 0, 2, 4. The "$" typed
    // before the handle is shown as "@".
    EXPECT_EQ(user_menu_rows(QStringLiteral(" $ivy")).at(4).text,
              ui_text("friend") + QStringLiteral(" @ivy"));
    // Commands take the bare handle, so the mark and the outer blanks are stripped. An id that is
    // no contact action, such as the one for DMs, yields an empty string.
    EXPECT_EQ(contact_command(kUserMenuFriend, QStringLiteral("@ivy ")),
              QStringLiteral("friend ivy"));
    EXPECT_EQ(contact_command(kUserMenuUnblock, QStringLiteral("$hal")),
              QStringLiteral("unblock hal"));
    EXPECT_TRUE(contact_command(kUserMenuDm, QStringLiteral("ivy")).isEmpty());
    // Reactions take the eight ids 21 to 28, clear of the ids expected in the menus above, which
    // end at 12. The first id past the range gives an empty string.
    EXPECT_EQ(reaction_of_menu_id(21), QStringLiteral("up"));
    EXPECT_EQ(reaction_of_menu_id(28), QStringLiteral("party"));
    EXPECT_TRUE(reaction_of_menu_id(29).isEmpty());
    EXPECT_EQ(reaction_menu_rows().size(), 8);
}

TEST_F(ConversationLogicTest, HiddenListNewestFirstThenUnknownIdsThenThePlaceholder) {
    // With nothing hidden there is still one row, and its empty id is what marks it as a
    // placeholder. The size is asserted because first() must not be called on an empty list.
    ASSERT_EQ(hidden_list_rows().size(), 1);
    EXPECT_TRUE(hidden_list_rows().first().id.isEmpty());
    EXPECT_EQ(hidden_list_rows().first().text, ui_text("hidden_empty"));

    store_chat_line(make_line(QStringLiteral("old"), QStringLiteral("say"), {}, 10), -1, -1);
    store_chat_line(make_line(QStringLiteral("new"), QStringLiteral("say"), {}, 20), -1, -1);
    // Stored but not hidden, so it must stay out of the list although it is the newest line.
    store_chat_line(make_line(QStringLiteral("shown"), QStringLiteral("say"), {}, 30), -1, -1);
    // Sixty-four characters with no stored line behind them. Such an id is shown by its first 12
    // characters and "...", while the unknown id "short" gets the bare text.
    const QString long_id = QStringLiteral("cd").repeated(32);
    for (const QString& id :
         {QStringLiteral("old"), QStringLiteral("new"), QStringLiteral("short"), long_id})
        hidden_ids().insert(id);
    const QList<HiddenRow> rows = hidden_list_rows();
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[0].id, QStringLiteral("new"));
    EXPECT_EQ(rows[1].id, QStringLiteral("old"));
    EXPECT_EQ(rows[1].text, format_line_prefix(*find_chat_line(QStringLiteral("old"))));
    EXPECT_EQ(rows[2].text, ui_text("hidden_unknown") + QStringLiteral("  ") + long_id.left(12) +
                                QStringLiteral("..."));
    EXPECT_EQ(rows[3].text, ui_text("hidden_unknown"));

    // The limit is 96 characters including the dots: 96 pass unchanged, and 97 are cut to 93 plus
    // "...", which is 96 again.
    EXPECT_EQ(clip_hidden_row_text(QString(96, QLatin1Char('x'))), QString(96, QLatin1Char('x')));
    EXPECT_EQ(clip_hidden_row_text(QString(97, QLatin1Char('x'))),
              QString(93, QLatin1Char('x')) + QStringLiteral("..."));
}

// The insert ends in a blank, and starts with one when the character before the cursor is neither
// a blank nor a line break. In "hi" that gives no leading blank at 0 but one at 1 and 2. A blank
// handle inserts nothing.
TEST_F(ConversationLogicTest, AMentionGetsABlankOnlyAfterAnotherCharacter) {
    struct Case {
        const char* text;
        int start;
        const char* handle;
        const char* insert;
    };
    const std::vector<Case> cases = {
        {"", 0, "@bob", "@bob "},   {"hi", 2, "$Bob ", " @Bob "}, {"hi ", 3, "bob", "@bob "},
        {"a\n", 2, "bob", "@bob "}, {"hi", 0, "bob", "@bob "},    {"hi", 1, "bob", " @bob "},
        {"x", 1, " ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(mention_insert_text(QString::fromLatin1(c.text), c.start,
                                      QString::fromLatin1(c.handle)),
                  QString::fromLatin1(c.insert));
    }
}

// Six pixels of padding lie above and below, a row is 32 high and a separator 8. The first row
// therefore covers 6 to 37, the separator 38 to 45 and the second row 46 to 77.
TEST(ThemeMenuGeometryTest, HitTestHeightWidthAndPlacement) {
    const QList<ThemeMenuItem> items{
        {5, QStringLiteral("a"), false}, {0, QString(), true}, {7, QStringLiteral("b"), false}};
    struct Hit {
        int y;
        int row;
    };
    for (const Hit& h : std::vector<Hit>{
             {5, -1}, {6, 0}, {37, 0}, {38, -1}, {45, -1}, {46, 2}, {77, 2}, {78, -1}, {-3, -1}}) {
        SCOPED_TRACE(h.y);
        EXPECT_EQ(theme_menu_hit_test(&items, h.y), h.row);
    }
    // No item list at all is a miss rather than a crash, and so is a point on a separator,
    // whatever id it carries.
    EXPECT_EQ(theme_menu_hit_test(nullptr, 10), -1);
    const QList<ThemeMenuItem> separators{{1, {}, true}, {2, {}, true}};
    EXPECT_EQ(theme_menu_hit_test(&separators, 8), -1);
    EXPECT_EQ(theme_menu_height(items), 12 + 32 + 8 + 32);
    EXPECT_EQ(theme_menu_height({}), 12);
    // The text width grows by 40, so 200 gives 240, and the result is held between 180 and 420.
    EXPECT_EQ(theme_menu_width(0), 180);
    EXPECT_EQ(theme_menu_width(200), 240);
    EXPECT_EQ(theme_menu_width(1000), 420);

    const QRect work(0, 0, 1000, 800);
    const QSize size(200, 100);
    struct Place {
        QPoint at;
        QPoint where;
    };
    // The two axes behave differently. Past the right edge the menu slides back until it fits: 900
    // becomes 1000 - 200 = 800. Past the bottom it flips above the point: 750 becomes 750 - 100 =
    // 650, where sliding would give 700. Negative points are raised to 0.
    for (const Place& p : std::vector<Place>{{{10, 10}, {10, 10}},
                                             {{900, 10}, {800, 10}},
                                             {{10, 750}, {10, 650}},
                                             {{950, 780}, {800, 680}},
                                             {{-50, -20}, {0, 0}},
                                             {{10, 60}, {10, 60}}}) {
        SCOPED_TRACE(p.at.x());
        EXPECT_EQ(theme_menu_position(p.at, size, work), p.where);
    }
    // A menu taller than the space above the point stays inside the top.
    EXPECT_EQ(theme_menu_position({10, 750}, QSize(200, 790), work), QPoint(10, 0));
}

TEST(ListRowColourTest, TileColourHashesTheHandleKey) {
    // One hashing step for each UTF-16 unit: a second step for the zero high byte of "a" would
    // change this value. The empty string gives the untouched starting value.
    EXPECT_EQ(fnv1a_utf16(QStringLiteral("a")), 0xE40C292Cu);
    EXPECT_EQ(fnv1a_utf16(QString()), 0x811C9DC5u);
    struct Case {
        QRgb accent;
        QRgb tile;
    };
    // h("a") = 0xE40C292C: each masked byte is 0x08.
    for (const Case& c : std::vector<Case>{{qRgb(100, 150, 200), qRgb(81, 112, 150)},
                                           {qRgb(255, 255, 255), qRgb(184, 182, 187)},
                                           {qRgb(0, 0, 0), qRgb(48, 48, 48)},
                                           {qRgb(255, 0, 255), qRgb(184, 48, 187)}}) {
        EXPECT_EQ(initial_tile_colour(QStringLiteral("a"), c.accent), c.tile);
    }
    // The accent is the same on both sides, so equal tiles mean equal keys: blanks, a leading "@"
    // or "$" and case do not count, and one person keeps one colour however the handle is written.
    const QRgb accent = qRgb(70, 140, 46);
    EXPECT_EQ(initial_tile_colour(QStringLiteral("Alice"), accent),
              initial_tile_colour(QStringLiteral(" @alice"), accent));
    EXPECT_EQ(initial_tile_colour(QStringLiteral("$ALICE"), accent),
              initial_tile_colour(QStringLiteral("alice"), accent));
    // The first letter or digit is taken, in upper case, and marks before it are skipped; a handle
    // with neither gives "?".
    EXPECT_EQ(tile_initial(QStringLiteral("@bob")), QStringLiteral("B"));
    EXPECT_EQ(tile_initial(QStringLiteral("@@--")), QStringLiteral("?"));
    EXPECT_EQ(tile_initial(QStringLiteral("_9x")), QStringLiteral("9"));
}

// This test has no fixture, so it resets the shared layout itself, before its first check and
// after its last.
TEST(DmCascadeTest, NewWindowsStepFromTheDmSlotUnlessAPlacementWasSaved) {
    test::reset_gui_core();
    WindowLayout& layout = window_layout();
    // Without a saved DM placement there is no rectangle to offer, even with two windows open.
    EXPECT_FALSE(dm_window_start_rect(QStringLiteral("bob"), 2).has_value());
    layout.dm = WindowSlot{100, 120, 540, 520, true, true, QStringLiteral("x")};
    layout.dm_list.append(WindowSlot{400, 300, 600, 500, true, true, QStringLiteral("Carol")});
    layout.dm_list.append(WindowSlot{10, 10, 50, 50, false, true, QStringLiteral("dan")});
    struct Case {
        const char* peer;
        int open;
        QRect rect;
    };
    // Each window already open moves the start by 32 both ways: with two open, 100 and 120 become
    // 164 and 184. Carol's saved place wins whatever the count and is found despite the "@" and
    // the case. Dan's entry, whose first flag is false, is passed over and he joins the cascade.
    for (const Case& c : std::vector<Case>{{"bob", 0, {100, 120, 540, 520}},
                                           {"bob", 1, {132, 152, 540, 520}},
                                           {"bob", 2, {164, 184, 540, 520}},
                                           {"@carol", 2, {400, 300, 600, 500}},
                                           {"dan", 1, {132, 152, 540, 520}}}) {
        SCOPED_TRACE(c.peer);
        EXPECT_EQ(dm_window_start_rect(QString::fromLatin1(c.peer), c.open), c.rect);
    }
    test::reset_gui_core();
}

}  // namespace
}  // namespace vn
