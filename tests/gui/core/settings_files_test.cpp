// The GUI's settings files: vn_ui.txt, vn_font.txt and vn_indexer.txt read
// and written by their rules, over files in a folder of the test.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"
#include "gui/shell/userinfo_file_rules.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

// Checks how the settings files are read and written, using a temporary data folder that each test
// fills itself. Some tests pass text straight to the parsers, while others save, reset the shared
// settings object and load again, so that a value can only have come from the file. The settings
// object is global, hence the reset before and after each test.
class SettingsFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::reset_gui_core();
        ui_settings() = UiSettings{};
    }
    void TearDown() override { test::reset_gui_core(); }

    test::TempDataFolder data_;
};

TEST_F(SettingsFilesTest, WithoutAnyFileTheDefaultsHoldAndTheFirstSaveWritesBothFiles) {
    // The folder must be missing at first, so the later save is shown to create it as well as the
    // files.
    ASSERT_FALSE(QDir(data_.userinfo()).exists());
    load_ui_settings();
    const UiSettings& s = ui_settings();
    EXPECT_EQ(s.theme, 0);
    EXPECT_TRUE(s.dark);
    EXPECT_FALSE(s.sfx);
    EXPECT_EQ(s.sfx_theme, 0);
    EXPECT_TRUE(s.timestamps);
    EXPECT_EQ(s.font_px, 15);
    EXPECT_EQ(s.language, -1);
    EXPECT_TRUE(s.lookup);
    EXPECT_FALSE(s.autopay_known);
    EXPECT_EQ(s.spend_range, 1);
    EXPECT_EQ(s.spend_style, 0);
    EXPECT_EQ(s.indexer, 2);

    // Index 3 is written as the code "de" below; the file holds language codes, not indexes.
    ui_settings().language = 3;
    save_ui_settings();
    // Eleven lines less the Auto Pay line, in their order; the font alone.
    EXPECT_EQ(data_.read("vn_ui.txt"),
              QByteArray("theme=0\ndark=1\nsfx=0\nsfx_theme=0\nts=1\nfont=15\nlang=de\n"
                         "lookup=1\nspend_range=1\nspend_style=0\n"));
    EXPECT_EQ(data_.read("vn_font.txt"), QByteArray("15\n"));
    // Written through a temporary file that is gone afterwards.
    EXPECT_EQ(QDir(data_.userinfo()).entryList(QDir::Files),
              (QStringList{"vn_font.txt", "vn_ui.txt"}));
}

TEST_F(SettingsFilesTest, EverySettingSurvivesASaveAndTheNextStart) {
    UiSettings& s = ui_settings();
    // The values are given by position, so reordering the fields of UiSettings changes what this
    // line sets. They differ from the defaults where the defaults are checked, so a setting lost
    // on the way would show up.
    s = UiSettings{2, false, true, 3, false, 24, 5, false, true, true, 4, 1, 0};
    save_ui_settings();
    // A copy is needed because s refers to the shared object, which the next line sets back to its
    // defaults.
    const UiSettings saved = s;
    s = UiSettings{};
    load_ui_settings();
    EXPECT_EQ(s.theme, saved.theme);
    EXPECT_EQ(s.dark, saved.dark);
    EXPECT_EQ(s.sfx, saved.sfx);
    EXPECT_EQ(s.sfx_theme, saved.sfx_theme);
    EXPECT_EQ(s.timestamps, saved.timestamps);
    EXPECT_EQ(s.font_px, saved.font_px);
    EXPECT_EQ(s.language, saved.language);
    EXPECT_EQ(s.lookup, saved.lookup);
    EXPECT_EQ(s.autopay, saved.autopay);
    EXPECT_TRUE(s.autopay_known);
    EXPECT_EQ(s.spend_range, saved.spend_range);
    EXPECT_EQ(s.spend_style, saved.spend_style);
}

