// The web engine's rendering path: which OpenGL renderers are software
// rasterisers, which X servers let a client reach a hardware driver, and when
// OpenGL is left out before the application starts.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>

#include "gui/webview/web_engine_setup_widget.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

// The AMD row is the telling one: its text names LLVM just as the llvmpipe row does, yet it must
// count as hardware, so a match on "LLVM" alone would fail here. An empty or null renderer string
// counts as software.
TEST(WebEngineSetup, SoftwareRasterisersAreToldFromHardwareDrivers) {
    const struct {
        const char* renderer;
        bool software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa DRI swrast", true},
        {"Google SwiftShader", true},
        {"Software Rasterizer", true},
        {"", true},
        {nullptr, true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-13-amd64)", false},
        {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_software_gl_renderer(c.renderer), c.software)
            << (c.renderer ? c.renderer : "(null)");
}

// GLX by itself proves nothing, since the first row has it and still expects false. What turns the
// answer to true is DRI2, DRI3 or the NV names beside it.
TEST(WebEngineSetup, AnXServerOffersHardwareGlThroughDriExtensionsOrNvidiasOwn) {
    const struct {
        std::set<std::string> extensions;
        bool hardware;
    } cases[] = {
        {{"GLX", "RANDR", "XInputExtension", "MIT-SHM"}, false},  // Xvfb, Xvnc
        {{}, false},
        {{"GLX", "DRI3", "Present"}, true},
        {{"GLX", "DRI2"}, true},
        {{"GLX", "NV-GLX", "NV-CONTROL"}, true},
    };
    for (const auto& c : cases) {
        // The extension lookup is passed in as a callback, so a plain set answers in place of an X
        // server and this test needs no display.
        const bool hardware = x_display_offers_hardware_gl(
            [&](const char* name) { return c.extensions.count(name) != 0; });
        EXPECT_EQ(hardware, c.hardware) << c.extensions.size() << " extensions";
    }
}

// Sets an environment variable (or removes it) and puts the old value back.
class EnvSetting {
  public:
    // Only the pointer to the name is kept, so the name must outlive the object; string literals
    // do.
    EnvSetting(const char* name, const char* value) : name_(name) {
        // The old value is copied before the change below, because setenv or unsetenv may
        // invalidate what getenv returned. An empty old_ means the variable was unset, which
        // differs from set to an empty string.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvSetting() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // A copy would put the old value back a second time, when it is destroyed itself.
    EnvSetting(const EnvSetting&) = delete;
    EnvSetting& operator=(const EnvSetting&) = delete;

  private:
    const char* name_;
    std::optional<std::string> old_;
};

std::string gl_integration_now() {
    const char* value = std::getenv("QT_XCB_GL_INTEGRATION");
    return value != nullptr ? value : "(unset)";
}

// In each case the function must return false and also leave QT_XCB_GL_INTEGRATION as it was.
TEST(WebEngineSetup, OpenGlIsLeftAloneWithoutAReachableXDisplayOrWhenTheUserChose) {
    const struct {
        const char* display;
        const char* platform;
        const char* wayland;
        const char* integration;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr},      // no X display
        {":4999", "offscreen", nullptr, nullptr},  // another platform
        {":4999", nullptr, "wayland-0", nullptr},  // a Wayland session
        {":4999", "xcb", nullptr, nullptr},        // no server there
        {":4999", "xcb", nullptr, "xcb_glx"},      // the user's own choice
    };
    for (const auto& c : cases) {
        // A null entry removes the variable, so the session running the tests can't decide a case.
        // The four settings end with each round, before the next case sets its own.
        EnvSetting display("DISPLAY", c.display);
        EnvSetting platform("QT_QPA_PLATFORM", c.platform);
        EnvSetting wayland("WAYLAND_DISPLAY", c.wayland);
        EnvSetting integration("QT_XCB_GL_INTEGRATION", c.integration);
        EXPECT_FALSE(leave_out_gl_on_software_display()) << (c.display ? c.display : "-");
        EXPECT_EQ(gl_integration_now(), c.integration ? c.integration : "(unset)");
    }
}

TEST(WebEngineSetup, OpenGlIsLeftOutOnAVirtualFramebufferServer) {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        GTEST_SKIP() << "no Xvfb here";
    // The server picks a free display number and writes it on its output.
    QProcess server;
    server.start(xvfb,
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("320x240x24")});
    ASSERT_TRUE(server.waitForStarted());
    QByteArray number;
    ASSERT_TRUE(test::wait_until([&] {
        // The output can arrive in pieces, so it is gathered up to the newline; "1" read early
        // from "12\n" would name another display.
        number += server.readAllStandardOutput();
        return number.contains('\n');
    }));
    const std::string display = ":" + number.trimmed().toStdString();
    {
        EnvSetting on_display("DISPLAY", display.c_str());
        EnvSetting platform("QT_QPA_PLATFORM", "xcb");
        // This must be unset, as a value already there counts as the user's choice and the
        // function would return false.
        EnvSetting integration("QT_XCB_GL_INTEGRATION", nullptr);
        EXPECT_TRUE(leave_out_gl_on_software_display());
        EXPECT_EQ(gl_integration_now(), "none");
    }
    // The inner block has ended by now, so DISPLAY has its old value back before the server goes.
    // If an assertion returns earlier, QProcess's destructor kills the server.
    server.terminate();
    server.waitForFinished();
}

}  // namespace
}  // namespace vn
