// The test programs' entry: a Qt application on the offscreen platform, then
// GoogleTest. With "--start-node-in <folder>" the program instead starts the
// node child from that folder, prints the child's id and waits to be killed:
// the tests use it to show that the child dies with its parent.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <string>

#ifdef VN_GUI_WIDGET_TESTS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

#include "gui/shell/node_child.h"

// Qt and fontconfig keep caches for the life of a widget process.
#ifdef VN_GUI_WIDGET_TESTS
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
#endif

namespace {

[[noreturn]] void start_node_and_wait(const char* folder) {
    QString reason;
    if (!vn::start_node_in(folder, nullptr, &reason)) {
        std::fprintf(stderr, "%s\n", reason.toLocal8Bit().constData());
        _exit(3);
    }
    std::printf("%d\n", static_cast<int>(vn::node_pid()));
    std::fflush(stdout);
    for (;;)
        pause();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--start-node-in") == 0)
        start_node_and_wait(argv[2]);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The GUI's settings, list and window files go to a folder of this run
    // (tests that need their own set LOCALAPPDATA again and restore it).
    QTemporaryDir data_folder;
    if (data_folder.isValid())
        qputenv("LOCALAPPDATA", data_folder.path().toLocal8Bit());
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