// One line of vn_ui.txt on top of the defaults (language preset to Spanish).
TEST_F(SettingsFilesTest, EachLineIsTakenOnlyWithinItsRange) {
    struct Case {
        const char* line;
        int theme, sfx_theme, font, spend_range, spend_style, language;
        bool dark;
    };
    // Pairs on either side of a limit fix the ranges: theme takes 2 but not 3, font takes 11 to 24
    // but not 10 or 25. A refused value leaves the default. Text without a number counts as 0, so
    // "dark=x" turns dark off, while "dark=2" is refused and leaves it on. Language codes are
    // trimmed and matched in either case, but "english" is no code.
    const Case cases[] = {
        {"theme=3\n", 0, 0, 15, 1, 0, 1, true},
        {"theme=2\n", 2, 0, 15, 1, 0, 1, true},
        {" theme=2\n", 0, 0, 15, 1, 0, 1, true},  // a leading blank
        {"Theme=2\n", 0, 0, 15, 1, 0, 1, true},   // another case
        {"sfx_theme=4\n", 0, 0, 15, 1, 0, 1, true},
        {"sfx_theme=3\n", 0, 3, 15, 1, 0, 1, true},
        {"font=10\n", 0, 0, 15, 1, 0, 1, true},
        {"font=25\n", 0, 0, 15, 1, 0, 1, true},
        {"font=11\n", 0, 0, 11, 1, 0, 1, true},
        {"font=24\r\n", 0, 0, 24, 1, 0, 1, true},
        {"font=-99999999999999999999\n", 0, 0, 15, 1, 0, 1, true},
        {"spend_range=5\n", 0, 0, 15, 1, 0, 1, true},
        {"spend_range=0\n", 0, 0, 15, 0, 0, 1, true},
        {"spend_style=2\n", 0, 0, 15, 1, 0, 1, true},
        {"spend_style=1\n", 0, 0, 15, 1, 1, 1, true},
        {"dark=2\n", 0, 0, 15, 1, 0, 1, true},
        {"dark=x\n", 0, 0, 15, 1, 0, 1, false},
        {"dark=\n", 0, 0, 15, 1, 0, 1, false},
        {"lang=EN\n", 0, 0, 15, 1, 0, 0, true},
        {"lang=  zh  \n", 0, 0, 15, 1, 0, 5, true},
        {"lang=english\n", 0, 0, 15, 1, 0, 1, true},
        {"lang=\n", 0, 0, 15, 1, 0, 1, true},
        {"colour=3\n", 0, 0, 15, 1, 0, 1, true},
    };
    for (const Case& c : cases) {
        UiSettings s;
        // Starting from 1 rather than the default -1 shows that a refused language line keeps the
        // earlier choice instead of clearing it.
        s.language = 1;
        read_ui_settings_text(c.line, s);
        EXPECT_EQ(s.theme, c.theme) << c.line;
        EXPECT_EQ(s.sfx_theme, c.sfx_theme) << c.line;
        EXPECT_EQ(s.font_px, c.font) << c.line;
        EXPECT_EQ(s.spend_range, c.spend_range) << c.line;
        EXPECT_EQ(s.spend_style, c.spend_style) << c.line;
        EXPECT_EQ(s.language, c.language) << c.line;
        EXPECT_EQ(s.dark, c.dark) << c.line;
    }
}

TEST_F(SettingsFilesTest, AnOverlongLineIsReadInPiecesOfAtMost127Bytes) {
    // 127 bytes of padding, then "theme=2": the second piece reads as a line.
    UiSettings s;
    // The 127 padding bytes form the first piece, which matches no key. The rest, "theme=2", is
    // then read as a line of its own.
    read_ui_settings_text(QByteArray(127, 'x') + "theme=2\n", s);
    EXPECT_EQ(s.theme, 2);
    // A "theme=" line whose number starts past byte 127 gives no number there.
    UiSettings t;
    // Preset to 2 so that a result of 0 proves the line was taken, not skipped.
    t.theme = 2;
    // The key takes 6 bytes and the zeros 121, which makes exactly 127. The final 1 falls into the
    // next piece, where it has no key, so the theme reads as 0.
    read_ui_settings_text("theme=" + QByteArray(121, '0') + "1\n", t);
    EXPECT_EQ(t.theme, 0);
}

TEST_F(SettingsFilesTest, TheFontLineOfTheSettingsFileWinsOverTheFontFile) {
    data_.write("vn_font.txt", "20\n");
    data_.write("vn_ui.txt", "font=12\n");
    load_ui_settings();
    EXPECT_EQ(ui_settings().font_px, 12);

    ui_settings() = UiSettings{};
    // With no font line in the settings file, the 20 from the font file stands.
    data_.write("vn_ui.txt", "theme=1\n");
    load_ui_settings();
    EXPECT_EQ(ui_settings().font_px, 20);
    // Numbers just outside 11 to 24, text without a number and an empty file all leave the default
    // of 15.
    for (const char* bad : {"9\n", "25\n", "abc\n", ""}) {
        UiSettings s;
        read_font_file_text(bad, s);
        EXPECT_EQ(s.font_px, 15) << bad;
    }
}

