// A fake network for the tests of one suite: started once for the suite,
// emptied and its settings applied before each test, the settings and the
// paged lists' deadline reset after it. A fixture with more to set up calls
// these first and last.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "node/chain/list_deadline.h"
#include "node/core/settings.h"
#include "support/fakenet_process.h"

namespace vn::test {

// Before each test: the suite's network running, emptied of the last test's
// coins and rules, and its settings in force. For ASSERT_TRUE.
inline ::testing::AssertionResult fakenet_ready(const FakenetProcess& fake) {
    if (!fake.ok())
        return ::testing::AssertionFailure() << fake.error();
    fake.reset("all");
    if (!fake.apply_settings())
        return ::testing::AssertionFailure() << "the fake network's settings were not applied";
    return ::testing::AssertionSuccess();
}

class SuiteFakenetTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { fake_ = std::make_unique<FakenetProcess>(); }
    static void TearDownTestSuite() { fake_.reset(); }

    void SetUp() override { ASSERT_TRUE(fakenet_ready(*fake_)); }
    void TearDown() override {
        vn::testing::reset_settings_for_tests();
        vn::testing::set_list_read_budget_for_tests(std::chrono::milliseconds(0));
    }

    inline static std::unique_ptr<FakenetProcess> fake_;
};

}  // namespace vn::test
