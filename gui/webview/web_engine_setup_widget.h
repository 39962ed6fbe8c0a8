// How the web engine runs its pages: in software when the system's OpenGL is
// itself a software rasteriser, and with one renderer process for the pages
// of one site. Runs once, after the application object exists and before the
// first view is made.
#pragma once

namespace vn {

// Chooses the rendering path and adds the engine's process switches to
// QTWEBENGINE_CHROMIUM_FLAGS (the caller's own switches stay).
void configure_web_engine();

// True when the renderer name of an OpenGL driver names a software
// rasteriser (Mesa's llvmpipe, softpipe or swrast, SwiftShader).
bool is_software_gl_renderer(const char* renderer);

}  // namespace vn
