// VelkoNode: the GUI. Starts VNS from its own folder as a child over pipes and
// shows what it prints.
#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPixmap>

#include <string>

#include "gui/shell/app_fonts.h"
#include "gui/shell/main_window.h"
#include "gui/views/header_band.h"
#include "gui/webview/web_host_widget.h"
#include "node/core/settings.h"

int main(int argc, char** argv) {
    // The page scheme must be known before the application object exists.
    vn::register_page_scheme();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VelkoNode"));
    // Every window shows the program's logo as its icon.
    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(vn::program_icon_image())));
    std::string error;
    if (!vn::load_settings_from_environment(error)) {
        QMessageBox::critical(nullptr, QStringLiteral("VelkoNode"), QString::fromStdString(error));
        return 2;
    }
    QApplication::setFont(vn::app_fonts().ui);
    vn::MainWindow window;
    window.show();
    window.message_input()->setFocus();
    return app.exec();
}
