// The worker pool, and the WhatsOnChain lookups against the fake network:
// histories, transaction documents through the bounded cache, spent status
// with its cache, and BSV-20 outputs.
#include "node/ordinals/woc_lookups.h"
#include "node/ordinals/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "node/ordinals/ord_content_cache.h"
#include "ordinals_fake.h"
#include "support/thread_refusals.h"

namespace vn {
namespace {

using nlohmann::json;

// Zero items call nothing, and five items on one thread, or one item with six allowed, run on the
// calling thread in index order. The recorder pushes to a vector without a lock, which is only
// sound because no second thread is involved.
TEST(ParallelFor, SmallCountsRunInOrderOnTheCaller) {
    std::vector<std::uint64_t> order;
    const auto caller = std::this_thread::get_id();
    bool same_thread = true;
    auto record = [&](std::uint64_t i) {
        order.push_back(i);
        same_thread = same_thread && std::this_thread::get_id() == caller;
    };
    parallel_for(0, 4, record);
    EXPECT_TRUE(order.empty());
    parallel_for(5, 1, record);
    parallel_for(1, 6, record);
    EXPECT_EQ(order, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 0}));
    EXPECT_TRUE(same_thread);
    // An empty function with three items and six threads must simply return. Calling an empty
    // std::function throws std::bad_function_call, and an exception that leaves a thread's body
    // ends the process.
    parallel_for(3, 6, std::function<void(std::uint64_t)>{});
}

TEST(ParallelFor, EveryIndexOnceOnAtMostNThreads) {
    std::mutex lock;
    // A multiset keeps repeats, so an index handed out twice shows up as an extra element. A plain
    // set would hide it.
    std::multiset<std::uint64_t> seen;
    std::set<std::thread::id> threads;
    parallel_for(3, 6, [&](std::uint64_t i) {
        // The pause keeps an item busy while other workers start, so they overlap instead of one
        // worker draining the queue first.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::lock_guard hold(lock);
        seen.insert(i);
        threads.insert(std::this_thread::get_id());
    });
    EXPECT_EQ(seen, (std::multiset<std::uint64_t>{0, 1, 2}));
    EXPECT_LE(threads.size(), 3u);
    // When the threads do start, the caller only waits and runs no item itself. The refusal test
    // below covers the opposite case.
    EXPECT_FALSE(threads.contains(std::this_thread::get_id()));

    std::atomic<std::uint64_t> sum{0};
    // With 1000 items on four threads the indexes 0 to 999 must add up to 999 * 1000 / 2 = 499500.
    // The sum is atomic because the workers add to it at the same time.
    parallel_for(1000, 4, [&](std::uint64_t i) { sum += i; });
    EXPECT_EQ(sum.load(), 999u * 1000u / 2u);
}

// Each grant count stays below the four threads asked for. Whatever the number granted, all 50
// items must still run exactly once, and the threads already started must work alongside the
// caller without losing or repeating an index.
TEST(ParallelFor, RefusedThreadsLeaveTheWorkToTheCaller) {
    // The system gives `granted` threads, then refuses in each way it can.
    for (std::size_t kind = 0; kind < std::size(test::kThreadRefusals); ++kind)
        for (const std::uint32_t granted : {0u, 1u, 3u}) {
            SCOPED_TRACE(::testing::Message() << "refusal " << kind << ", granted " << granted);
            std::uint32_t started = 0;
            const WorkerStarter start = [&](std::function<void()> body) {
                // The refusal comes before the counter moves, so "started" counts only threads
                // that were really created. That is what lets it be compared with "granted"
                // afterwards.
                if (started == granted)
                    test::kThreadRefusals[kind]();
                ++started;
                return std::thread(std::move(body));
            };
            std::mutex lock;
            std::multiset<std::uint64_t> seen;
            std::set<std::thread::id> threads;
            parallel_for_started(
                50, 4,
                [&](std::uint64_t i) {
                    // The item body can run on several workers and the caller at once, so both
                    // containers are changed under the lock.
                    std::lock_guard hold(lock);
                    seen.insert(i);
                    threads.insert(std::this_thread::get_id());
                },
                start);
            std::multiset<std::uint64_t> every;
            for (std::uint64_t i = 0; i < 50; ++i)
                every.insert(i);
            EXPECT_EQ(seen, every);
            EXPECT_EQ(started, granted);
            // The extra one is the caller, which takes items itself once a thread is refused. With
            // three granted, at most four threads may appear.
            EXPECT_LE(threads.size(), granted + 1);
            if (granted == 0) {
                EXPECT_EQ(threads, std::set<std::thread::id>{std::this_thread::get_id()});
            }
        }
}

