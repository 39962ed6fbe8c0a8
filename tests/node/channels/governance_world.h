// An in-memory chain of governance records for the admin and ban readers:
// transactions at the admin and ban addresses with their block heights and
// times, listed newest first as the indexers list them. Signatures are taken
// as valid unless a record carries "sig":"bad". Nothing touches the network;
// with listings_fail set, every address listing fails as an indexer outage,
// with mempool_fails only the listings of unconfirmed transactions;
// an address in history_fails answers the short probe of its newest
// confirmed txids but fails the fetch of its whole history; one in unlisted
// answers no listing of its confirmed txids at all. A transaction that is not
// on the chain is known absent unless lookups_fail.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "node/channels/address_scan.h"
#include "node/channels/admin_records.h"
#include "node/channels/ban_record.h"
#include "node/channels/ban_records.h"
#include "node/channels/oracle_tx_cache.h"
#include "node/channels/record_source.h"
#include "node/core/profile_key.h"
#include "node/core/settings.h"
#include "node/wallet/keys.h"
#include "support/test_files.h"

namespace vn::test {

class GovernanceWorld {
  public:
    static constexpr std::int64_t kNow = 1'800'000'000;

    struct Tx {
        std::string txid;
        std::string address;
        std::int64_t height;  // 0: unconfirmed
        int seq;              // order of arrival
        nlohmann::json doc;
    };

    GovernanceWorld() {
        testing::set_scan_listing_hooks_for_tests(ScanListingHooks{
            .zeroconf =
                [this](const std::string& a, TxidList& list, long, TxidSet* seen) {
                    if (listings_fail || mempool_fails)
                        return false;
                    for (const Tx* t : listed(a, false))
                        if (seen == nullptr || seen->insert(t->txid).second)
                            list.add(t->txid);
                    return true;
                },
            .confirmed =
                [this](const std::string& a, TxidList& list, long limit) {
                    ++confirmed_requests;
                    if (listings_fail || unlisted.count(a) != 0 ||
                        (limit != kScanProbeSize && history_fails.count(a) != 0))
                        return false;
                    for (const Tx* t : listed(a, true)) {
                        if (limit_reached(list, limit))
                            break;
                        list.add(t->txid);
                        list.set_height(t->txid, t->height);
                    }
                    return true;
                },
        });
        testing::set_record_source_for_tests(RecordSourceHooks{
            .prefetch =
                [this](const std::vector<std::string>& txids, TxPrefetchMap& map) {
                    for (const std::string& txid : txids)
                        if (const Tx* t = find(txid);
                            t != nullptr && !unreadable(txid) && misses_.count(txid) == 0)
                            map[txid] = t->doc;
                },
            .tx_json =
                [this](const std::string& txid, nlohmann::json& doc, const TxPrefetchMap* map) {
                    ++tx_reads;
                    if (auto miss = misses_.find(txid); miss != misses_.end() && miss->second > 0) {
                        --miss->second;
                        return false;
                    }
                    if (map != nullptr) {
                        auto it = map->find(txid);
                        if (it != map->end()) {
                            doc = it->second;
                            return true;
                        }
                    }
                    const Tx* t = find(txid);
                    if (t == nullptr || unreadable(txid))
                        return false;
                    doc = t->doc;
                    return true;
                },
            .verify_signed =
                [](const nlohmann::json& record) { return record.value("sig", "") != "bad"; },
            .now = [] { return kNow; },
            .tx_absent =
                [this](const std::string& txid) { return !lookups_fail && find(txid) == nullptr; },
        });
        testing::reset_governance_clock_for_tests();
        reset_admin_scan_cache();
        testing::clear_ban_scores_for_tests();
        testing::clear_unsettled_bans_for_tests();
        testing::reset_oracle_tx_cache_for_tests();
        vn::testing::reset_profile_key_for_tests();
    }
    ~GovernanceWorld() {
        vn::testing::reset_profile_key_for_tests();
        testing::reset_scan_listing_hooks_for_tests();
        testing::reset_record_source_for_tests();
        reset_admin_scan_cache();
        testing::clear_unsettled_bans_for_tests();
        testing::reset_oracle_tx_cache_for_tests();
    }
    GovernanceWorld(const GovernanceWorld&) = delete;
    GovernanceWorld& operator=(const GovernanceWorld&) = delete;

    static std::string admin_address() { return settings().protocol_addresses.at("admin").current; }
    static std::string ban_address() { return settings().protocol_addresses.at("ban").current; }
    static std::string legacy_ban_address() {
        return settings().protocol_addresses.at("ban").legacy;
    }

