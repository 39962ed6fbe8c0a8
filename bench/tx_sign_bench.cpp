// Building and signing a 20-input payment (coin choice with its measuring
// serialisations, 20 BIP143 FORKID digests and signatures, the final bytes)
// beside the bare libsecp256k1 signing of 32-byte digests: the gap is what
// the transaction code adds to each signature.
#include <benchmark/benchmark.h>
#include <secp256k1.h>

#include <string>
#include <vector>

#include "node/core/hash_hex.h"
#include "node/wallet/keys.h"
#include "node/wallet/payment_tx.h"
#include "node/wallet/tx_serialize.h"
#include "node/wallet/tx_sign.h"

namespace {

// Times two things on the same scale, signatures per second: a whole payment built and signed
// through the wallet code, and bare ECDSA signing. The coins are prepared once outside the timed
// loop, with keys and ids hashed from fixed strings, so each run works on the same input. Every
// iteration then copies the coins, builds the outputs, signs input by input and serialises the
// result.
constexpr int kInputs = 20;

std::string key_hex(int i) {
    const std::string seed = "bench payer " + std::to_string(i);
    auto d = vn::sha256_bytes(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size());
    return vn::bytes_to_hex(d.data(), d.size());
}

// Twenty coins of four keys, as coin gathering hands them over.
std::vector<vn::SpendCoin> candidates() {
    // Each id string hashes to its own txid, so the outpoints differ although vout repeats 0, 1,
    // 2. With i % 4 each key owns five of the twenty coins.
    std::vector<vn::SpendCoin> coins;
    for (int i = 0; i < kInputs; ++i) {
        vn::SpendCoin c;
        const std::string id = "coin " + std::to_string(i);
        auto txid = vn::sha256_bytes(reinterpret_cast<const std::uint8_t*>(id.data()), id.size());
        c.txid = vn::bytes_to_hex(txid.data(), txid.size());
        c.vout = std::uint32_t(i % 3);
        c.sats = 1000;
        c.height = i % 2 == 0 ? 800000 : 0;
        c.priv_hex.assign(key_hex(i % 4));
        vn::pubkey_from_priv(c.priv_hex.view(), c.pub_hex);
        vn::address_to_hash160(vn::address_from_pubkey(c.pub_hex), c.hash160);
        coins.push_back(std::move(c));
    }
    return coins;
}

void BM_BuildAndSign20InputPayment(benchmark::State& state) {
    const std::vector<vn::SpendCoin> prepared = candidates();
    const vn::Hash160 destination{};
    const std::string data(120, 'r');
    for (auto _ : state) {
        // build_payment_tx takes the coins by non-const reference and signing runs over them too,
        // so every iteration starts from a fresh copy. The copying is inside the timed loop.
        std::vector<vn::SpendCoin> coins;
        for (const vn::SpendCoin& c : prepared)
            coins.push_back(vn::copy_spend_coin(c));
        std::vector<vn::TxOut> outputs;
        std::int64_t fee = 0;
        std::string error;
        // The coins hold 20 x 1000 = 20000 sats and the payment asks for 19500. Nineteen coins
        // reach only 19000, so all twenty are needed; the size check stops the run if fewer were
        // kept, as the item count below would then be wrong.
        if (!vn::build_payment_tx(coins, outputs, destination, prepared[0].hash160,
                                  kInputs * 1000 - 500, data, fee, error) ||
            coins.size() != std::size_t(kInputs)) {
            state.SkipWithError(error.c_str());
            return;
        }
        for (vn::SpendCoin& in : coins) {
            if (!vn::sign_inputs_forkid(in, coins, outputs, in.hash160, in.priv_hex.view(),
                                        in.pub_hex)) {
                state.SkipWithError("signing failed");
                return;
            }
        }
        benchmark::DoNotOptimize(vn::serialize_tx(coins, outputs, false));
    }
    // Counting twenty items per iteration gives a rate per signature, which can be set directly
    // beside the raw benchmark's.
    state.SetItemsProcessed(state.iterations() * kInputs);
    state.SetLabel("items = input signatures");
}
BENCHMARK(BM_BuildAndSign20InputPayment)->Unit(benchmark::kMillisecond);

void BM_RawSecp256k1Sign(benchmark::State& state) {
    const secp256k1_context* ctx = vn::secp_context();
    std::uint8_t key[32];
    const std::string hex = key_hex(0);
    for (int i = 0; i < 32; ++i)
        key[i] = std::uint8_t(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    std::uint8_t digest[32] = {};
    std::size_t n = 0;
    for (auto _ : state) {
        digest[0] = std::uint8_t(n++);  // a fresh digest each time, as each input has its own
        secp256k1_ecdsa_signature sig;
        // A null nonce function selects libsecp256k1's default deterministic nonce (RFC 6979), so
        // no random source is part of the measured time.
        benchmark::DoNotOptimize(secp256k1_ecdsa_sign(ctx, &sig, digest, key, nullptr, nullptr));
        benchmark::DoNotOptimize(sig);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("items = signatures");
}
BENCHMARK(BM_RawSecp256k1Sign);

}  // namespace
