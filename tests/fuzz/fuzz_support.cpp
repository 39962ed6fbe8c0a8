// Isolation of the fuzz targets from the network and the user's files.
#include "fuzz_support.h"

#include <stdlib.h>

#include <string>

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

void isolate_process() {
    static const bool done = [] {
        char folder[] = "/tmp/vn-fuzz-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            std::abort();
        setenv("LOCALAPPDATA", folder, 1);
        setenv("XDG_CONFIG_HOME", folder, 1);
        point_services_at_loopback();
        return true;
    }();
    (void)done;
}

}  // namespace vn::fuzz
