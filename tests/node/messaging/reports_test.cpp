// Reports: the text taken from the command line and the record before it is
// sealed and signed.
#include "node/messaging/reports.h"

#include <gtest/gtest.h>

namespace vn {
namespace {

TEST(ReportText, TakesTheRestOfTheLineWithRecordSeparatorsAsLineBreaks) {
    struct Case {
        std::string line;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"send report", ""},
        {"send report   \t ", ""},
        {"send report \x1e \x1e\t", ""},
        {"send reports", "s"},
        {"send report  first\x1esecond\x1e", "first\nsecond"},
        {"send report \t spaced out \r\n", "spaced out"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(report_text_of_line(c.line), c.text) << c.line;
    EXPECT_EQ(trim_blank_crlf("\r\n\t x \t\n"), "x");
}

TEST(ReportRecord, CarriesTheChannelOnlyWhenThereIsOne) {
    const nlohmann::json with = build_report_record("bob", "velkonode", "lobby", 1700000000);
    EXPECT_EQ(with.dump(),
              R"({"app":"VelkoNode","channel":"lobby","handle":"bob","protocol":"ZPT-Parlo",)"
              R"("to_handle":"velkonode","ts":1700000000,"type":"report"})");
    // The node's "no channel" forms carry no channel; the parking channel is
    // where a banned user is, and is named.
    const std::pair<std::string, nlohmann::json> cases[] = {
        {"", nullptr},
        {"(no channel)", nullptr},
        {" (No Channel)\t", nullptr},
        {"channel ban", "channel ban"},
        {"Lobby", "Lobby"},
    };
    for (const auto& [channel, expected] : cases) {
        const nlohmann::json record = build_report_record("bob", "velkonode", channel, 1);
        EXPECT_EQ(record.value("channel", nlohmann::json()), expected) << "'" << channel << "'";
    }
}

}  // namespace
}  // namespace vn
