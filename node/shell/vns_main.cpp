// VNS: the VelkoNode console node. Reads one command per line on standard
// input and prints text and tagged lines on standard output.
#include <atomic>
#include <iostream>
#include <string>

#include "node/core/settings.h"
#include "node/shell/startup.h"

int main() {
    std::string error;
    if (!vn::load_settings_from_environment(error)) {
        std::cerr << "VNS: " << error << "\n";
        return 2;
    }
    // Watched by the background services; never set: they end with the process.
    static std::atomic<bool> stop{false};
    vn::process_setup(&stop);
    vn::startup_sequence();
    vn::command_loop();
    vn::exit_program();
}
