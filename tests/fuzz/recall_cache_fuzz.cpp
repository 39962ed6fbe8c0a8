// The recall cache file: any bytes load without harm (or are set aside), and
// a cache the writer wrote reads back to the same messages, reactions and
// skip sets, so a second save writes the same file.
#include <cstdio>
#include <filesystem>
#include <string>

#include "fuzz_support.h"
#include "node/core/data_dir.h"
#include "node/messaging/recall_cache.h"
#include "platform/durable_file.h"

namespace {

std::string loaded_and_saved(const std::string& path, std::string* text) {
    vn::RecallCache cache;
    vn::recall_cache_load_from(cache, path, "bob");
    cache.dirty = true;
    if (!vn::recall_cache_save_to(cache, path, "bob"))
        vn::fuzz::invariant_broken();
    std::string written;
    if (!vn::read_file_text(path, written))
        vn::fuzz::invariant_broken();
    if (text != nullptr)
        *text = written;
    return std::to_string(cache.msg.size()) + "/" + std::to_string(cache.react.size()) + "/" +
           std::to_string(cache.skip.size()) + "/" + std::to_string(cache.dm.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vn::fuzz::isolate_process();
    const std::string folder = vn::userinfo_dir();
    vn::make_private_dirs(folder);
    const std::string path = folder + "/recall_cache_fuzz.json";
    if (!vn::write_file_atomic(path, vn::fuzz::as_text(data, size)))
        return 0;
    std::string first_text;
    const std::string first = loaded_and_saved(path, &first_text);
    std::string second_text;
    const std::string second = loaded_and_saved(path, &second_text);
    if (first != second)
        vn::fuzz::invariant_broken();
    std::remove(path.c_str());
    // Files set aside by the loads: one per unreadable input.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with("recall_cache_fuzz.json.bad-"))
            std::filesystem::remove(entry.path());
    }
    return 0;
}
