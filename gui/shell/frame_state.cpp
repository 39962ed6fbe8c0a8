// The frame's process-wide state and the program folder.
#include "gui/shell/frame_state.h"

#include <unistd.h>

#include "gui/shell/gui_hooks.h"

namespace vn {

// Holds the single FrameState and GuiHooks of the process, each built on first use, and finds the
// program's folder through /proc/self/exe.
FrameState& frame_state() {
    static FrameState state;
    return state;
}

GuiHooks& gui_hooks() {
    static GuiHooks hooks;
    return hooks;
}

std::string exe_folder() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return "./";
    // readlink writes no terminating zero, so the length comes from n.
    std::string full(path, static_cast<std::size_t>(n));
    std::size_t cut = full.find_last_of('/');
    return cut == std::string::npos ? full : full.substr(0, cut + 1);
}

}  // namespace vn
