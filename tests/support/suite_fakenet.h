// A fake network for the tests of one suite: started once for the suite,
// emptied and its settings applied before each test, the settings reset
// after it. A fixture with more to set up calls these first and last.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "node/core/settings.h"
#include "support/fakenet_process.h"

namespace vn::test {

class SuiteFakenetTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { fake_ = std::make_unique<FakenetProcess>(); }
    static void TearDownTestSuite() { fake_.reset(); }

    void SetUp() override {
        ASSERT_TRUE(fake_->ok()) << fake_->error();
        fake_->reset("all");
        ASSERT_TRUE(fake_->apply_settings());
    }
    void TearDown() override { vn::testing::reset_settings_for_tests(); }

    inline static std::unique_ptr<FakenetProcess> fake_;
};

}  // namespace vn::test
