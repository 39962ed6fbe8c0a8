// The overall deadline of a paged list: whether it has passed, and the page
// time-outs cut to what is left of it.
#include "node/chain/list_deadline.h"

#include <gtest/gtest.h>

#include <thread>

namespace vn {
namespace {

using std::chrono::milliseconds;

class ListDeadlineTest : public ::testing::Test {
  protected:
    void TearDown() override { testing::set_list_read_budget_for_tests(milliseconds(0)); }
};

TEST_F(ListDeadlineTest, PageTimeOutsAreCutToWhatIsLeft) {
    const ListDeadline built_in;
    EXPECT_FALSE(built_in.passed());
    EXPECT_EQ(built_in.page_timeout(20), 20);
    EXPECT_EQ(built_in.page_timeout(kListReadBudget.count() + 10), kListReadBudget.count());

    testing::set_list_read_budget_for_tests(milliseconds(5500));
    const ListDeadline short_one;
    EXPECT_FALSE(short_one.passed());
    EXPECT_EQ(short_one.page_timeout(20), 6);  // what is left, rounded up
    EXPECT_EQ(short_one.page_timeout(3), 3);
}

TEST_F(ListDeadlineTest, ASpentDeadlineHasPassedAndLeavesOneSecond) {
    testing::set_list_read_budget_for_tests(milliseconds(1));
    const ListDeadline spent;
    std::this_thread::sleep_for(milliseconds(5));
    EXPECT_TRUE(spent.passed());
    EXPECT_EQ(spent.page_timeout(20), 1);
    // The budget in force when a list starts is the one it keeps.
    testing::set_list_read_budget_for_tests(milliseconds(0));
    EXPECT_TRUE(spent.passed());
    EXPECT_FALSE(ListDeadline().passed());
}

}  // namespace
}  // namespace vn
