// Last phase of the holdings listing: the wallet's snapshot written from the
// rows, each token's parcels summed into one row, and the result.
#include <algorithm>

#include "node/core/text_helpers.h"
#include "node/ordinals/decimal_text.h"
#include "node/ordinals/holdings_run.h"
#include "node/ordinals/ord_snapshot.h"
#include "node/ordinals/ord_watch.h"
#include "node/wallet/coin_files.h"
#include "node/wallet/coins.h"

namespace vn {
namespace {

// A snapshot is saved only when the txo lists were answered and both the run's generation and its
// wallet key still hold. The key is compared with the current wallet file because the save goes
// under run.wallet_key.
bool snapshot_may_be_written(const HoldingsRun& run) {
    return run.txo_lists_answered && generation_holds(run.generation) &&
           wallet_file_key() == run.wallet_key;
}

// Gathers the gone keys of the earlier snapshot and of this run without repeats, then leaves out
// those a current row still holds.
void add_gone_keys(const HoldingsRun& run, OrdSnapshot& snapshot) {
    RowKeySet held;
    for (const VnTrelOrdRow& row : run.rows) {
        // An unresolved row does not count as held, so it cannot keep its own key out of the gone
        // list.
        if (row_in_key_set(row, run.unresolved_keys))
            continue;
        held.insert(to_lower_copy(row.origin));
        const std::string id = row_outpoint_id(row);
        if (!id.empty())
            held.insert(id);
    }
    std::vector<std::string> gone;
    for (const std::string& key : run.snap_gone)
        push_unique(gone, to_lower_copy(key));
    for (const std::string& key : run.dropped_keys)
        push_unique(gone, key);
    for (const std::string& key : gone) {
        if (key.size() >= kMinOutpointIdSize && held.count(key) == 0)
            snapshot.gone.push_back(key);
    }
}

// Needs one row per parcel, so it must run before sum_token_parcels merges them.
void write_snapshot(const HoldingsRun& run) {
    OrdSnapshot snapshot;
    snapshot.token_ids = run.follow_keys;
    snapshot.txids = run.snap_txids;
    RowKeySet used;
    for (const VnTrelOrdRow& row : run.rows) {
        // The insert stands last in the test: a row skipped for another reason does not use up its
        // origin, and a later row with the same origin can still be saved.
        if (run.doubtful_keys.count(row.origin) != 0 || row_in_key_set(row, run.unresolved_keys) ||
            row.origin.size() < kMinOutpointIdSize || !used.insert(row.origin).second)
            continue;
        LocalOrd parcel = parcel_of_row(row);
        snapshot.parcels.push_back(std::move(parcel));
        push_unique(snapshot.token_ids, row.token_id);
        if (is_txid_hex(row.txid))
            push_unique(snapshot.txids, row.txid);
    }
    add_gone_keys(run, snapshot);
    ord_snap_save(run.wallet_key, snapshot);
}

void add_to_group(VnTrelOrdRow& group, const VnTrelOrdRow& member) {
    if (group.dec.empty())
        group.dec = member.dec;
    if (group.icon.empty())
        group.icon = member.icon;
    if (group.name.empty())
        group.name = member.name;
    // One member at height 0 or below sets the whole group to 0: heights 800, 0 and 810 give 0,
    // while 800 and 810 keep the first row's 800.
    if (member.height <= 0)
        group.height = 0;
    group.created_unnamed |= member.created_unnamed;
    group.named |= member.named;
    group.ids.push_back(member.origin);
    group.amt = decimal_add(group.amt, member.amt);
}

// Each token's parcels summed into the row of its first parcel.
std::vector<VnTrelOrdRow> sum_token_parcels(std::vector<VnTrelOrdRow>& rows) {
    RowKeySet ids_with_amount;
    for (const VnTrelOrdRow& row : rows) {
        if (!row.token_id.empty() && !row.amt.empty())
            ids_with_amount.insert(to_lower_copy(row.token_id));
    }
    // A row without an amount goes only when another row of its token has one; otherwise it stays
    // and is listed by itself.
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const VnTrelOrdRow& row) {
                                  return !row.token_id.empty() && row.amt.empty() &&
                                         ids_with_amount.count(to_lower_copy(row.token_id)) != 0;
                              }),
               rows.end());
    const RowKeySet& listed = last_index_token_keys();
    std::vector<bool> grouped(rows.size(), false);
    std::vector<VnTrelOrdRow> out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (grouped[i])
            continue;
        if (rows[i].token_id.empty() || rows[i].amt.empty()) {
            out.push_back(std::move(rows[i]));
            continue;
        }
        std::vector<std::size_t> members{i};
        for (std::size_t j = i + 1; j < rows.size(); ++j) {
            // Amounts need no test here, since the erase above removed this token's rows without
            // one.
            if (!grouped[j] && rows[j].token_id == rows[i].token_id) {
                grouped[j] = true;
                members.push_back(j);
            }
        }
        VnTrelOrdRow group = rows[i];
        // The first row is also in members, so its copied amount is cleared first: parcels of 5
        // and 3 give 8, not 13.
        group.ids.clear();
        group.amt.clear();
        RowKeySet added;
        for (std::size_t m : members) {
            const std::string origin = to_lower_copy(rows[m].origin);
            if (added.count(origin) != 0)
                continue;
            // A "parcel" that is the token's own deploy, which the index's
            // last answer did not list as unspent, is not counted.
            if (!listed.empty() && origin == to_lower_copy(rows[m].token_id) &&
                listed.count(origin) == 0)
                continue;
            added.insert(origin);
            add_to_group(group, rows[m]);
        }
        // When no member was counted, the first row's origin fills ids, so front() below has an
        // element; the amount stays empty.
        if (group.ids.empty())
            group.ids.push_back(rows[i].origin);
        group.origin = group.ids.front();
        out.push_back(std::move(group));
    }
    return out;
}

}  // namespace

std::string holdings_snapshot_and_totals(HoldingsRun& run) {
    if (snapshot_may_be_written(run))
        write_snapshot(run);
    run.rows = sum_token_parcels(run.rows);
    // Unanswered lists are reported only when there are no rows to show; otherwise the rows stand
    // and the result is empty.
    if (!run.txo_lists_answered && run.rows.empty())
        return kHoldingsIndexDown;
    return {};
}

}  // namespace vn
