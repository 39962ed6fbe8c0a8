// The real VelkoNode program: it starts VNS as its child, and killing
// VelkoNode outright (SIGKILL, no clean-up at all) still ends VNS.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QFileInfo>

#include "tests/gui/support/gui_test_support.h"

extern char** environ;

namespace vn {
namespace {

// The child of parent whose program is VNS, or 0.
pid_t node_child_of(pid_t parent) {
    for (pid_t pid : test::child_pids(parent)) {
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid))
                .symLinkTarget()
                .endsWith(QStringLiteral("/VNS"))) {
            return pid;
        }
    }
    return 0;
}

TEST(VelkoNodeProcessTest, KillingVelkoNodeEndsItsNode) {
    test::IsolatedNodeEnvironment environment;
    QByteArray program(VN_VELKONODE_BIN);
    char* argv[] = {program.data(), nullptr};
    pid_t velkonode = 0;
    ASSERT_EQ(posix_spawn(&velkonode, program.constData(), nullptr, nullptr, argv, environ), 0);
    pid_t node = 0;
    const bool started = test::wait_until([&] { return (node = node_child_of(velkonode)) != 0; });
    kill(velkonode, SIGKILL);
    waitpid(velkonode, nullptr, 0);
    ASSERT_TRUE(started);
    EXPECT_TRUE(test::wait_until([&] { return test::process_ended(node); }));
}

}  // namespace
}  // namespace vn
