// The web engine's rendering path and process switches.
#include "gui/webview/web_engine_setup_widget.h"

#include <QByteArray>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

#include <cstring>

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

}  // namespace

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
    if (is_software_gl_renderer(default_gl_renderer().constData())) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        flags += " --disable-gpu --disable-gpu-compositing";
    }
    append_engine_flags(flags);
}

}  // namespace vn
