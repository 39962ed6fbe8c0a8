// How the web engine runs its pages: in software when the system's OpenGL is
// itself a software rasteriser, and with one renderer process for the pages
// of one site. Runs once, after the application object exists and before the
// first view is made.
#pragma once

#include <functional>

namespace vn {

// Runs before the application object exists. On an X server that offers no
// way to a hardware driver (no DRI3, DRI2 or NV-GLX: Xvfb, Xvnc, a remote
// display), OpenGL can only be Mesa's software rasteriser, and loading it
// costs the start-up a few hundred milliseconds for nothing: Qt is then told
// to load no OpenGL at all (QT_XCB_GL_INTEGRATION=none). A value the user
// set, another platform or a display that cannot be reached is left alone.
// Returns whether OpenGL was left out.
bool leave_out_gl_on_software_display();

// True when an X server with these extensions lets a client reach a
// hardware OpenGL driver.
bool x_display_offers_hardware_gl(const std::function<bool(const char*)>& has_extension);

// Chooses the rendering path and adds the engine's process switches to
// QTWEBENGINE_CHROMIUM_FLAGS (the caller's own switches stay).
void configure_web_engine();

// True when the renderer name of an OpenGL driver names a software
// rasteriser (Mesa's llvmpipe, softpipe or swrast, SwiftShader).
bool is_software_gl_renderer(const char* renderer);

}  // namespace vn
