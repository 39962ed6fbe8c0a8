// One holdings listing of a wallet with 200 watch addresses holding 2,000
// text inscriptions, against the fake network on loopback: wall time of the
// first listing (contents fetched) and of a second one (contents cached), and
// the most threads the process ran at once during each, with the requests
// the fake counted per route.
// Run: build/release/bin/vn_bench --benchmark_filter=HoldingsList
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "node/core/data_dir.h"
#include "node/core/hash_hex.h"
#include "node/ordinals/holdings_list.h"
#include "node/wallet/coins.h"
#include "node/wallet/hd_keys.h"
#include "node/wallet/keys.h"
#include "node/wallet/keystore.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_bytes.h"
#include "node/wallet/wallet_state.h"
#include "node/walletcmd/wallet_registry.h"
#include "node/walletcmd/wallet_selection.h"
#include "platform/durable_file.h"
#include "support/fakenet_process.h"

namespace {

using nlohmann::json;

// The wallet file stores this as the last recv entry, and the derivation loop below runs up to and
// including it, so 192 gives indexes 0 to 192, which are 193 receive addresses.
constexpr std::uint32_t kReceiveCounter = 192;  // identity + Trel + 193 receive + 5 change = 200
constexpr int kInscriptions = 2000;
// Has to divide kInscriptions evenly: 2,000 / 100 gives 20 transactions. With 300 the setup would
// make 7 transactions of 300 and so 2,100 inscriptions.
constexpr int kOutputsPerTx = 100;

// Reads the kernel's own count from procfs, so it covers threads started by libraries too. Where
// the file or its line is absent it returns 0, which leaves a recorded peak unchanged.
int process_threads() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // "Threads:" is 8 characters long, so the number is read from just past it; atoi skips the
        // whitespace in between.
        if (line.rfind("Threads:", 0) == 0)
            return std::atoi(line.c_str() + 8);
    }
    return 0;
}

