// Raw transaction to record payload, as the live feed reads a publication:
// the answer's Base64 text decoded and the payload read from the bytes; and
// the payload search alone on WhatsOnChain-shaped documents.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "node/chain/payload_parse.h"

namespace {

using nlohmann::json;

// Both benchmarks handle this many transactions per iteration, and report_payloads multiplies by
// it, so each loop has to cover exactly one batch.
constexpr std::size_t kTransactionBatch = 1000;

// The test vectors that carry OP_RETURN data (one a record, one not), repeated to a batch.
std::vector<std::string> record_transactions_base64() {
    std::ifstream in(std::string(VN_TEST_DATA_DIR) + "/chain/raw_txs.json");
    // With exceptions turned off, a missing or malformed file yields a discarded value. That is
    // not an array, so the function returns an empty batch and the caller skips the benchmark.
    json vectors = json::parse(in, nullptr, false);
    std::vector<std::string> records;
    if (vectors.is_array()) {
        for (const json& v : vectors) {
            if (v.value("name", "").find("OP_RETURN") != std::string::npos)
                records.push_back(v["base64"]);
        }
    }
    std::vector<std::string> batch;
    // The emptiness test comes first because the modulo would otherwise divide by zero. Two
    // matching vectors would alternate, 500 of each in a batch of 1,000.
    for (std::size_t i = 0; !records.empty() && batch.size() < kTransactionBatch; ++i)
        batch.push_back(records[i % records.size()]);
    return batch;
}

void report_payloads(benchmark::State& state, std::size_t found) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kTransactionBatch));
    state.counters["tx_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kTransactionBatch), benchmark::Counter::kIsRate);
    // Reported and not checked against the batch size, since a vector whose OP_RETURN data is no
    // record can lower it.
    state.counters["payloads_per_batch"] = static_cast<double>(found);
}

void BM_RawTransactionToPayload(benchmark::State& state) {
    const std::vector<std::string> batch = record_transactions_base64();
    if (batch.empty()) {
        state.SkipWithError("no test vectors");
        return;
    }
    // The answers are built ahead of the loop, so the time covers decoding the text and reading
    // the payload, but not parsing an answer.
    std::vector<json> answers;
    for (const std::string& text : batch)
        answers.push_back(json{{"id", std::string(64, '0')}, {"transaction", text}});
    std::size_t found = 0;
    for (auto _ : state) {
        found = 0;
        for (const json& answer : answers) {
            json payload;
            if (vn::tx_answer_op_return_payload(answer, payload))
                ++found;
            // Keeps the compiler from discarding a payload that nothing else reads.
            benchmark::DoNotOptimize(payload);
        }
    }
    report_payloads(state, found);
}
// One iteration is 1,000 transactions, so a time of 5 ms per iteration reads as 5 microseconds per
// transaction.
BENCHMARK(BM_RawTransactionToPayload)->Unit(benchmark::kMillisecond);

void BM_DocumentPayloadSearch(benchmark::State& state) {
    const std::string payload_text =
        R"({"handle":"alice","location":"lobby","name":"Alice","protocol":"ZPT-Parlo","sig":")" +
        std::string(88, 'S') +
        R"(","text":"Good morning, everyone! Anyone up for a game later?","ts":1700000000,"type":"msg"})";
    std::string hex = "006a4c";
    char buf[3];
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned>(payload_text.size()));
    hex += buf;
    // Going through unsigned char keeps "%02x" at two digits; a negative char would be widened to
    // eight.
    for (unsigned char c : payload_text) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        hex += buf;
    }
    // The first output carries the payload both as script hex and as ready text under opReturn;
    // the second is an ordinary payment output with no data.
    const json doc = {
        {"txid", std::string(64, 'a')},
        {"time", 1700000000},
        {"vout",
         {{{"n", 0},
           {"scriptPubKey",
            {{"hex", hex},
             {"type", "nulldata"},
             {"isTruncated", false},
             {"opReturn", {{"text", payload_text}, {"parts", {payload_text}}}}}}},
          {{"n", 1},
           {"scriptPubKey",
            {{"hex", "76a914" + std::string(40, '1') + "88ac"}, {"type", "pubkeyhash"}}}}}}};
    std::size_t found = 0;
    for (auto _ : state) {
        found = 0;
        // The same document is searched each time, so this measures the search on parsed JSON that
        // is already in memory, with no Base64 decoding.
        for (std::size_t i = 0; i < kTransactionBatch; ++i) {
            json payload;
            // Tests for an OP_RETURN output first, so the payload is read only from a document
            // that has one.
            if (vn::tx_has_op_return(doc) && vn::tx_op_return_json(doc, payload))
                ++found;
            benchmark::DoNotOptimize(payload);
        }
    }
    report_payloads(state, found);
}
BENCHMARK(BM_DocumentPayloadSearch)->Unit(benchmark::kMillisecond);

}  // namespace
