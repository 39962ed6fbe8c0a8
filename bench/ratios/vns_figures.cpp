// The node's side of the ratio benchmark: each figure timed over the inputs
// make_inputs.mjs wrote, one figure per run, printed as "<figure> <value>".
//   record <folder> [seconds]    verify_signed_record over records.tsv, every
//                                signer's key known: records per second
//   sign20 <folder> [seconds]    a 20-input payment built from coins.tsv and
//                                signed: input signatures per second
//   scale <folder> <n> [seconds] the same with n inputs: microseconds per input
//   sweep <folder> <n> [seconds] a sweep of n coins (coins.tsv, taken round
//                                again past its end) measured, fee'd and
//                                signed: microseconds per input
//   txdoc <folder> [seconds]     raw transactions of txs.txt, each in an
//                                indexer's transaction answer, to their record
//                                payload by the reader the live feed takes:
//                                transactions per second
//   txdoc_b64, txdoc_many        the same over txs_b64.txt, txs_many.txt
//   intake, intake_b64,          the same answers read as the message intake
//   intake_many                  reads a fetched transaction: the answer
//                                checked for readable OP_RETURN outputs and
//                                cached, then its payload read from it
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "node/chain/chain_tx.h"
#include "node/chain/junglebus_rest.h"
#include "node/chain/payload_parse.h"
#include "node/chain/raw_tx.h"
#include "node/core/answer_forms.h"
#include "node/messaging/pki_lookup.h"
#include "node/messaging/record_verify.h"
#include "node/wallet/keys.h"
#include "node/wallet/payment_tx.h"
#include "node/wallet/tx_fee.h"
#include "node/wallet/tx_serialize.h"
#include "node/wallet/tx_sign.h"
#include "node/walletcmd/sweep_tx.h"

namespace {

using nlohmann::json;

std::vector<std::vector<std::string>> read_tsv(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            fields.push_back(line.substr(start, tab - start));
        fields.push_back(line.substr(start));
        rows.push_back(std::move(fields));
    }
    return rows;
}

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::exit(1);
}

// CPU seconds of this process: on a loaded machine the time it waits for a
// core would otherwise count as work.
double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Runs `round` (which reports how many items it did) until `seconds` of CPU
// time passed; items per CPU second.
double rate(double seconds, const std::function<std::size_t()>& round) {
    std::size_t items = 0;
    const double start = cpu_seconds();
    double elapsed = 0;
    while (elapsed < seconds) {
        items += round();
        elapsed = cpu_seconds() - start;
    }
    return static_cast<double>(items) / elapsed;
}

double record_figure(const std::string& folder, double seconds) {
    std::vector<json> records;
    for (const auto& row : read_tsv(folder + "/records.tsv")) {
        if (row.size() != 4)
            fail("records.tsv: a line without four fields");
        records.push_back(json::parse(row[3]));
        vn::testing::put_pki_cache_for_tests(records.back()["handle"].get<std::string>(), row[0]);
    }
    const auto round = [&] {
        std::size_t valid = 0;
        for (const json& record : records)
            valid += vn::verify_signed_record(record) ? 1 : 0;
        return valid;
    };
    if (round() != records.size())
        fail("a record did not verify");
    return rate(seconds, round);
}

std::vector<vn::SpendCoin> read_coins(const std::string& folder, std::size_t count) {
    std::vector<vn::SpendCoin> coins;
    for (const auto& row : read_tsv(folder + "/coins.tsv")) {
        if (coins.size() == count)
            break;
        vn::SpendCoin c;
        c.priv_hex.assign(row.at(0));
        c.txid = row.at(1);
        c.vout = static_cast<std::uint32_t>(std::stoul(row.at(2)));
        c.sats = std::stoll(row.at(3));
        c.height = 800000;
        vn::pubkey_from_priv(c.priv_hex.view(), c.pub_hex);
        vn::address_to_hash160(vn::address_from_pubkey(c.pub_hex), c.hash160);
        coins.push_back(std::move(c));
    }
    if (coins.size() != count)
        fail("coins.tsv holds too few coins");
    return coins;
}

// Builds a payment that needs every one of `prepared` and signs it as the
// sends do; the number of signed inputs.
std::size_t build_and_sign(const std::vector<vn::SpendCoin>& prepared, std::int64_t amount,
                           const std::string& data) {
    std::vector<vn::SpendCoin> coins;
    coins.reserve(prepared.size());
    for (const vn::SpendCoin& c : prepared)
        coins.push_back(vn::copy_spend_coin(c));
    std::vector<vn::TxOut> outputs;
    std::int64_t fee = 0;
    std::string error;
    if (!vn::build_payment_tx(coins, outputs, vn::Hash160{}, prepared[0].hash160, amount, data, fee,
                              error) ||
        coins.size() != prepared.size())
        fail("the payment did not take every coin: " + error);
    vn::ForkidTxSigner signer;
    if (!signer.prepare(coins, outputs))
        fail("the payment's amounts were refused");
    for (vn::SpendCoin& in : coins) {
        if (!signer.sign(in, in.hash160, in.priv_hex.view(), in.pub_hex))
            fail("signing failed");
    }
    if (vn::serialize_tx(coins, outputs, false).empty())
        fail("the signed payment did not serialise");
    return coins.size();
}

