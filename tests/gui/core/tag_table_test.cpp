// The tag table shared with VNS: every tag's fields come back through the
// GUI's field parser, every tag but the chat record is claimed by a handler,
// and the dispatcher knows no tag that the table lacks.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "gui/shell/chat_lines.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/line_pipeline.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

using nlohmann::json;

// Holds the GUI's tag handling against the JSON table of tags. Sample lines are built from the
// table's own field descriptions, then sent through the field parser, the chat record parser or
// the dispatcher. Coverage is checked in both directions: table tags must find a handler, and the
// dispatcher's prefixes must be in the table. A tag added on one side alone therefore fails here.
class TagTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::reset_gui_core();
        table_ = test::read_test_json("tag_table.json");
    }

    // Sample values for a list of field descriptions: an allowed value where
    // the table fixes them, else a word naming the field.
    static QStringList sample_fields(const json& fields) {
        QStringList values;
        for (const json& field : fields) {
            // Repeated fields are left out, so a sample line carries just the fields that occur
            // once.
            if (field.value("repeated", false))
                continue;
            if (field.contains("values")) {
                values.append(QString::fromStdString(field["values"][0].get<std::string>()));
            } else {
                // Building the value from the field's name keeps the samples distinct, so two
                // swapped fields cannot compare equal.
                values.append(QString::fromStdString("v-" + field["name"].get<std::string>()));
            }
        }
        return values;
    }

    // Puts a separator before each field, not between them: a tag without fields stays bare, and
    // an empty field still leaves its separator in the line.
    static QString line_of(const std::string& tag, const QStringList& fields) {
        QString line = QString::fromStdString(tag);
        for (const QString& f : fields)
            line += QString(kTagSeparator) + f;
        return line;
    }

    json table_;
};

TEST_F(TagTableTest, EveryTagsFieldsComeBackThroughTheParser) {
    // Ties the table's separator to a literal, because the lines themselves are built with the
    // GUI's constant and would not reveal a table that differs.
    ASSERT_EQ(table_["separator"].get<std::string>(), "\x1f");
    for (const json& entry : table_["tags"]) {
        const std::string tag = entry["tag"];
        SCOPED_TRACE(tag);
        // A tag with events has a separate field list for each event, and the event's name travels
        // as the first field, ahead of the others.
        if (entry.contains("events")) {
            for (const auto& [event, description] : entry["events"].items()) {
                QStringList fields = sample_fields(description["fields"]);
                fields.prepend(QString::fromStdString(event));
                EXPECT_EQ(tag_fields(line_of(tag, fields), QString::fromStdString(tag)), fields)
                    << event;
            }
            continue;
        }
        const QStringList fields = sample_fields(entry["fields"]);
        EXPECT_EQ(tag_fields(line_of(tag, fields), QString::fromStdString(tag)), fields);
    }
}

TEST_F(TagTableTest, TheChatRecordParsesEveryField) {
    for (const json& entry : table_["tags"]) {
        if (entry["tag"] != "[VN-MSG]")
            continue;
        QStringList fields = sample_fields(entry["fields"]);
        // The time is parsed as a number and turned back into text for the comparison, so the
        // sample word "v-..." would not survive the trip.
        fields[1] = QStringLiteral("1700000000");
        ChatLine record;
        ASSERT_TRUE(parse_msg_record(line_of("[VN-MSG]", fields), record));
        // Listed in the table's field order with the text last; a table that moves a field makes
        // the comparison fail.
        const QStringList parsed = {record.id,        QString::number(record.time),
                                    record.name,      record.root,
                                    record.kind,      record.handle,
                                    record.to_handle, record.location,
                                    record.text};
        EXPECT_EQ(parsed, fields);
        // Leaves at the first match, so the failure below is reached only when the table has no
        // chat record.
        return;
    }
    FAIL() << "no [VN-MSG] in the table";
}