TEST_F(SettingsFilesTest, WithoutAnAutoPayLineTheChoiceStaysUnknownAndUnwritten) {
    data_.write("vn_ui.txt", "theme=1\nlang=fr\n");
    load_ui_settings();
    EXPECT_FALSE(ui_settings().autopay_known);
    save_ui_settings();
    EXPECT_FALSE(data_.read("vn_ui.txt").contains("autopay="));

    // The flag alone decides whether the line is written, so an unknown choice is not stored as a
    // plain "off".
    ui_settings().autopay_known = true;
    ui_settings().autopay = true;
    save_ui_settings();
    EXPECT_TRUE(data_.read("vn_ui.txt").contains("\nautopay=1\nspend_range="));
    EXPECT_TRUE(data_.read("vn_ui.txt").contains("\nlang=fr\n"));
}

TEST_F(SettingsFilesTest, ADetectedLanguageIsWrittenAsItsCodeAndReadBackAsAChoice) {
    ui_settings().language = -1;
    // With -1 stored, this returns the index of an actual language, and the save writes the code
    // of that same language.
    const int detected = ui_language();
    save_ui_settings();
    ui_settings() = UiSettings{};
    load_ui_settings();
    // After one save the detected language is loaded as a fixed index, so -1 does not come back.
    EXPECT_EQ(ui_settings().language, detected);
    EXPECT_TRUE(data_.read("vn_ui.txt")
                    .contains(QByteArray("lang=") + ui_language_entry(detected).code + "\n"));
}

TEST_F(SettingsFilesTest, TheIndexerFileIsReadByItsFirstWordOrDigit) {
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"JungleBus\r\n", 1}, {"1", 1},       {"2\n", 2},   {"oracle\n", 2},
        {"oi\n", 2},          {"0\n", 0},     {"WOC\n", 0}, {"woc", 0},
        {"bitails\n", 2},     {"\nwoc\n", 2}, {"\r\n", 2},  {"junglebusxyz", 1},
    };
    // Only the first line counts, so "\nwoc\n" gives 2 although "woc" gives 0. Case is ignored and
    // extra letters after a known word do no harm: "junglebusxyz" is still 1. Other words such as
    // "oracle" also give 2.
    for (const auto& c : cases)
        EXPECT_EQ(indexer_from_choice_text(c.text, 0), c.expected) << c.text;
    // An empty file keeps the current choice.
    EXPECT_EQ(indexer_from_choice_text("", 1), 1);

    data_.write("vn_indexer.txt", "junglebus\r\n");
    load_ui_settings();
    EXPECT_EQ(ui_settings().indexer, 1);
    for (int indexer : {0, 1, 2}) {
        ui_settings().indexer = indexer;
        save_indexer_choice();
        // No choice has the value -7, so the comparison below passes only if the read really set
        // the indexer.
        ui_settings().indexer = -7;
        read_gui_indexer_choice();
        EXPECT_EQ(ui_settings().indexer, indexer);
    }
    // The last pass of the loop saved indexer 2, which is stored as "oi".
    EXPECT_EQ(data_.read("vn_indexer.txt"), QByteArray("oi\n"));
    // An index outside the choices is written like index 0.
    EXPECT_EQ(indexer_file_text(7), QByteArray("woc\n"));
}

TEST_F(SettingsFilesTest, TheFontFileIsWrittenOnlyWhenTheSettingsFileWas) {
    data_.write("vn_font.txt", "13\n");
    // A folder where vn_ui.txt should be: it cannot be replaced.
    ASSERT_TRUE(QDir().mkpath(data_.path_of("vn_ui.txt")));
    // Differs from the 13 in the font file, so a font file written despite the failed save would
    // be noticed.
    ui_settings().font_px = 20;
    save_ui_settings();
    EXPECT_EQ(data_.read("vn_font.txt"), QByteArray("13\n"));
    EXPECT_TRUE(QFileInfo(data_.path_of("vn_ui.txt")).isDir());
    // Reading a folder as a settings file keeps the values read so far.
    ui_settings() = UiSettings{};
    // The font file gives 13 first; the settings file then cannot be read and must not undo it.
    load_ui_settings();
    EXPECT_EQ(ui_settings().font_px, 13);
}

}  // namespace
}  // namespace vn
