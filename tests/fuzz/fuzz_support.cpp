// Isolation of the fuzz targets from the network and the user's files.
#include "fuzz_support.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "node/core/settings.h"

namespace vn::fuzz {

void point_services_at_loopback() {
    static const std::string closed = "http://127.0.0.1:1";
    const std::string overrides =
        R"({"whatsonchain":{"api_base":")" + closed + R"("},"arc":{"api_base":")" + closed +
        R"("},"junglebus":{"origin":")" + closed +
        R"(","websocket_url":"ws://127.0.0.1:1"},"ordinals":{"api_base":")" + closed +
        R"("},"operator":{"origin":")" + closed + R"("}})";
    std::string error;
    if (!apply_settings_json(overrides, error))
        std::abort();  // the targets must never run against the real services
}

namespace {

// The folder of this run, removed when the run ends normally (a crash leaves
// it for a look at what the target wrote).
std::string& run_folder() {
    static std::string folder;
    return folder;
}

void remove_run_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(run_folder(), ignored);
}

}  // namespace

void isolate_process() {
    static const bool done = [] {
        std::error_code error;
        std::string folder =
            (std::filesystem::temp_directory_path(error) / "vn-fuzz-XXXXXX").string();
        if (error || mkdtemp(folder.data()) == nullptr)
            std::abort();
        run_folder() = folder;
        std::atexit(remove_run_folder);
        setenv("LOCALAPPDATA", folder.c_str(), 1);
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        point_services_at_loopback();
        return true;
    }();
    (void)done;
}

}  // namespace vn::fuzz
