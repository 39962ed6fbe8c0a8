// Record verification as the chain intake runs it (signed text, Base64, hex,
// ECDSA, key binding answered from the key cache), beside the bare
// libsecp256k1 verification of the same signatures: the gap is our overhead.
#include <cstdlib>
#include <benchmark/benchmark.h>
#include <secp256k1.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "node/core/hash_hex.h"
#include "node/messaging/pki_lookup.h"
#include "node/messaging/record_verify.h"
#include "node/messaging/signature_check.h"
#include "node/messaging/signing_preimage.h"
#include "node/wallet/identity_signing.h"
#include "node/wallet/keys.h"

namespace {

using nlohmann::json;

// A multiple of kSigners, so each signer has the same share: 256 / 16 = 16 records.
constexpr std::size_t kBatch = 256;
constexpr std::size_t kSigners = 16;

// The vectors run in parallel: keys[i], signatures[i] and digests[i] all belong to records[i]. The
// raw benchmark pairs them by index alone, so an entry must be added to all four together.
struct Prepared {
    std::vector<json> records;
    // The same signatures as libsecp256k1 takes them.
    std::vector<secp256k1_pubkey> keys;
    std::vector<secp256k1_ecdsa_signature> signatures;
    std::vector<vn::Digest32> digests;
};

// The private key is the SHA-256 of a fixed text, 32 bytes written as 64 hex digits, so every run
// signs with the same keys.
std::string signer_key_hex(std::size_t i) {
    const std::string seed = "bench signer " + std::to_string(i);
    auto d = vn::sha256_bytes(reinterpret_cast<const std::uint8_t*>(seed.data()), seed.size());
    return vn::bytes_to_hex(d.data(), d.size());
}

// Signed channel messages of kSigners handles whose keys sit in the key cache.
Prepared prepare() {
    Prepared p;
    std::vector<std::string> privs;
    std::vector<std::string> pubs;
    for (std::size_t i = 0; i < kSigners; ++i) {
        std::string pub;
        privs.push_back(signer_key_hex(i));
        vn::pubkey_from_priv(privs.back(), pub);
        pubs.push_back(pub);
        // Must use the same handle text as the records below, because the cached key is what
        // answers the key binding during verification.
        vn::testing::put_pki_cache_for_tests("user" + std::to_string(i), pub);
    }
    for (std::size_t n = 0; n < kBatch; ++n) {
        // Signers take turns: record 17 belongs to user1, as do records 1 and 33.
        const std::size_t who = n % kSigners;
        const std::string handle = "user" + std::to_string(who);
        json record = {{"protocol", "ZPT-Parlo"},
                       {"type", "message"},
                       {"channel", "General"},
                       {"handle", handle},
                       {"actor", handle},
                       {"ts", 1700000000 + n},
                       {"pmessage", "message number " + std::to_string(n) + " in the batch"},
                       {"pubkey", pubs[who]}};
        // Taken once every other field is in place and before "sig" is added. A field changed
        // after this point would no longer match what was signed.
        const std::string preimage = vn::build_signing_preimage(record);
        std::string sig;
        vn::sign_message_compact(privs[who], preimage, sig);
        record["sig"] = sig;
        p.records.push_back(record);

        vn::Bytes key_bytes;
        vn::Bytes sig_bytes;
        vn::hex_decode(pubs[who], key_bytes);
        vn::base64_decode_lenient(sig, sig_bytes);
        secp256k1_pubkey key;
        secp256k1_ecdsa_signature signature;
        // The decoded signature is one header byte followed by the 64 bytes of r and s.
        // libsecp256k1's compact parser takes only those 64, hence the `+ 1` further down.
        if (sig_bytes.size() != 65 ||
            !secp256k1_ec_pubkey_parse(vn::secp_context(), &key, key_bytes.data(),
                                       key_bytes.size()) ||
            !secp256k1_ecdsa_signature_parse_compact(vn::secp_context(), &signature,
                                                     sig_bytes.data() + 1)) {
            std::abort();  // the generated records are always well formed
        }
        p.keys.push_back(key);
        p.signatures.push_back(signature);
        // Made from the same preimage that was signed, so both benchmarks check the same 256
        // signatures.
        p.digests.push_back(vn::signed_message_digest(preimage));
    }
    return p;
}

void report(benchmark::State& state, std::size_t valid) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kBatch));
    // kIsRate divides the total by the elapsed time: 10 iterations in half a second would give
    // 2,560 / 0.5 = 5,120 records per second.
    state.counters["records_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kBatch), benchmark::Counter::kIsRate);
    state.counters["valid_per_batch"] = static_cast<double>(valid);
}

void BM_VerifySignedRecord(benchmark::State& state) {
    // Key derivation and signing happen here, ahead of the loop, and so stay out of the measured
    // time.
    const Prepared p = prepare();
    std::size_t valid = 0;
    for (auto _ : state) {
        // Starting again from zero each pass keeps the number per batch, so the check after the
        // loop looks at the last pass.
        valid = 0;
        for (const json& record : p.records)
            valid += vn::verify_signed_record(record) ? 1 : 0;
        benchmark::DoNotOptimize(valid);
    }
    if (valid != kBatch)
        state.SkipWithError("a prepared record did not verify");
    report(state, valid);
}
BENCHMARK(BM_VerifySignedRecord);

void BM_RawSecp256k1Verify(benchmark::State& state) {
    const Prepared p = prepare();
    std::size_t valid = 0;
    for (auto _ : state) {
        valid = 0;
        for (std::size_t i = 0; i < kBatch; ++i) {
            // The library returns 1 or 0, which is summed directly. It accepts only signatures in
            // low-S form and nothing here normalises them, so a signer producing high S would fail
            // the check below.
            valid += secp256k1_ecdsa_verify(vn::secp_context(), &p.signatures[i],
                                            p.digests[i].data(), &p.keys[i]);
        }
        benchmark::DoNotOptimize(valid);
    }
    if (valid != kBatch)
        state.SkipWithError("a prepared signature did not verify");
    // Uses the same batch size and counters as the record benchmark, so the two rates can be
    // compared directly.
    report(state, valid);
}
BENCHMARK(BM_RawSecp256k1Verify);

}  // namespace
