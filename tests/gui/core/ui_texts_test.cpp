// The UI text table in six languages, the lookup and the language choice.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cstring>
#include <set>
#include <string>

#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "node/core/settings.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

class UiTextsTest : public ::testing::Test {
  protected:
    void SetUp() override { test::reset_gui_core(); }
};

// The printf fields and deployment markers of a text, in order.
QStringList fields_of(const char* text) {
    // Matches %s, %d and lower-case names in braces. Other text, a doubled percent sign included,
    // is not a field by itself.
    static const QRegularExpression field(QStringLiteral("%[sd]|\\{[a-z_]+\\}"));
    QStringList out;
    auto it = field.globalMatch(QString::fromUtf8(text));
    while (it.hasNext())
        out.append(it.next().captured());
    // The matches keep their order, so a translation that swaps %s and %d gives a different list.
    return out;
}

// The tables are compared row by row against English: same key at the same position, a text that
// is not empty, and the same fields in the same order, since values are filled in by position.
TEST_F(UiTextsTest, EveryLanguageHasEveryRowWithTheEnglishFields) {
    const auto english = ui_text_rows(0);
    std::set<std::string> keys;
    for (const UiTextEntry& row : english) {
        ASSERT_NE(row.key, nullptr);
        // insert() reports false for a key already in the set, which catches a duplicate that a
        // lookup by key could never reach.
        EXPECT_TRUE(keys.insert(row.key).second) << "duplicate key " << row.key;
    }
    for (int lang = 0; lang < kUiLanguageCount; ++lang) {
        const auto rows = ui_text_rows(lang);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(std::string(ui_language_entry(lang).code) + " " + english[i].key);
            ASSERT_NE(rows[i].key, nullptr);
            EXPECT_STREQ(rows[i].key, english[i].key);
            ASSERT_NE(rows[i].text, nullptr);
            EXPECT_GT(std::strlen(rows[i].text), 0u);
            EXPECT_EQ(fields_of(rows[i].text), fields_of(english[i].text));
        }
    }
}

// A null, empty or unknown key gives an empty string. "Close" and "close" differ just in case, and
// only the second is a key.
TEST_F(UiTextsTest, LookupIsExactAndCaseSensitive) {
    struct Case {
        const char* key;
        QString text;
    } cases[] = {
        {nullptr, QString()},
        {"", QString()},
        {"no_such_key", QString()},
        {"Close", QString()},
        {"close", QStringLiteral("Close")},
        {"join_channel", QStringLiteral("JOIN CHANNEL")},
        {"add_friend", QStringLiteral("Add friend")},
        {"vns_send_fail", QStringLiteral("[VN] Could not send command to VNS.")},
        {"update_log", QStringLiteral("Newer version available: ")},
    };
    // The failure message replaces the null key of the first row, which must not be streamed as a
    // C string.
    for (const Case& c : cases)
        EXPECT_EQ(ui_text(c.key), c.text) << (c.key ? c.key : "(null)");
}

TEST_F(UiTextsTest, TheCurrentLanguageIsUsed) {
    ui_settings().language = 3;
    EXPECT_EQ(ui_text("close"), QStringLiteral("Schließen"));
    ui_settings().language = 5;
    EXPECT_EQ(ui_text("app_title"), QStringLiteral("VelkoNode"));
}

TEST_F(UiTextsTest, AMissingOrEmptyTextFallsBackToEnglish) {
    const UiTextEntry english[] = {{"a", "Alpha"}, {"b", "Beta"}, {"c", "Gamma"}};
    // This table has an empty text for "b" and no row for "c"; both must come from English, while
    // "d", found in neither, gives an empty string.
    const UiTextEntry other[] = {{"a", "Alfa"}, {"b", ""}};
    EXPECT_EQ(lookup_ui_text(other, english, "a"), QStringLiteral("Alfa"));
    EXPECT_EQ(lookup_ui_text(other, english, "b"), QStringLiteral("Beta"));
    EXPECT_EQ(lookup_ui_text(other, english, "c"), QStringLiteral("Gamma"));
    EXPECT_EQ(lookup_ui_text(other, english, "d"), QString());
}

TEST_F(UiTextsTest, DeploymentAddressesAreFilledIn) {
    const QString page = QString::fromStdString(settings().update_page_url);
    const QString domain = QString::fromStdString(settings().paymail_domain);
    for (int lang = 0; lang < kUiLanguageCount; ++lang) {
        ui_settings().language = lang;
        EXPECT_TRUE(ui_text("update_body").contains(page)) << lang;
        EXPECT_TRUE(ui_text("report_need_name").contains(QLatin1Char('@') + domain)) << lang;
        // A brace left in the text would mean that a marker was not replaced in this language.
        EXPECT_FALSE(ui_text("update_body").contains(QLatin1Char('{'))) << lang;
    }
}

TEST_F(UiTextsTest, LanguageFollowsTheSystemLocaleUntilChosen) {
    struct Case {
        const char* locale;
        int language;
    } cases[] = {{"pt_BR", 4}, {"pt_PT", 4}, {"ja_JP", 0}, {"zh_CN", 5}, {"zh_TW", 5},
                 {"de_AT", 3}, {"es_MX", 1}, {"fr_CA", 2}, {"en_GB", 0}};
    // The language part of the locale decides, not the country: both Portuguese locales give 4 and
    // both Chinese ones 5. Japanese has no table and falls to 0, English.
    for (const Case& c : cases) {
        EXPECT_EQ(language_for_locale(QLocale(QString::fromLatin1(c.locale))), c.language)
            << c.locale;
    }
    // A negative value means no choice yet. The first call detects the language and stores it, so
    // later calls return the same one.
    ui_settings().language = -1;
    const int detected = ui_language();
    EXPECT_GE(detected, 0);
    EXPECT_LE(detected, 5);
    EXPECT_EQ(ui_settings().language, detected);
    // An index past the last language is not just corrected in the result: the stored setting is
    // brought into range as well.
    ui_settings().language = 9;
    EXPECT_EQ(ui_language(), ui_settings().language);
    EXPECT_LE(ui_settings().language, 5);
}

TEST_F(UiTextsTest, FieldsAreFilledInOrder) {
    EXPECT_EQ(
        format_ui_text(ui_text("join_fee_q_admin"), {QStringLiteral("general"), QStringLiteral("bob"),
                                                QStringLiteral("0.00100000")}),
        QStringLiteral("Channel \"general\" has an admin (@bob).\nJoin fee: 0.00100000 BSV.\n\n"
                       "If you leave this channel you will need to pay the joining fee again."
                       "\n\nPay the fee and join?"));
    // One value for two fields: %d takes "5", the doubled percent sign becomes a single one, and
    // %s without a value becomes empty.
    EXPECT_EQ(format_ui_text(QStringLiteral("%d%% of %s"), {QStringLiteral("5")}),
              QStringLiteral("5% of "));
}

TEST_F(UiTextsTest, TheLanguageListIsFixed) {
    // The position is the number kept in the language setting, so changing this order would switch
    // the language of existing users.
    const char* codes[] = {"en", "es", "fr", "de", "pt", "zh"};
    for (int i = 0; i < kUiLanguageCount; ++i)
        EXPECT_STREQ(ui_language_entry(i).code, codes[i]);
    EXPECT_STREQ(ui_language_entry(5).display_name, "中文");
    // There are six languages, 0 to 5; index 6 falls back to the English entry instead of reading
    // past the list.
    EXPECT_STREQ(ui_language_entry(6).code, "en");
}

}  // namespace
}  // namespace vn