// "satoshis" is taken before "value", so 1 beside 5 gives 1 and not 500000000. Otherwise "value"
// counts whole coins and is scaled by 100000000. A value given as text, or an output that is not
// an object, reads as 0.
TEST(WocOutputSats, ValueForms) {
    EXPECT_EQ(woc_output_sats(json{{"value", 0.00000001}}), 1);
    EXPECT_EQ(woc_output_sats(json{{"satoshis", 1}, {"value", 5}}), 1);
    EXPECT_EQ(woc_output_sats(json{{"value", "1"}}), 0);
    EXPECT_EQ(woc_output_sats(json{{"value", 21000000.0}}), 2100000000000000);
    // The product must be rounded, not cut: as doubles, 0.29 * 100000000 comes out just under
    // 29000000, and truncation would give 28999999.
    EXPECT_EQ(woc_output_sats(json{{"value", 0.29}}), 29000000);
    EXPECT_EQ(woc_output_sats(json::array()), 0);
    // Past INT64_MAX the value is unreadable, never a wrapped negative one.
    EXPECT_EQ(woc_output_sats(json{{"satoshis", 9223372036854775807ULL}}), INT64_MAX);
    EXPECT_EQ(woc_output_sats(json{{"satoshis", 9223372036854775808ULL}}), 0);
    // Cast straight to a signed 64-bit integer, this value would become -1.
    EXPECT_EQ(woc_output_sats(json{{"satoshis", 18446744073709551615ULL}}), 0);
}