TEST_F(TagTableTest, AShortChatRecordTakesItsTextFromTheLastFieldOrIsRefused) {
    // Older nodes print fewer fields; fewer than six is no record at all.
    const struct {
        QStringList fields;
        bool ok;
        const char* handle;
        const char* to_handle;
        const char* text;
    } cases[] = {
        {{"id1", "1700000000", "Ann", "", "say"}, false, "", "", ""},
        {{"id1", "1700000000", "Ann", "", "say", "hi"}, true, "", "", "hi"},
        {{"id1", "1700000000", "Ann", "", "say", "ann", "hi"}, true, "ann", "", "hi"},
        {{"id1", "1700000000", "Ann", "", "whisper", "ann", "bob", "hi"}, true, "ann", "bob", "hi"},
    };
    // The text is the last field whatever the length. Six fields put "hi" right after the kind, a
    // seventh adds the handle before it, and an eighth adds the recipient's handle.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fields.size());
        ChatLine record;
        ASSERT_EQ(parse_msg_record(line_of("[VN-MSG]", c.fields), record), c.ok);
        // A refused line has no record worth checking, so the field comparisons are skipped.
        if (!c.ok)
            continue;
        EXPECT_EQ(record.id, QStringLiteral("id1"));
        EXPECT_EQ(record.time, 1700000000);
        EXPECT_EQ(record.kind, c.fields.at(4));
        EXPECT_EQ(record.handle, QString::fromLatin1(c.handle));
        EXPECT_EQ(record.to_handle, QString::fromLatin1(c.to_handle));
        EXPECT_EQ(record.text, QString::fromLatin1(c.text));
        // Only the full nine-field record has a place for the location, so it stays empty for
        // these shorter ones.
        EXPECT_TRUE(record.location.isEmpty());
    }
}

TEST_F(TagTableTest, EveryTagButTheChatRecordIsClaimedByAHandler) {
    for (const json& entry : table_["tags"]) {
        const std::string tag = entry["tag"];
        if (tag == "[VN-MSG]")
            continue;
        // For tags with events a lone "status" serves as the event name, without further fields.
        // The test asks only whether some handler claims the tag, not what it does with the
        // contents.
        QStringList fields = entry.contains("events") ? QStringList{QStringLiteral("status")}
                                                      : sample_fields(entry["fields"]);
        // A result above zero counts as claimed; zero or less would mean that no handler took the
        // line.
        EXPECT_GT(dispatch_tagged_line(line_of(tag, fields)), 0) << tag;
    }
}

TEST_F(TagTableTest, TheDispatcherKnowsOnlyTagsOfTheTable) {
    std::set<std::string> tags;
    for (const json& entry : table_["tags"])
        tags.insert(entry["tag"].get<std::string>());
    // The reverse of the previous check: a route for a tag missing from the table, perhaps through
    // a misspelt prefix, is reported by name.
    for (const TagRoute& route : tag_routes()) {
        for (const char* prefix : route.prefixes)
            EXPECT_TRUE(tags.count(prefix)) << prefix;
    }
}

TEST_F(TagTableTest, BlocksNameTheirRowsAndEnds) {
    std::set<std::string> tags;
    for (const json& entry : table_["tags"])
        tags.insert(entry["tag"].get<std::string>());
    for (const json& entry : table_["tags"]) {
        // A tag that opens a block names its end tag and its row tags, and each must itself be an
        // entry of the table.
        if (entry.contains("block")) {
            EXPECT_TRUE(tags.count(entry["block"]["end"].get<std::string>()));
            for (const json& row : entry["block"]["rows"]) {
                EXPECT_TRUE(tags.count(row.get<std::string>()));
            }
        }
        // The link also runs the other way: a tag that belongs inside a block must name a tag that
        // exists.
        if (entry.contains("in_block")) {
            EXPECT_TRUE(tags.count(entry["in_block"].get<std::string>()));
        }
    }
}

}  // namespace
}  // namespace vn
