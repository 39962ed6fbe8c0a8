// The web engine's rendering path and process switches.
#include "gui/webview/web_engine_setup_widget.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vn {
namespace {

// The renderer name of the default OpenGL driver; empty when no context can
// be made current. The web engine makes the application's shared context
// while the application object is built; asking that one costs a pbuffer,
// where a context of our own would cost a second driver context before the
// window can show. A context of our own is made only when none exists.
QByteArray default_gl_renderer() {
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext own;
    QOpenGLContext* context = QOpenGLContext::globalShareContext();
    if (context == nullptr) {
        if (!own.create())
            return {};
        context = &own;
    }
    if (!context->makeCurrent(&surface))
        return {};
    const auto* name =
        reinterpret_cast<const char*>(context->functions()->glGetString(GL_RENDERER));
    QByteArray renderer = name != nullptr ? QByteArray(name) : QByteArray();
    context->doneCurrent();
    return renderer;
}

void append_engine_flags(const QByteArray& flags) {
    QByteArray all = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").trimmed();
    for (const QByteArray& flag : flags.split(' ')) {
        if (!all.split(' ').contains(flag))
            all += (all.isEmpty() ? "" : " ") + flag;
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", all);
}

bool env_empty(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr || *value == '\0';
}

// Qt goes to the X server only when no other platform is asked for and no
// Wayland session is there to take it.
bool qt_will_use_x() {
    if (env_empty("DISPLAY"))
        return false;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform != nullptr && *platform != '\0')
        return std::strncmp(platform, "xcb", 3) == 0;
    return env_empty("WAYLAND_DISPLAY");
}

bool x_server_has_extension(xcb_connection_t* connection, const char* name) {
    const xcb_query_extension_cookie_t cookie =
        xcb_query_extension(connection, static_cast<std::uint16_t>(std::strlen(name)), name);
    const std::unique_ptr<xcb_query_extension_reply_t, decltype(&std::free)> reply(
        xcb_query_extension_reply(connection, cookie, nullptr), &std::free);
    return reply != nullptr && reply->present != 0;
}

}  // namespace

bool x_display_offers_hardware_gl(const std::function<bool(const char*)>& has_extension) {
    for (const char* name : {"DRI3", "DRI2", "NV-GLX"}) {
        if (has_extension(name))
            return true;
    }
    return false;
}

bool leave_out_gl_on_software_display() {
    if (!env_empty("QT_XCB_GL_INTEGRATION") || !qt_will_use_x())
        return false;
    // A display that cannot be reached is Qt's to report.
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(nullptr, nullptr), &xcb_disconnect);
    if (xcb_connection_has_error(connection.get()) != 0)
        return false;
    xcb_connection_t* server = connection.get();
    if (x_display_offers_hardware_gl(
            [server](const char* name) { return x_server_has_extension(server, name); })) {
        return false;
    }
    setenv("QT_XCB_GL_INTEGRATION", "none", 1);
    return true;
}

bool is_software_gl_renderer(const char* renderer) {
    if (renderer == nullptr || *renderer == '\0')
        return true;
    for (const char* name :
         {"llvmpipe", "softpipe", "swrast", "SwiftShader", "Software Rasterizer"}) {
        if (std::strstr(renderer, name) != nullptr)
            return true;
    }
    return false;
}

void configure_web_engine() {
    // Both pages come from the one page origin: one renderer serves them.
    QByteArray flags = "--process-per-site";
    // Through a software rasteriser, OpenGL only adds work: every page frame
    // and every repaint of the header band would go through a full-window
    // composition on the CPU. The pages then render in software and reach
    // the window as plain images, and the engine needs no GPU process.
    // With OpenGL left out on the X server (above, or by the user) there is
    // no driver to ask: the path is the software one.
    const bool gl_left_out = QGuiApplication::platformName() == QLatin1String("xcb") &&
                             qgetenv("QT_XCB_GL_INTEGRATION") == "none";
    if (gl_left_out || is_software_gl_renderer(default_gl_renderer().constData())) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        flags += " --disable-gpu --disable-gpu-compositing";
    }
    append_engine_flags(flags);
}

}  // namespace vn
