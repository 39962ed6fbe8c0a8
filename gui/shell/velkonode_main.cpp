// VelkoNode: the GUI. Starts VNS from its own folder as a child over pipes and
// shows what it prints.
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>

#include <cstdio>
#include <string>

#include "gui/shell/app_fonts.h"
#include "gui/shell/main_procedure.h"
#include "gui/shell/main_window.h"
#include "gui/shell/qt_translations.h"
#include "gui/views/header_band.h"
#include "gui/views/worker_threads.h"
#include "gui/webview/web_engine_setup_widget.h"
#include "gui/webview/web_host_widget.h"
#include "node/core/settings.h"

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds only. Chromium inside Qt WebEngine frees some of its own
// objects with a sized delete of a base type; AddressSanitizer would end the
// program on that each time a window with a web view closes, though it is not
// ours to mend. Every other check stays on.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}
#endif

int main(int argc, char** argv) {
    // The page scheme must be known before the application object exists.
    vn::register_page_scheme();
    (void)vn::leave_out_gl_on_software_display();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VelkoNode"));
    // Every window shows the program's logo as its icon.
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(vn::program_icon_image())));
    // Qt's standard buttons in the desktop's language until the settings are
    // read (a box about the settings file itself); the main window then
    // switches them to the language chosen in the program.
    (void)vn::install_qt_translations(QLocale::system());
    std::string error;
    if (!vn::load_settings_from_environment(error)) {
        QMessageBox::critical(nullptr, QStringLiteral("VelkoNode"), QString::fromStdString(error));
        return 2;
    }
    vn::configure_web_engine();
    // Chromium will not start as root with its sandbox on; the chat then
    // stays in the plain chat log, and the user is told why once.
    if (!vn::web_engine_can_start()) {
        std::fprintf(stderr,
                     "VelkoNode: running as root, the web engine cannot start with its sandbox, "
                     "so the chat is shown as plain text. Run VelkoNode as a normal user, or "
                     "start it with QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox.\n");
    }
    QApplication::setFont(vn::app_fonts().ui);
    int code = 0;
    {
        vn::MainWindow window;
        window.show();
        window.message_input()->setFocus();
        code = app.exec();
    }
    // No background thread outlives the program's state.
    (void)vn::join_worker_threads(vn::kWorkerExitWait);
    return code;
}
