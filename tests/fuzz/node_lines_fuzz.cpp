// The GUI's line pipeline on any node output: split in chunks of any size,
// every handed line is free of "\n" and within the line limit (plus the cut
// marker), and each line strips and decodes.
#include "fuzz_support.h"
#include "gui/shell/node_output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vn::fuzz::isolate_process();
    unsigned selector = 0;
    std::string_view rest;
    if (!vn::fuzz::split_selector(data, size, selector, rest))
        return 0;
    const std::size_t chunk = 1 + selector;
    std::size_t handed = 0;
    auto sink = [&](std::string_view line) {
        if (line.find('\n') != std::string_view::npos ||
            line.size() > vn::kMaxNodeLineBytes + vn::kNodeLineCutMarker.size())
            vn::fuzz::invariant_broken();
        handed += line.size();
        if (line.ends_with(vn::kNodeLineCutMarker))
            handed -= vn::kNodeLineCutMarker.size();
        vn::utf8_to_wide(vn::strip_ansi(line));
    };
    vn::NodeOutputBuffer buffer;
    while (!rest.empty()) {
        const std::string_view piece = rest.substr(0, chunk);
        rest.remove_prefix(piece.size());
        vn::split_node_output(buffer, piece, sink);
    }
    vn::finish_node_output(buffer, sink);
    // The lines are made of the output's own bytes (and a cut's marker).
    if (handed > size)
        vn::fuzz::invariant_broken();
    return 0;
}