// The largest amount `count` coins of 1,000 sats pay with their fee, which
// count - 1 of them cannot.
std::int64_t amount_needing_all(std::size_t count, std::size_t data_size) {
    std::vector<vn::TxOut> outputs = {{1, vn::p2pkh_script(vn::Hash160{})}};
    if (data_size > 0)
        outputs.push_back({0, vn::data_output_script(std::string(data_size, 'r'))});
    const std::int64_t size = vn::measured_tx_size_for(count, outputs) + vn::kP2pkhOutputSize;
    return static_cast<std::int64_t>(count) * 1000 - vn::tx_fee(size);
}

double sign_figure(const std::string& folder, std::size_t inputs, double seconds) {
    const std::vector<vn::SpendCoin> prepared = read_coins(folder, inputs);
    const std::string data(120, 'r');
    const std::int64_t amount = amount_needing_all(inputs, data.size());
    const auto round = [&] { return build_and_sign(prepared, amount, data); };
    round();  // untimed, as the other figures: the first round meets cold caches
    return rate(seconds, round);
}

double sweep_figure(const std::string& folder, std::size_t inputs, double seconds) {
    const std::vector<vn::SpendCoin> all = read_coins(folder, 1000);
    const auto round = [&] {
        std::vector<vn::SpendCoin> coins;
        coins.reserve(inputs);
        for (std::size_t i = 0; i < inputs; ++i)
            coins.push_back(vn::copy_spend_coin(all[i % all.size()]));
        std::vector<vn::TxOut> outputs;
        const vn::SweepResult result = vn::sign_sweep_tx(coins, all[0].hash160, outputs);
        if (result.end != vn::SweepEnd::sent || !result.outcome.empty())
            fail("the sweep was not signed: " + result.outcome);
        return inputs;
    };
    round();
    return rate(seconds, round);
}

// The live feed's read of an answer: the payload straight from it.
bool feed_payload(const json& answer) {
    json payload;
    return vn::tx_answer_op_return_payload(answer, payload);
}

// The lines of an input set.
std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty())
            lines.push_back(std::move(line));
    }
    return lines;
}

double txdoc_figure(const std::string& path, double seconds) {
    std::vector<std::string> lines = read_lines(path);
    // One answer holds each text in turn (swapped in and out, not copied), as
    // the feed reads an answer it has just parsed, its members in the cache;
    // ten thousand answers made beforehand would each be read from memory.
    json answer = {{"id", std::string(64, '0')}, {"transaction", ""}};
    std::string& text = answer["transaction"].get_ref<std::string&>();
    const auto round = [&] {
        std::size_t found = 0;
        for (std::string& line : lines) {
            text.swap(line);
            if (feed_payload(answer))
                ++found;
            text.swap(line);
        }
        return found;
    };
    if (lines.empty() || round() != lines.size())
        fail("a transaction's payload was not found");
    return rate(seconds, round);
}

// The message intake's read of each answer, step by step as the fetch and
// the intake take it: the answer, which the fetch has just parsed and shares
// with the cache, read whole (bound to its txid: the bytes hashed) and
// cached, then the payload read from the transaction read.
double intake_figure(const std::string& path, double seconds) {
    std::vector<std::pair<std::string, std::shared_ptr<const json>>> answers;
    for (std::string& line : read_lines(path)) {
        vn::Bytes bytes;
        if (!vn::hex_or_base64_bytes(line, bytes))
            fail("an input line is no transaction");
        const std::string txid = vn::txid_of_bytes(bytes);
        answers.emplace_back(txid, std::make_shared<const json>(
                                       json{{"id", txid}, {"transaction", std::move(line)}}));
    }
    const auto round = [&] {
        std::size_t found = 0;
        for (const auto& [txid, answer] : answers) {
            vn::ChainTx tx;
            json payload;
            if (vn::junglebus_raw_answer_for_intake(txid, answer, tx) &&
                vn::chain_tx_payload(tx, payload))
                ++found;
        }
        return found;
    };
    if (answers.empty() || round() != answers.size())
        fail("a transaction's payload was not found");
    return rate(seconds, round);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        fail(
            "usage: vn_bench_figures record|sign20|scale|sweep|txdoc|txdoc_b64|txdoc_many|intake|"
            "intake_b64|intake_many <folder> [n] [seconds]");
    const std::string figure = argv[1];
    const std::string folder = argv[2];
    if (figure == "scale" || figure == "sweep") {
        if (argc < 4)
            fail(figure + " needs the input count");
        const std::size_t n = std::stoul(argv[3]);
        const double seconds = argc > 4 ? std::atof(argv[4]) : 1.0;
        const double per_second =
            figure == "scale" ? sign_figure(folder, n, seconds) : sweep_figure(folder, n, seconds);
        std::printf("%s%zu %.2f\n", figure.c_str(), n, 1e6 / per_second);
        return 0;
    }
    const double seconds = argc > 3 ? std::atof(argv[3]) : 1.0;
    if (figure == "record")
        std::printf("record %.0f\n", record_figure(folder, seconds));
    else if (figure == "sign20")
        std::printf("sign20 %.0f\n", sign_figure(folder, 20, seconds));
    else if (figure.starts_with("txdoc") || figure.starts_with("intake")) {
        const bool intake = figure.starts_with("intake");
        const std::string set = figure.substr(intake ? 6 : 5);
        if (set != "" && set != "_b64" && set != "_many")
            fail("unknown figure " + figure);
        const std::string path = folder + "/txs" + set + ".txt";
        std::printf("%s %.0f\n", figure.c_str(),
                    intake ? intake_figure(path, seconds) : txdoc_figure(path, seconds));
    } else
        fail("unknown figure " + figure);
    return 0;
}
