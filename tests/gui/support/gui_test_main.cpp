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

#if defined(VN_GUI_WIDGET_TESTS) || defined(VN_GUI_WEBVIEW_TESTS)
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

#include "gui/shell/node_child.h"
#ifdef VN_GUI_WEBVIEW_TESTS
#include "gui/webview/web_host_widget.h"
#endif

// Qt and fontconfig keep caches for the life of a widget process.
#if defined(VN_GUI_WEBVIEW_TESTS)
// Chromium inside Qt WebEngine frees some of its own objects with a sized
// delete of a base type, which ASan reports though it is not ours to mend.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0:new_delete_type_mismatch=0";
}
#elif defined(VN_GUI_WIDGET_TESTS)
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
#ifdef VN_GUI_WEBVIEW_TESTS
    // Chromium in a container, often as root: no sandbox and no GPU, for the
    // tests only. The page scheme must be known before the application exists.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    vn::register_page_scheme();
#endif
    TestApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
