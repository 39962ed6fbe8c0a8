// The spend log: which lines of its file are payments, and how many it keeps.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <string>
#include <vector>

#include "gui/views/spend_log.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

TEST(SpendLogTest, OnlyLinesOfTwoPositiveNumbersArePayments) {
    const struct {
        const char* text;
        std::vector<std::int64_t> amounts;  // of the records read, in order
    } cases[] = {
        {"1700000000 1500\n1700000100 20\n", {1500, 20}},
        {"1700000000 0\n", {}},
        {"1700000000 -5\n", {}},
        {"0 1500\n", {}},
        {"1700000000\n", {}},
        {"late 1500\n1700000000 7", {7}},
    };
    for (const auto& c : cases) {
        std::vector<std::int64_t> amounts;
        for (const SpendRecord& r : parse_spend_log(c.text))
            amounts.push_back(r.amount);
        EXPECT_EQ(amounts, c.amounts) << c.text;
    }
}

TEST(SpendLogTest, ANewPaymentPushesTheOldestOutPastTheLimit) {
    test::TempDataFolder data;
    std::vector<SpendRecord>& log = spend_log();
    log.clear();
    for (std::size_t i = 0; i < kMaxSpendRecords; ++i)
        log.push_back(
            {static_cast<std::int64_t>(1700000000 + i), static_cast<std::int64_t>(i + 1)});
    append_spend_record(99);
    ASSERT_EQ(log.size(), kMaxSpendRecords);
    EXPECT_EQ(log.front().amount, 2);
    EXPECT_EQ(log.back().amount, 99);
    // The file holds the same records.
    EXPECT_EQ(parse_spend_log(data.read(QStringLiteral("vn_spend.txt")).toStdString()).size(),
              kMaxSpendRecords);
    log.clear();
}

// The first payment of a fresh data folder is kept: the log's folder is
// made when it is first written, as every owner of a userinfo file does.
TEST(SpendLogTest, TheFirstPaymentIsKeptBeforeTheFolderExists) {
    test::TempDataFolder data;
    ASSERT_FALSE(QDir(data.userinfo()).exists());
    spend_log().clear();
    append_spend_record(1500);
    const std::vector<SpendRecord> kept =
        parse_spend_log(data.read(QStringLiteral("vn_spend.txt")).toStdString());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.front().amount, 1500);
    EXPECT_EQ(
        QFile::permissions(data.userinfo()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
        QFileDevice::Permissions());
    spend_log().clear();
}

}  // namespace
}  // namespace vn