// A usable "n" wins over the position in the list. When "n" is missing, negative or text, the
// position is used instead. An "n" above 2147483647 gives no index at all and does not fall back
// to the position, and the position has to pass the same limit: 4294967297 cut to 32 bits would
// name output 1.
TEST(WocOutputIndex, NumbersPastThirtyOneBitsAreRejected) {
    struct Case {
        json output;
        std::uint64_t position;
        std::optional<std::uint32_t> index;
    };
    const Case cases[] = {
        {json{{"n", 3}}, 0, 3u},
        {json{{"n", -1}}, 5, 5u},  // a negative "n" counts as missing
        {json{{"n", "7"}}, 2, 2u},
        {json::object(), 9, 9u},
        {json{{"n", 2147483647}}, 0, 2147483647u},
        {json{{"n", 2147483648LL}}, 0, std::nullopt},
        {json{{"n", 4294967296LL}}, 0, std::nullopt},  // would be output 0 cut to 32 bits
        {json{{"n", 18446744073709551615ULL}}, 0, std::nullopt},
        {json::object(), 4294967297ULL, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(woc_output_index(c.output, c.position), c.index) << c.output.dump();
}

using WocLookups = test::OrdinalsFakeTest;

TEST_F(WocLookups, HistoryTakesFromTheEndUpToTheLimit) {
    const std::string address = "1KREdR1KUMwFqXpDmDezFWMstsjP2ZejNy";
    json rows = json::array();
    std::vector<std::string> txids;
    for (int i = 0; i < 6; ++i) {
        txids.push_back(std::string(63, 'a') + std::to_string(i));
        rows.push_back({{"tx_hash", txids.back()}});
    }
    // A "tx_hash" that is not text does not spoil the row, since "txid" is read in its place. The
    // row after this one has a hash of the wrong length and is skipped.
    rows.push_back({{"tx_hash", 5}, {"txid", std::string(64, 'f')}});
    rows.push_back({{"tx_hash", "short"}});
    answer("woc.unconfirmedHistory", 200, json{{"result", rows}}.dump());
    // The limit applies to the whole list, entries already there included. With two present and a
    // limit of 5, this call may add three.
    std::vector<std::string> out{"x", "y"};
    std::unordered_set<std::string> seen{txids[4]};
    ord_history_txids(address, "/unconfirmed/history", out, 5, seen);
    // From the end: f..f, then txids[5], txids[4] already seen (not counted), txids[3].
    EXPECT_EQ(out, (std::vector<std::string>{"x", "y", std::string(64, 'f'), txids[5], txids[3]}));

    const long before = count("woc.unconfirmedHistory");
    ord_history_txids(address, "/unconfirmed/history", out, 5, seen);
    EXPECT_EQ(count("woc.unconfirmedHistory"), before);  // full: no request

    // A reply without a "result" list, or one that is not even an object, adds nothing and must
    // not throw.
    for (const std::string& body : {std::string(R"({"error":""})"), std::string(R"("text")")}) {
        answer("woc.confirmedHistory", 200, body);
        std::vector<std::string> none;
        ord_history_txids(address, "/confirmed/history", none, 5, seen);
        EXPECT_TRUE(none.empty()) << body;
    }
}

// The same lookup against a history the fake derives from a built chain instead of a canned reply:
// one transaction paying "A" must give exactly its txid.
TEST_F(WocLookups, HistoryOfTheLedger) {
    const json payment = {{"owner", "A"}, {"sats", 100}};
    const json tx = {{"outputs", json::array({payment})}};
    const json made = token_chain({{"owners", {"A"}}, {"txs", json::array({tx})}});
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    ord_history_txids(made["addresses"]["A"], "/history", out, 24, seen);
    EXPECT_EQ(out, (std::vector<std::string>{made["txids"][0]}));
}

// The request counter tells a cached answer from a fetched one: two reads of one txid cost one
// request, while failed reads leave nothing behind and cost a request each time.
TEST_F(WocLookups, TransactionDocumentsAreFetchedOnce) {
    const std::string txid =
        tx_with_scripts({inscribed_script(owner_hex('1'), "text/plain", "hi")});
    json doc;
    ASSERT_TRUE(woc_tx_json_cached(txid, doc));
    EXPECT_EQ(doc["txid"], txid);
    json again;
    ASSERT_TRUE(woc_tx_json_cached(txid, again));
    EXPECT_EQ(again, doc);
    EXPECT_EQ(count("woc.tx"), 1);

    // This text still has 64 characters, so a length check alone would let it into the request
    // path. The count of 2 below belongs to the unknown txid, which shows that this one was
    // refused before any request.
    EXPECT_FALSE(woc_tx_json_cached("../" + txid.substr(3), doc));
    EXPECT_FALSE(woc_tx_json_cached(std::string(64, 'e'), doc));  // unknown: 404
    EXPECT_EQ(count("woc.tx"), 2);

    const std::string other = std::string(64, 'd');
    answer("woc.tx", 200, "[1,2]");
    EXPECT_FALSE(woc_tx_json_cached(other, doc));
    EXPECT_FALSE(woc_tx_json_cached(other, doc));  // an array was not cached
    EXPECT_EQ(count("woc.tx"), 4);
}

// A document is handed on only when it spells the asked transaction: its
// outputs' values and scripts as the chain holds them, under the asked txid.
// What the callers then read (each output's index, whole amount and script)
// comes from the transaction, not from the members as they came.
TEST_F(WocLookups, TransactionDocumentsReadWholeAndBoundToTheTxid) {
    const std::string script = inscribed_script(owner_hex('1'), "text/plain", "hi");
    const std::string txid = tx_with_scripts({script, "76a914" + owner_hex('2') + "88ac"});
    // A second real transaction, so that the cases below can put in a well-formed txid that is
    // wrong only because it names something else.
    const std::string other = tx_with_scripts({script});
    const std::string path = "/woc/v1/bsv/main/tx/" + txid;
    json doc;
    ASSERT_TRUE(woc_tx_json_cached(txid, doc));
    ASSERT_EQ(doc["vout"].size(), 2u);
    EXPECT_EQ(doc["vout"][1]["n"], 1);
    EXPECT_EQ(doc["vout"][0]["satoshis"], 1);
    EXPECT_EQ(doc["vout"][0]["scriptPubKey"]["hex"], script);

    struct Case {
        const char* what;
        json rule;
    };
    const Case cases[] = {
        {"an output's value as text",
         {{"op", "set"}, {"member", {"vout", 0, "value"}}, {"value", "1"}}},
        {"an output's value left out", {{"op", "delete"}, {"member", {"vout", 0, "value"}}}},
        {"another script",
         {{"op", "set"},
          {"member", {"vout", 0, "scriptPubKey", "hex"}},
          {"value", "76a914" + owner_hex('3') + "88ac"}}},
        {"the outputs cut to one", {{"op", "set"}, {"member", {"vout"}}, {"value", json::array()}}},
        {"an input that names another output",
         {{"op", "set"}, {"member", {"vin", 0, "txid"}}, {"value", other}}},
        {"another txid", {{"op", "set"}, {"member", {"txid"}}, {"value", other}}},
        {"an output named by another index",
         {{"op", "set"}, {"member", {"vout", 1, "n"}}, {"value", 0}}},
    };
    // Each case changes one member of the reply. The lookup may refuse the changed document or
    // rebuild the right one, and both pass. What must not happen is a true result with a document
    // that differs from the unchanged one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The document was cached by the read above. Without this the lookup would answer from
        // memory and never see the changed reply.
        vn::testing::clear_woc_caches_for_tests();
        // Rules stay in the fake until cleared, so the previous case's change would otherwise be
        // mixed into this one.
        fake().control_post("/mutation/clear", json::object());
        json rule = c.rule;
        rule["route"] = "woc.tx";
        rule["path"] = path;
        fake().control_post("/mutation", rule);
        json read;
        if (woc_tx_json_cached(txid, read)) {
            EXPECT_EQ(read, doc);  // the answer still spells the transaction
        }
    }
    fake().control_post("/mutation/clear", json::object());
}

// After a, b and c are loaded and a is read again, the order from oldest to newest is b, c, a.
// Loading d drops b, so a and c are still answered from the cache and only b costs a fifth
// request.
TEST_F(WocLookups, TransactionCacheDropsTheLeastRecentlyUsed) {
    vn::testing::set_woc_tx_cache_bound_for_tests(3);
    const std::string a = tx_with_scripts({inscribed_script(owner_hex('1'), "text/plain", "a")});
    const std::string b = tx_with_scripts({inscribed_script(owner_hex('1'), "text/plain", "b")});
    const std::string c = tx_with_scripts({inscribed_script(owner_hex('1'), "text/plain", "c")});
    const std::string d = tx_with_scripts({inscribed_script(owner_hex('1'), "text/plain", "d")});
    // Starts the request counts from zero, whatever building the four transactions may have added.
    fake().reset("requests");
    json doc;
    for (const std::string& txid : {a, b, c})
        ASSERT_TRUE(woc_tx_json_cached(txid, doc));
    // A hit has to refresh the entry's place. If the cache dropped entries by insertion order, d
    // would push out a, and reading a below would cost another request.
    ASSERT_TRUE(woc_tx_json_cached(a, doc));  // a is now the most recent
    ASSERT_TRUE(woc_tx_json_cached(d, doc));  // pushes b out
    EXPECT_EQ(count("woc.tx"), 4);
    ASSERT_TRUE(woc_tx_json_cached(a, doc));
    ASSERT_TRUE(woc_tx_json_cached(c, doc));
    EXPECT_EQ(count("woc.tx"), 4);
    ASSERT_TRUE(woc_tx_json_cached(b, doc));
    EXPECT_EQ(count("woc.tx"), 5);
    vn::testing::set_woc_tx_cache_bound_for_tests(0);
}

// The chain gives "A" two outputs of 100 and then spends the first, so output 0 has a known
// spender and output 1 has none. The request counts show which results are kept: "spent" and
// "missing" are, "unspent" and "failed" are not, since those two can change by the next call.
TEST_F(WocLookups, SpentStatus) {
    const json made = token_chain(
        {{"owners", {"A", "B"}},
         {"txs",
          {{{"outputs", {{{"owner", "A"}, {"sats", 100}}, {{"owner", "A"}, {"sats", 100}}}}},
           {{"spend", {{0, 0}}}, {"outputs", {{{"owner", "B"}, {"sats", 50}}}}}}}});
    const std::string funded = made["txids"][0];
    const std::string spender_txid = made["txids"][1];
    std::string spender;
    EXPECT_EQ(woc_spent_status(funded, 0, spender), WocSpentStatus::spent);
    EXPECT_EQ(spender, spender_txid);
    // Emptied so that the second call has to fill in the spender from the cache, not leave the
    // first call's text standing.
    spender.clear();
    EXPECT_EQ(woc_spent_status(funded, 0, spender), WocSpentStatus::spent);
    EXPECT_EQ(spender, spender_txid);
    EXPECT_EQ(count("woc.spent"), 1);

    // Unspent (a 404 reply) is asked again each time.
    EXPECT_EQ(woc_spent_status(funded, 1, spender), WocSpentStatus::unspent);
    // The variable still held the spender of output 0. A result other than "spent" must empty it,
    // so a caller cannot pick up a stale txid.
    EXPECT_EQ(spender, "");
    EXPECT_EQ(woc_spent_status(funded, 1, spender), WocSpentStatus::unspent);
    EXPECT_EQ(count("woc.spent"), 3);

    // A reply decides "spent" only when it is about the asked output: its
    // spender, read whole, spends that output at the input "vin" names.
    // Any other reply settles nothing, is not kept, and is asked again.
    auto upper = [](std::string text) {
        // toupper is undefined for negative values, which a plain char can hold, hence the cast to
        // unsigned char.
        for (char& c : text)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    // The parameters are json values, not strings and numbers, so that the cases can also give
    // members of the wrong kind.
    auto spent_answer = [](json txid, json vin, json status) {
        return json{
            {"txid", std::move(txid)}, {"vin", std::move(vin)}, {"status", std::move(status)}};
    };
    struct Unbound {
        int vout;
        json reply;
    };
    const Unbound unbound[] = {
        // The asked transaction itself, in either case, or no txid.
        {0, spent_answer(funded, 0, "confirmed")},
        {0, spent_answer(upper(funded), 0, "confirmed")},
        {0, spent_answer(std::string(63, 'a') + "g", 0, "confirmed")},
        {0, spent_answer(spender_txid + "_0", 0, "confirmed")},
        {0, spent_answer(5, 0, "confirmed")},
        {0, json{{"txid", spender_txid}}},
        {0, json::object()},
        {0, json("x")},
        // The spender's input "vin" is not the asked output, or is none.
        {1, spent_answer(spender_txid, 0, "confirmed")},
        {0, spent_answer(spender_txid, 1, "confirmed")},
        // "vin" or "status" missing or of another kind.
        {0, spent_answer(spender_txid, "0", "confirmed")},
        {0, spent_answer(spender_txid, -1, "confirmed")},
        {0, spent_answer(spender_txid, 0.0, "confirmed")},
        {0, spent_answer(spender_txid, nullptr, "confirmed")},
        {0, json{{"txid", spender_txid}, {"vin", 0}}},
        {0, spent_answer(spender_txid, 0, 1)},
        {0, spent_answer(spender_txid, 0, nullptr)},
        // A spender no service can give whole.
        {0, spent_answer(std::string(64, 'e'), 0, "confirmed")},
    };
    for (const Unbound& c : unbound) {
        // Output 0 was stored as spent by the calls above. Left in the cache, that result would be
        // returned and the canned reply never read.
        woc_spent_cache_clear();
        // The reply is queued twice, once for each of the two lookups below.
        answer("woc.spent", 200, c.reply.dump(), 2);
        const long asked = count("woc.spent");
        EXPECT_EQ(woc_spent_status(funded, c.vout, spender), WocSpentStatus::failed)
            << c.vout << " " << c.reply.dump();
        EXPECT_EQ(spender, "");
        EXPECT_EQ(woc_spent_status(funded, c.vout, spender), WocSpentStatus::failed)
            << c.vout << " " << c.reply.dump();
        // Two lookups must make two requests. A rise of one would mean that the first, unsettled
        // result had been kept.
        EXPECT_EQ(count("woc.spent"), asked + 2) << "kept: " << c.reply.dump();
    }
    // A spender named in capitals is the same spender.
    answer("woc.spent", 200, spent_answer(upper(spender_txid), 0, "unconfirmed").dump());
    woc_spent_cache_clear();
    EXPECT_EQ(woc_spent_status(funded, 0, spender), WocSpentStatus::spent);
    // The result carries the txid in lower case although the reply spelled it in capitals, so
    // callers can compare it directly.
    EXPECT_EQ(spender, spender_txid);

    // A refusal for a transaction WhatsOnChain does not know: missing, cached.
    const std::string unknown = std::string(64, 'c');
    const long before = count("woc.spent");
    EXPECT_EQ(woc_spent_status(unknown, 0, spender), WocSpentStatus::missing);
    // The second call is answered from the cache, so the count rises by one only. After the cache
    // is cleared the same question costs a request again.
    EXPECT_EQ(woc_spent_status(unknown, 0, spender), WocSpentStatus::missing);
    EXPECT_EQ(count("woc.spent"), before + 1);
    woc_spent_cache_clear();
    EXPECT_EQ(woc_spent_status(unknown, 0, spender), WocSpentStatus::missing);
    EXPECT_EQ(count("woc.spent"), before + 2);

    // The same refusal for a known transaction: failed, asked again.
    answer("woc.spent", 400, "Bad Request", 2);
    // Output 1 exists and is unspent, so the refusal cannot mean that its transaction is unknown.
    // Keeping "missing" here would hide a later spend.
    EXPECT_EQ(woc_spent_status(funded, 1, spender), WocSpentStatus::failed);
    EXPECT_EQ(woc_spent_status(funded, 1, spender), WocSpentStatus::failed);
    answer("woc.spent", 500, "", 1);
    EXPECT_EQ(woc_spent_status(funded, 1, spender), WocSpentStatus::failed);
    // Two requests for the unknown transaction plus three failed ones for the known one make five.
    // The malformed txid below adds none, as it is turned away before a request.
    EXPECT_EQ(count("woc.spent"), before + 5);

    EXPECT_EQ(woc_spent_status("not a txid", 0, spender), WocSpentStatus::failed);
    EXPECT_EQ(count("woc.spent"), before + 5);
}

// Parsing a token output has a side effect: the inscription's bytes go into the content cache
// under "txid_index". The first output, an image, is refused and leaves no entry, while the second
// is parsed and stored.
TEST_F(WocLookups, Bsv20OutputsOfADocument) {
    const std::string transfer = R"({"p":"bsv-20","op":"transfer","id":"x_0","amt":"250"})";
    const std::string txid =
        tx_with_scripts({inscribed_script(owner_hex('2'), "image/png", "\x89PNG...."),
                         inscribed_script(owner_hex('3'), "application/bsv-20", transfer)});
    json doc;
    ASSERT_TRUE(woc_tx_json_cached(txid, doc));
    OwnerHash owner{};
    Bsv20Body body;
    std::string origin;
    EXPECT_FALSE(parse_bsv20_output(doc["vout"][0], txid, 0, owner, body, origin));
    std::string type;
    Bytes content;
    EXPECT_FALSE(ord_cache_get(txid + "_0", type, content));
    ASSERT_TRUE(parse_bsv20_output(doc["vout"][1], txid, 1, owner, body, origin));
    // The origin is the output's own place in the transaction, not the "x_0" that the transfer's
    // body names as its token id.
    EXPECT_EQ(origin, txid + "_1");
    EXPECT_EQ(body.amt, "250");
    EXPECT_EQ(to_hex(owner.data(), owner.size()), owner_hex('3'));
    ASSERT_TRUE(ord_cache_get(origin, type, content));
    EXPECT_EQ(std::string(content.begin(), content.end()), transfer);
    EXPECT_EQ(woc_output_sats(doc["vout"][1]), 1);
    // Here "scriptPubKey" is text where an object with a "hex" member is expected. The parser must
    // return false and not throw.
    EXPECT_FALSE(parse_bsv20_output(json{{"scriptPubKey", "00"}}, txid, 0, owner, body, origin));
}

}  // namespace
}  // namespace vn
