// Node output lines through the GUI's line pipeline, as VNS would print
// them: every tag handler, the chat records and the renderer take any line
// without failing. The input is split into lines at "\n"; the chat log
// only counts what it is given, and posts to windows go nowhere, as there
// is no window.
#include <QGuiApplication>
#include <QString>

#include <cstdlib>

#include "fuzz_support.h"
#include "gui/shell/gui_hooks.h"
#include "gui/shell/line_pipeline.h"

namespace {

class CountingLog : public vn::ChatLogSink {
  public:
    void append_colored(const QString& text, QRgb, int) override { length_ += text.size(); }
    void clear() override { length_ = 0; }
    qint64 text_length() const override { return length_; }
    void scroll_to_end() override {}

  private:
    qint64 length_ = 0;
};

// The renderer measures texts with fonts, which need a GUI application; the
// offscreen platform needs no display.
void start_application() {
    static int argc = 1;
    static char name[] = "fuzz_gui_lines";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication* app = new QGuiApplication(argc, argv);  // lives until exit
    (void)app;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vn::fuzz::isolate_process();
    static const bool started = [] {
        start_application();
        static CountingLog log;
        vn::gui_hooks().chat_log = &log;
        return true;
    }();
    (void)started;
    std::string_view rest = vn::fuzz::as_text(data, size);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        vn::relay_node_line(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
    }
    // The stored lines stay few across inputs, so that each input costs
    // about the same.
    if (vn::pipeline_state().scrollback.size() > 2000)
        vn::pipeline_state() = vn::PipelineState{};
    return 0;
}
