// The spending figures from what the node prints: each spend line adds its
// satoshis to the totals and the log file, and a chart shows only the
// payments inside its range, under labels that read day/month.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gui/shell/frame_state.h"
#include "gui/shell/gui_clock.h"
#include "gui/shell/line_pipeline.h"
#include "gui/views/spend_log.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

class SpendTotalsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::reset_gui_core();
        recorder_ = std::make_unique<test::PostRecorder>();
        spend_log().clear();
    }
    void TearDown() override {
        spend_log().clear();
        recorder_.reset();
        test::reset_gui_core();
    }

    test::TempDataFolder data_;
    std::unique_ptr<test::PostRecorder> recorder_;
};

TEST_F(SpendTotalsTest, EachSpendLineOfTheNodeAddsItsSatoshisToTheTotals) {
    test::ManualClock clock;
    clock.install();
    frame_state().start_time = clock.unix;
    struct Case {
        QStringList fields;  // of the spend line
        std::int64_t added;  // satoshis the totals grow by
    };
    const std::vector<Case> cases = {
        {{"1000"}, 1000}, {{"250000000"}, 250000000}, {{"0"}, 0}, {{"-5"}, 0}, {{"sats"}, 0},
        {{}, 0},
    };
    std::int64_t total = 0;
    std::size_t records = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields.join(QLatin1Char(',')).toStdString());
        relay_node_line(test::tagged("[VN-SPEND]", c.fields));
        total += c.added;
        records += c.added > 0 ? 1 : 0;
        EXPECT_EQ(spend_all_time_total_text(), format_bsv(total));
        EXPECT_EQ(spend_session_total_text(), format_bsv(total));
        const std::vector<SpendRecord> kept =
            parse_spend_log(data_.read(QStringLiteral("vn_spend.txt")).toStdString());
        ASSERT_EQ(kept.size(), records);
        if (c.added > 0) {
            EXPECT_EQ(kept.back().amount, c.added);
            EXPECT_EQ(kept.back().time, clock.unix);
        }
        clock.advance_ms(1000);
    }
    // Nothing the node prints about money reaches the chat.
    EXPECT_TRUE(recorder_->log.pieces.empty()) << recorder_->log.text().toStdString();
}

// 2023-11-14 22:13:20 UTC.
constexpr std::int64_t kChartNow = 1700000000;

TEST_F(SpendTotalsTest, AChartCountsOnlyThePaymentsInsideItsRange) {
    struct Case {
        const char* name;
        int range;
        std::int64_t age;  // seconds before now (negative: after now)
        bool shown;
    };
    const std::vector<Case> cases = {
        {"a day: an hour old", 0, 3600, true},
        {"a day: at its start", 0, 86400, true},
        {"a day: a second before it", 0, 86401, false},
        {"a day: a week old", 0, 7 * 86400, false},
        {"a day: a minute ahead", 0, -60, false},
        {"a week: six days old", 1, 6 * 86400, true},
        {"a week: eight days old", 1, 8 * 86400, false},
        {"three months: eighty days old", 2, 80 * 86400, true},
        {"three months: a hundred days old", 2, 100 * 86400, false},
        {"a year: three hundred days old", 3, 300 * 86400, true},
        {"a year: four hundred days old", 3, 400 * 86400, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpendChartInput in;
        in.now = kChartNow;
        in.range = c.range;
        in.local_time = false;
        in.records = {{kChartNow - c.age, 50000}};
        const QString html = render_spend_chart_html(in, 168);
        // The top of the scale is the largest bar's sum: the payment when it
        // is counted, one satoshi over an empty chart.
        const QString top = QStringLiteral("<span>") + format_bsv_short(c.shown ? 50000 : 1) +
                            QStringLiteral("</span>");
        EXPECT_TRUE(html.contains(top)) << html.toStdString();
        EXPECT_EQ(html.contains(QStringLiteral("<div class='bar' style='height:100%;'>")), c.shown);
    }
}

TEST_F(SpendTotalsTest, AWeeksChartNamesItsDaysDayFirst) {
    SpendChartInput in;
    in.now = kChartNow;
    in.range = 1;
    in.local_time = false;
    const QString html = render_spend_chart_html(in, 168);
    // Seven days, each labelled at its middle: 8 to 14 November.
    QString labels;
    for (int day = 8; day <= 14; ++day)
        labels += QStringLiteral("<span>%1/11</span>").arg(day);
    EXPECT_TRUE(html.contains(QStringLiteral("<div class='xlabs'>") + labels))
        << html.toStdString();
}

}  // namespace
}  // namespace vn
