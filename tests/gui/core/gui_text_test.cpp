// The GUI's text and handle helpers and the two ways of taking a tagged line apart.
#include <gtest/gtest.h>

#include "gui/shell/gui_channel_state.h"
#include "gui/shell/gui_text.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

// Each test starts from a reset core because the handle tests write into the shared
// gui_channel_state(), and an own handle or friend left there would decide the next test. The trim
// and tag tests only compare returned strings.
class GuiTextTest : public ::testing::Test {
  protected:
    void SetUp() override { test::reset_gui_core(); }
};

using test::US;

// The two ends follow different rules: blanks and tabs go on both, but CR and LF go only at the
// end, so "\r\nabc \t\r\n" becomes "\r\nabc".
TEST_F(GuiTextTest, TrimKeepsLeadingLineBreaksAndDropsTrailingRuns) {
    struct Case {
        QString in, out;
    } cases[] = {
        {QStringLiteral("\r\nabc \t\r\n"), QStringLiteral("\r\nabc")},
        {QStringLiteral(" \t x y \t"), QStringLiteral("x y")},
        {QStringLiteral(" \t \t"), QString()},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trim(c.in), c.out) << c.in.toStdString();
}

// Outer blanks go first, then the run of @ and $ in any mix. The run ends at the first other
// character: in "$ @Carol" the blank after the $ ends it, so the @ stays.
TEST_F(GuiTextTest, HandlesLoseBlanksAndLeadingSigilsButKeepTheirCase) {
    struct Case {
        QString in, normal, key;
    } cases[] = {
        {QStringLiteral("  @$@Alice \t"), QStringLiteral("Alice"), QStringLiteral("alice")},
        {QStringLiteral("@Bob@Example.com"), QStringLiteral("Bob@Example.com"),
         QStringLiteral("bob@example.com")},
        {QStringLiteral("@@@"), QString(), QString()},
        {QStringLiteral("$ @Carol"), QStringLiteral("@Carol"), QStringLiteral("@carol")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalize_handle(c.in), c.normal) << c.in.toStdString();
        EXPECT_EQ(handle_key(c.in), c.key) << c.in.toStdString();
    }
}

TEST_F(GuiTextTest, IgnoringCaseFoldsOnlyAsciiLetters) {
    EXPECT_TRUE(iequals(QStringLiteral("Velko NODE"), QStringLiteral("velko node")));
    EXPECT_TRUE(iequals(QString(), QString()));
    // These are the capital and small form of one letter, which a Unicode-aware comparison would
    // call equal.
    EXPECT_FALSE(iequals(QStringLiteral("caf\u00C9"), QStringLiteral("caf\u00E9")));
    EXPECT_FALSE(iequals(QStringLiteral("abc"), QStringLiteral("abcd")));
}

TEST_F(GuiTextTest, OwnHandleNeedsBothSidesKnown) {
    // Two empty handles would compare equal, so an unknown own handle must never match; otherwise
    // a line without a handle would pass as the user's own.
    EXPECT_FALSE(is_self_handle(QString()));
    gui_channel_state().own_handle = QStringLiteral("Alice");
    EXPECT_FALSE(is_self_handle(QString()));
    EXPECT_TRUE(is_self_handle(QStringLiteral(" @ALICE ")));
    EXPECT_FALSE(is_self_handle(QStringLiteral("alice2")));
}

TEST_F(GuiTextTest, FriendsAndBlockedCompareWithoutCase) {
    gui_channel_state().friends = {{QStringLiteral("Bob"), {}}};
    gui_channel_state().blocked = {{QStringLiteral("Mallory"), {}}};
    EXPECT_TRUE(is_friend(QStringLiteral("@bob")));
    // The whole name has to match, not just its beginning.
    EXPECT_FALSE(is_friend(QStringLiteral("bobby")));
    EXPECT_TRUE(is_blocked(QStringLiteral("$MALLORY")));
    EXPECT_FALSE(is_blocked(QStringLiteral("Bob")));
}

TEST_F(GuiTextTest, TagPayloadIsTheTrimmedTextAfterTheFirstSeparator) {
    const QString tag = QStringLiteral("[VN-LOOKUP]");
    struct Case {
        QString line, tag, payload;
    } cases[] = {
        {tag + US + QStringLiteral(" on \t"), tag, QStringLiteral("on")},
        {tag + QStringLiteral(" off"), tag, QStringLiteral("off")},
        {tag + US + QStringLiteral("a") + US + QStringLiteral("b"), tag,
         QStringLiteral("a") + US + QStringLiteral("b")},
        {QStringLiteral("x ") + tag + US + QStringLiteral("on"), tag, QString()},
        {QStringLiteral("free") + US + QStringLiteral("text"), QString(), QStringLiteral("text")},
    };
    // A tag counts only at the start of the line. With an empty tag, the payload is what follows
    // the first separator.
    for (const Case& c : cases)
        EXPECT_EQ(tag_payload(c.line, c.tag), c.payload);
}

TEST_F(GuiTextTest, TagFieldsDropOnlyALeadingEmptyField) {
    const QString tag = QStringLiteral("[VN-X]");
    struct Case {
        QString line;
        QStringList fields;
    } cases[] = {
        {tag, {}},
        {tag + US, {QString()}},
        {tag + US + QStringLiteral("a") + US + US, {QStringLiteral("a"), QString(), QString()}},
        {tag + US + US + QStringLiteral("b"), {QString(), QStringLiteral("b")}},
        {tag + QStringLiteral("id") + US + QStringLiteral("b"),
         {QStringLiteral("id"), QStringLiteral("b")}},
    };
    // The results match a split of the text after the tag that loses its first part if empty: US
    // US "b" splits into "", "", "b" and leaves "", "b".
    for (const Case& c : cases)
        EXPECT_EQ(tag_fields(c.line, tag), c.fields);
    const QStringList fields = {QStringLiteral("one")};
    // Fields count from 1, and a number outside the list gives an empty string.
    EXPECT_EQ(tag_field(fields, 1), QStringLiteral("one"));
    EXPECT_EQ(tag_field(fields, 2), QString());
    EXPECT_EQ(tag_field(fields, 0), QString());
}

}  // namespace
}  // namespace vn
