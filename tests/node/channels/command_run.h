// Runs a node command as the command loop does: its command line set, what
// follows it on standard input given, and what it printed on the GUI pipe (or
// on a console) taken.
#pragma once

#include <iostream>
#include <sstream>
#include <string>

#include "node/core/program_state.h"
#include "support/test_files.h"

namespace vn::test {

template <typename Command>
std::string run_command(const std::string& line, const std::string& input, Command&& command,
                        bool console = false) {
    command_line() = line;
    std::istringstream in(input);
    std::streambuf* const old_input = std::cin.rdbuf(in.rdbuf());
    std::string printed;
    {
        CapturedStdout out(console);
        command();
        printed = out.text();
    }
    std::cin.rdbuf(old_input);
    std::cin.clear();
    command_line().clear();
    return printed;
}

}  // namespace vn::test