// Samples the process's thread count until stopped; keeps the highest.
class ThreadPeak {
  public:
    // The thread starts during construction and holds `this`, so the object must stay where it is.
    // Call stop() exactly once before it is destroyed: destroying a thread that is still joinable
    // ends the process, and a second join throws.
    ThreadPeak()
        : sampler_([this] {
              while (!stop_) {
                  // The separate load and store lose nothing because the sampler thread is the
                  // only writer. The count includes the sampler itself, and a burst that falls
                  // between two samples goes unseen.
                  peak_ = std::max(peak_.load(), process_threads());
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {}
    int stop() {
        stop_ = true;
        // Joining before the read lets a sample still in progress reach the result.
        sampler_.join();
        return peak_;
    }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<int> peak_{0};
    // Declared last so that both atomics are initialised before the thread that uses them starts.
    std::thread sampler_;
};

// The script of a text inscription locked to the address's hash160.
std::string inscription_script(const std::string& address, int n) {
    vn::Hash160 hash{};
    vn::address_to_hash160(address, hash);
    // A pay-to-public-key-hash script, then the opening of the inscription envelope: 00 63 is
    // OP_FALSE OP_IF, and 03 6f7264 pushes the three bytes "ord". The false branch is never
    // executed, so the output is spent like a plain one.
    vn::Bytes s = vn::from_hex("76a914" + vn::bytes_to_hex(hash.data(), hash.size()) + "88ac" +
                               "0063036f7264");
    const std::string type = "text/plain";
    // The number makes each body different, so no two inscriptions share their content.
    const std::string body = "holding " + std::to_string(n);
    // The order of these pushes is the envelope's format: 0x51 (OP_1) announces the content type,
    // 0x00 the body, and 0x68 (OP_ENDIF) closes the branch.
    s.push_back(0x51);
    vn::append_push_data(s, vn::Bytes(type.begin(), type.end()));
    s.push_back(0x00);
    vn::append_push_data(s, vn::Bytes(body.begin(), body.end()));
    s.push_back(0x68);
    return vn::to_hex(s);
}

// A data folder, the fake, a selected wallet with 200 watch addresses and
// 2,000 inscriptions spread over its ordinals receive addresses.
struct HoldingsWorld {
    std::string folder;
    std::unique_ptr<vn::test::FakenetProcess> fake;
    bool ok = false;

    // Each early return leaves `ok` false, which run_listing reports instead of timing a
    // half-built world.
    HoldingsWorld() {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/vn_holdings_bench_XXXXXX";
        folder = ::mkdtemp(tmpl);
        ::setenv("LOCALAPPDATA", folder.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
        fake = std::make_unique<vn::test::FakenetProcess>();
        if (!fake->ok())
            return;
        const std::string path = vn::wallet_file_path("bench");
        vn::make_private_dirs(path.substr(0, path.rfind('/')));
        const json file = {{"version", 2},
                           {"mnemonic",
                            "abandon abandon abandon abandon abandon abandon abandon abandon "
                            "abandon abandon abandon about"},
                           {"recv", {0, 0, 0, 0, 0, kReceiveCounter}}};
        vn::write_file_text(path, file.dump());
        if (vn::trel_select("bench") != "success")
            return;
        std::vector<std::string> receive;
        {
            // Held from loading the wallet through the last derivation, and released at the end of
            // the block, before the transactions are built.
            std::lock_guard<std::recursive_mutex> hold(vn::wallet_lock());
            vn::load_wallet();
            for (std::uint32_t i = 0; i <= kReceiveCounter; ++i) {
                vn::SecretString priv;
                std::string pub, address;
                vn::derive_account_key(vn::kOrdinalsAccount, i, priv, pub, address);
                receive.push_back(address);
            }
        }
        json requests = json::array();
        for (int n = 0; n < kInscriptions; n += kOutputsPerTx) {
            json outputs = json::array();
            // The modulo deals the inscriptions round the 193 addresses: number 193 goes to
            // address 0 again. As 2,000 = 10 * 193 + 70, the first 70 addresses hold 11 and the
            // others 10.
            for (int k = n; k < n + kOutputsPerTx; ++k)
                outputs.push_back(
                    {{"script", inscription_script(receive[k % receive.size()], k)}, {"sats", 1}});
            requests.push_back({{"outputs", outputs}});
        }
        // One result is expected for each of the 20 requests; fewer means that part of the
        // holdings is missing.
        ok = fake->make_txs(requests).size() == requests.size();
    }
    ~HoldingsWorld() {
        // The fake is destroyed before its folder is removed. The error_code overload keeps a
        // failed removal from throwing out of the destructor.
        fake.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

void run_listing(benchmark::State& state, HoldingsWorld& world) {
    if (!world.ok) {
        state.SkipWithError("the fake network or its inscriptions could not be set up");
        return;
    }
    for (auto _ : state) {
        // Comes before the listing so that the counts read after it leave out the setup's requests
        // and those of an earlier listing.
        world.fake->reset("requests");
        ThreadPeak peak;
        std::vector<vn::VnTrelOrdRow> rows;
        const std::string result = vn::vn_trel_list_ordinals(rows);
        state.counters["peak_threads"] = peak.stop();
        state.counters["rows"] = static_cast<double>(rows.size());
        const json counts = world.fake->control_get("/counts");
        state.counters["requests"] = counts.value("total", 0.0);
        if (counts.contains("routes"))
            for (const auto& [route, n] : counts["routes"].items())
                state.counters[route] = n.get<double>();
        // An empty string is success; otherwise the listing's own text becomes the benchmark's
        // error.
        if (!result.empty())
            state.SkipWithError(result.c_str());
    }
}

// Built on the first call and shared by both benchmarks, so what the first listing leaves on disk
// is there for the second.
HoldingsWorld& world() {
    static HoldingsWorld w;
    return w;
}

// The first listing fetches every content; the second reads them from disk.
void BM_HoldingsListFirst(benchmark::State& state) {
    run_listing(state, world());
}
void BM_HoldingsListCached(benchmark::State& state) {
    run_listing(state, world());
}
// One iteration only, since a second would already find the contents cached. Real time is used
// because waiting on the network and work on other threads do not show in the main thread's CPU
// time. The cached benchmark must stay registered after this one.
BENCHMARK(BM_HoldingsListFirst)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HoldingsListCached)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
