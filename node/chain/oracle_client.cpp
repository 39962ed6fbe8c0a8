// Virodu Dozad requests: pinned GETs and paged txid listings.
#include "node/chain/oracle_client.h"

#include <algorithm>

#include "node/chain/chain_http.h"
#include "node/chain/list_deadline.h"
#include "node/chain/protocol_addresses.h"
#include "node/core/answer_forms.h"
#include "node/core/http_client.h"
#include "node/core/settings.h"

namespace vn {
namespace {

using nlohmann::json;

// The pages of one txid listing; `done` tells that the listing was read to
// its end or to the limit, not cut short by a failed page or by the list's
// overall deadline.
bool oracle_txid_pages(const std::string& q, const std::string& kind, TxidList& list, long limit,
                       TxidSet* seen, bool& done) {
    // Stays false through every early return below, so a listing cut short is never taken for a
    // whole one, even when it added txids.
    done = false;
    if (q.empty())
        return false;
    if (limit <= 0)
        limit = kOracleMaxOffset;
    // A list that is already full needs no request and counts as answered, though nothing was
    // added.
    if (limit_reached(list, limit)) {
        done = true;
        return false;
    }
    bool added_any = false;
    const ListDeadline deadline;
    // Offsets run 0, 2000, 4000 up to 98000, so one listing makes at most 50 requests.
    for (long offset = 0; offset < kOracleMaxOffset; offset += kOraclePageSize) {
        // The first page is asked for whatever the deadline says; later ones only while time is
        // left.
        if (offset > 0 && deadline.passed())
            return added_any;
        std::string path = "/oracle/" + url_encode(q) +
                           "/txids?limit=" + std::to_string(kOraclePageSize) +
                           "&offset=" + std::to_string(offset);
        if (!kind.empty())
            path += "&kind=" + url_encode(kind);
        json answer;
        if (!oracle_get(path, answer, deadline.page_timeout(kOraclePageSeconds)) ||
            !answer.is_object())
            return added_any;
        auto txids = answer.find("txids");
        if (txids == answer.end() || !txids->is_array())
            return added_any;
        bool page_added = false;
        for (const json& item : *txids) {
            // An entry that does not read leaves the listing not whole.
            const std::optional<std::string> read =
                item.is_string() ? read_txid_form(item.get_ref<const std::string&>())
                                 : std::nullopt;
            if (!read)
                return added_any;
            const std::string& txid = *read;
            // A txid already in the list is skipped before `seen`, so `seen` gets only what this
            // call added.
            if (!list.add(txid))
                continue;
            if (seen != nullptr)
                seen->insert(txid);
            page_added = added_any = true;
            if (limit_reached(list, limit)) {
                done = true;
                return true;
            }
        }
        // A page of fewer than 2000 entries is the last. One that brings nothing new also ends the
        // loop, so an index that repeats a page is not asked again and again.
        if (!page_added || txids->size() < static_cast<std::size_t>(kOraclePageSize))
            break;
    }
    done = true;
    return added_any;
}

}  // namespace

bool oracle_get(const std::string& path, json& out, long timeout_seconds) {
    // The path "/oracle/x/txids" becomes "/oi/oracle/x/txids" on the operator's origin. The pin
    // entries are worked out from this full URL.
    const std::string url = settings().operator_origin + "/oi" + path;
    return call_json(
        {.url = url, .resolve = operator_pin_entries(url), .timeout_seconds = timeout_seconds},
        out);
}

// The two results are independent: an empty listing that was read to its end returns false but
// sets `answered` to true.
bool oracle_txids(const std::string& q, const std::string& kind, TxidList& list, long limit,
                  TxidSet* seen, bool* answered) {
    bool done = false;
    const bool added = oracle_txid_pages(q, kind, list, limit, seen, done);
    if (answered != nullptr)
        *answered = done;
    return added;
}

bool oracle_kind_and_address_txids(const std::string& address, const std::string& kind_filter,
                                   TxidList& list, long limit, TxidSet* seen) {
    bool by_kind = false, by_address = false;
    const std::string kind = protocol_address_kind(address);
    if (!kind.empty())
        oracle_txids(kind, kind_filter, list, limit, seen, &by_kind);
    // Both listings fill the same list under the same limit, so when the kind word has met it,
    // this call returns without a request and still counts as answered.
    oracle_txids(address, kind_filter, list, limit, seen, &by_address);
    return by_kind || by_address;
}

bool oracle_address_txids(const std::string& address, TxidList& list, long n) {
    oracle_kind_and_address_txids(address, "zeroconf", list, 0, nullptr);
    // The limit applies to the whole list, so the entries already there are added to n: 30 listed
    // and n = 100 give a target of 130. A target of 0 means the built-in maximum.
    const long target = n > 0 ? static_cast<long>(list.size()) + n : 0;
    oracle_kind_and_address_txids(address, "confirmed", list, target, nullptr);
    return !list.empty();
}

}  // namespace vn
