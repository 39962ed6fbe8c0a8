// The process-wide state of VelkoNode's frame: start time, the created and
// shutting-down flags, the worker generation, and the program's own folder.
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <string>

namespace vn {

struct FrameState {
    std::int64_t start_time = 0;                     // Unix seconds at the main window's creation
    bool created = false;                            // set at the end of the main window's creation
    std::atomic<bool> shutting_down{false};          // set when the window starts to close
    std::atomic<std::int32_t> worker_generation{0};  // late worker results compare it
    std::string node_folder;  // the folder VNS is started from; empty: exe_folder()
};

FrameState& frame_state();

// The folder of the running executable, with its trailing '/'.
std::string exe_folder();

}  // namespace vn