    // A transaction carrying the payload at the address, mined at height (its
    // block time `time`) or unconfirmed (height 0), with an output that pays
    // `paid` (the address itself when empty). Its txid.
    std::string add(const std::string& address, nlohmann::json payload, std::int64_t height,
                    std::int64_t time, const std::string& paid = "") {
        payload["protocol"] = "ZPT-Parlo";
        char txid[65];
        std::snprintf(txid, sizeof txid, "%064x", static_cast<unsigned>(++counter_));
        const std::string text = payload.dump();
        nlohmann::json op_return{{"text", text}, {"parts", nlohmann::json::array({text})}};
        nlohmann::json script{{"type", "nulldata"}, {"opReturn", op_return}};
        nlohmann::json output{{"n", 0}, {"scriptPubKey", script}};
        nlohmann::json doc{{"txid", txid},
                           {"vout", nlohmann::json::array(
                                        {output, payment_output(paid.empty() ? address : paid)})}};
        if (height > 0) {
            doc["blockheight"] = height;
            doc["time"] = time;
            doc["blocktime"] = time;
        }
        txs_.push_back({txid, address, height, counter_, doc});
        return txid;
    }

    // Admin and ban records by their fields; ts 0 leaves "ts" out.
    std::string admin(const std::string& type, const std::string& actor, const std::string& handle,
                      const std::string& channel, std::int64_t height, std::int64_t ts,
                      double fee = 0) {
        nlohmann::json p{
            {"type", type}, {"actor", actor}, {"handle", handle}, {"channel", channel}};
        if (fee > 0)
            p["join_fee"] = fee;
        if (ts != 0)
            p["ts"] = ts;
        return add(admin_address(), p, height, time_of(height));
    }
    std::string ban(const std::string& type, const std::string& actor, const std::string& handle,
                    const std::string& channel, std::int64_t height, std::int64_t ts) {
        nlohmann::json p{
            {"type", type}, {"actor", actor}, {"handle", handle}, {"channel", channel}};
        if (ts != 0)
            p["ts"] = ts;
        return add(ban_address(), p, height, time_of(height));
    }

    // An output paying the address with a P2PKH script.
    static nlohmann::json payment_output(const std::string& address) {
        std::array<std::uint8_t, 20> hash160{};
        address_to_hash160(address, hash160);
        return {{"n", 1}, {"scriptPubKey", {{"hex", bytes_to_hex(p2pkh_script(hash160))}}}};
    }

    // Block times: one block every 600 s ending at height 1000 = kNow - 600.
    static std::int64_t time_of(std::int64_t height) {
        return height > 0 ? kNow - 600 - (1000 - height) * 600 : kNow;
    }

    // Mines every unconfirmed transaction at the height.
    void confirm_all(std::int64_t height) {
        for (Tx& t : txs_) {
            if (t.height == 0) {
                t.height = height;
                t.doc["blockheight"] = height;
                t.doc["time"] = time_of(height);
                t.doc["blocktime"] = time_of(height);
            }
        }
    }

    // The transaction's answer gives another "time" (a member its bytes do
    // not cover), as an odd or lagging indexer might.
    void set_answer_time(const std::string& txid, std::int64_t time) {
        for (Tx& t : txs_)
            if (t.txid == txid)
                t.doc["time"] = time;
    }

    // The transaction's answer gives another "blockheight" (a member its
    // bytes do not cover either).
    void set_answer_height(const std::string& txid, std::int64_t height) {
        for (Tx& t : txs_)
            if (t.txid == txid)
                t.doc["blockheight"] = height;
    }

    void make_unreadable(const std::string& txid) { unreadable_.push_back(txid); }
    // The transaction leaves the chain, as one dropped from the mempool or
    // double-spent: no listing shows it and no read finds it.
    void drop(const std::string& txid) {
        std::erase_if(txs_, [&txid](const Tx& t) { return t.txid == txid; });
    }
    // The next `reads` single reads of the transaction fail (and the prefetch
    // leaves it out), as an indexer that misses it for a while.
    void miss_reads(const std::string& txid, int reads) { misses_[txid] = reads; }
    void make_readable() { unreadable_.clear(); }

    // Counted from every thread that lists or reads (the join's workers too).
    std::atomic<int> tx_reads = 0;
    std::atomic<int> confirmed_requests = 0;
    bool listings_fail = false;
    // Asking whether a transaction exists fails (a dropped one is then not
    // known to be gone).
    bool lookups_fail = false;
    bool mempool_fails = false;
    std::set<std::string> history_fails;
    std::set<std::string> unlisted;

  private:
    const Tx* find(const std::string& txid) const {
        for (const Tx& t : txs_)
            if (t.txid == txid)
                return &t;
        return nullptr;
    }
    bool unreadable(const std::string& txid) const {
        return std::find(unreadable_.begin(), unreadable_.end(), txid) != unreadable_.end();
    }
    // Newest first: by height, then by arrival.
    std::vector<const Tx*> listed(const std::string& address, bool confirmed) const {
        std::vector<const Tx*> out;
        for (const Tx& t : txs_)
            if (t.address == address && (t.height > 0) == confirmed)
                out.push_back(&t);
        std::sort(out.begin(), out.end(), [](const Tx* a, const Tx* b) {
            return a->height != b->height ? a->height > b->height : a->seq > b->seq;
        });
        return out;
    }

    std::vector<Tx> txs_;
    std::vector<std::string> unreadable_;
    std::map<std::string, int> misses_;
    int counter_ = 0;
    TempDir dir_;
    ScopedEnv data_{"LOCALAPPDATA", dir_.path().c_str()};
    ScopedEnv key_{"SAVE_HMAC_KEY",
                   "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"};
};

}  // namespace vn::test
