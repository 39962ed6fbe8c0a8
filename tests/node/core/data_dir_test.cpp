// The data directory rule shared by both programs.
#include "node/core/data_dir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_files.h"

namespace vn {
namespace {

mode_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 0777;
}

TEST(DataDir, FollowsTheEnvironmentInOrder) {
    test::TempDir dir;
    std::string local = dir.path() + "/local";
    std::string xdg = dir.path() + "/xdg";
    std::string home = dir.path() + "/home";
    struct Case {
        const char* localappdata;
        const char* xdg_data_home;
        std::string expected;
    } cases[] = {
        {local.c_str(), xdg.c_str(), local + "/VelkoNode"},
        {"", xdg.c_str(), xdg + "/VelkoNode"},
        {nullptr, xdg.c_str(), xdg + "/VelkoNode"},
        {nullptr, "", home + "/.local/share/VelkoNode"},
        // A relative path names no one folder: the two programs run in
        // different working folders. It is passed over, as the XDG rules ask.
        {"relative/local", xdg.c_str(), xdg + "/VelkoNode"},
        {nullptr, "relative/xdg", home + "/.local/share/VelkoNode"},
    };
    test::ScopedEnv home_env("HOME", home.c_str());
    for (const Case& c : cases) {
        test::ScopedEnv a("LOCALAPPDATA", c.localappdata);
        test::ScopedEnv b("XDG_DATA_HOME", c.xdg_data_home);
        EXPECT_EQ(data_dir(), c.expected);
        EXPECT_EQ(mode_of(c.expected), 0700u);
        EXPECT_EQ(data_dir(), c.expected) << "a second call gives the same path";
        EXPECT_EQ(userinfo_path("vn_indexer.txt"), c.expected + "/userinfo/vn_indexer.txt");
    }
}

// The allocation-free check must agree with the path itself in every
// branch of the rule, trailing slashes included, and refuse near misses.
TEST(DataDir, PathCheckAgreesWithThePath) {
    struct Case {
        const char* localappdata;
        const char* xdg_data_home;
        const char* home;
    } cases[] = {
        {"/a/b", "/x", "/h"}, {"/a/b///", nullptr, "/h"}, {"/", nullptr, "/h"}, {"", "/x/y/", "/h"},
        {nullptr, "", "/h/"}, {nullptr, nullptr, ""},     {"a/b", "x", "/h"},
    };
    for (const Case& c : cases) {
        test::ScopedEnv a("LOCALAPPDATA", c.localappdata);
        test::ScopedEnv b("XDG_DATA_HOME", c.xdg_data_home);
        test::ScopedEnv h("HOME", c.home);
        const std::string path = data_dir_path();
        SCOPED_TRACE(path);
        EXPECT_TRUE(data_dir_path_is(path));
        for (const std::string& other :
             {path + "/", path.substr(0, path.size() - 1), std::string("/elsewhere/VelkoNode"),
              path.substr(0, path.size() - 10) + "/Velkonode", std::string("x") + path}) {
            EXPECT_FALSE(data_dir_path_is(other)) << other;
        }
    }
}

// A variable whose name only begins with one the rule reads is another
// variable, wherever it stands in the environment.
TEST(DataDir, NamesThatOnlyBeginAlikeAreOtherVariables) {
    const test::ScopedEnv unset_local("LOCALAPPDATA", nullptr);
    const test::ScopedEnv unset_xdg("XDG_DATA_HOME", nullptr);
    const test::ScopedEnv home("HOME", "/h");
    // Set after the unsets, so that each stands before the real variable.
    const test::ScopedEnv local_old("LOCALAPPDATA_OLD", "/old");
    const test::ScopedEnv xdg_old("XDG_DATA_HOMEDIR", "/old");
    EXPECT_EQ(data_dir_path(), "/h/.local/share/VelkoNode");
    const test::ScopedEnv local("LOCALAPPDATA", "/local");
    EXPECT_EQ(data_dir_path(), "/local/VelkoNode");
    EXPECT_TRUE(data_dir_path_is("/local/VelkoNode"));
}

// The stamp stays current while nothing changes, and any change of the
// environment, of the rule's variables or another, makes it out of date
// until it is taken again.
TEST(EnvironmentStamp, EveryChangeMakesItOutOfDate) {
    const test::ScopedEnv home("HOME", "/h");
    const test::ScopedEnv local("LOCALAPPDATA", nullptr);
    const test::ScopedEnv other("VN_STAMP_TEST", "one");
    const test::ScopedEnv gone("VN_STAMP_GONE", "x");
    EnvironmentStamp stamp;
    EXPECT_FALSE(stamp.current()) << "a stamp never taken";
    struct Case {
        const char* what;
        void (*change)();
    } cases[] = {
        {"the rule's variable changed", [] { setenv("HOME", "/elsewhere", 1); }},
        {"the rule's variable changed back", [] { setenv("HOME", "/h", 1); }},
        {"another variable changed", [] { setenv("VN_STAMP_TEST", "two", 1); }},
        {"a variable added", [] { setenv("LOCALAPPDATA", "/local", 1); }},
        {"another variable removed", [] { unsetenv("VN_STAMP_GONE"); }},
        {"the rule's variable removed", [] { unsetenv("LOCALAPPDATA"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stamp.take();
        EXPECT_TRUE(stamp.current());
        EXPECT_TRUE(stamp.current()) << "asking changes nothing";
        c.change();
        EXPECT_FALSE(stamp.current());
    }
}

TEST(DataDir, UncreatablePathIsStillReturned) {
    test::TempDir dir;
    std::string blocker = dir.path() + "/file";
    FILE* f = std::fopen(blocker.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    test::ScopedEnv env("LOCALAPPDATA", blocker.c_str());
    EXPECT_EQ(data_dir(), blocker + "/VelkoNode");
    EXPECT_FALSE(make_private_dirs(blocker + "/VelkoNode"));
    EXPECT_FALSE(make_private_dirs(blocker)) << "a file is no folder";
}

}  // namespace
}  // namespace vn
