// The corpus replay: runs every file of the given corpus folders (or the given
// files) once through the named target, without libFuzzer, so that the test
// suite keeps every input that once crashed a parser from crashing it again.
// Usage: vn_fuzz_replay <target> <folder or file>...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_replay_targets.h"

namespace {

std::vector<std::filesystem::path> inputs_of(const std::filesystem::path& path) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(path)) {
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            if (entry.is_regular_file())
                files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
    } else if (std::filesystem::is_regular_file(path)) {
        files.push_back(path);
    }
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    const FuzzReplayTarget* target = nullptr;
    for (const FuzzReplayTarget& row : kFuzzReplayTargets) {
        if (argc > 1 && std::string_view(argv[1]) == row.name)
            target = &row;
    }
    if (target == nullptr) {
        std::fprintf(stderr, "usage: %s <target> <folder or file>...; targets:", argv[0]);
        for (const FuzzReplayTarget& row : kFuzzReplayTargets)
            std::fprintf(stderr, " %s", row.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    std::size_t ran = 0;
    for (int i = 2; i < argc; ++i) {
        for (const std::filesystem::path& file : inputs_of(argv[i])) {
            std::ifstream in(file, std::ios::binary);
            const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
            std::printf("%s\n", file.filename().c_str());
            std::fflush(stdout);
            target->one_input(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            ++ran;
        }
    }
    std::printf("replayed %zu inputs\n", ran);
    // An empty or missing corpus would make the replay pass without testing.
    return ran == 0 ? 1 : 0;
}
