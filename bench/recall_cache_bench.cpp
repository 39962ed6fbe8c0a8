// The recall cache file at its cap: 100,000 channel messages (with a few
// hundred reactions and skipped txids, and a DM history), saved through the
// temporary file and rename, and loaded back into an empty cache.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "node/messaging/recall_cache.h"

namespace {

constexpr std::size_t kMessages = 100000;

std::string hex64(std::size_t n, char tag) {
    char buf[65];
    std::snprintf(buf, sizeof buf, "%c%063zx", tag, n);
    return buf;
}

// Messages of realistic size: a 64-hex id, a handle, a name, a channel and a
// text of 40 to 160 bytes; one in ten a thread reply.
void fill(vn::RecallCache& cache) {
    for (std::size_t i = 0; i < kMessages; ++i) {
        vn::ParloChat chat;
        chat.id = hex64(i, 'a');
        chat.type = i % 10 == 0 ? "thread_reply" : "message";
        chat.text = std::string(40 + i % 120, 'x') + " message number " + std::to_string(i);
        chat.name = "User " + std::to_string(i % 50);
        chat.handle = "user" + std::to_string(i % 50);
        chat.location = "Lobby";
        chat.root = i % 10 == 0 ? hex64(i - i % 100, 'a') : "";
        chat.ts = 1700000000 + static_cast<std::int64_t>(i);
        cache.msg.emplace(chat.id, std::move(chat));
    }
    for (std::size_t i = 0; i < 500; ++i) {
        cache.react.emplace(hex64(i, 'b'),
                            vn::ChatReaction{hex64(i, 'b'), hex64(i * 7, 'a'), "heart", "user1",
                                             std::string(66, '2'), "Lobby", 1});
        cache.skip.insert(hex64(i, 'c'));
    }
    for (std::size_t i = 0; i < 1000; ++i) {
        vn::ParloChat whisper{.id = hex64(i, 'd'),
                              .type = "whisper",
                              .text = "a direct message",
                              .name = "Friend",
                              .handle = "friend",
                              .to_handle = "me",
                              .ts = 1700000000 + static_cast<std::int64_t>(i)};
        cache.dm.emplace(whisper.id, whisper);
    }
    cache.dm_owner = "me";
    cache.loaded = true;
}

std::string bench_path() {
    return (std::filesystem::temp_directory_path() / "vn_recall_cache_bench" / "recall_cache.json")
        .string();
}

void BM_RecallCacheSave(benchmark::State& state) {
    vn::RecallCache cache;
    fill(cache);
    const std::string path = bench_path();
    for (auto _ : state) {
        cache.dirty = true;
        if (!vn::recall_cache_save_to(cache, path, "me"))
            state.SkipWithError("save failed");
    }
    state.counters["file_MB"] =
        static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
}

void BM_RecallCacheLoad(benchmark::State& state) {
    const std::string path = bench_path();
    {
        vn::RecallCache cache;
        fill(cache);
        cache.dirty = true;
        vn::recall_cache_save_to(cache, path, "me");
    }
    for (auto _ : state) {
        auto cache = std::make_unique<vn::RecallCache>();
        vn::recall_cache_load_from(*cache, path, "me");
        state.PauseTiming();  // freeing the loaded cache is not the load
        if (cache->msg.size() != kMessages || cache->dm.size() != 1000)
            state.SkipWithError("load lost messages");
        cache.reset();
        state.ResumeTiming();
    }
}

BENCHMARK(BM_RecallCacheSave)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RecallCacheLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
