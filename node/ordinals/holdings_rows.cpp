// Keys and tests of holdings rows.
#include "node/ordinals/holdings_rows.h"

#include "node/core/text_helpers.h"
#include "node/wallet/coins.h"

namespace vn {

// Builds the lower-cased keys by which rows are compared, so ids that differ only in letter case
// meet, and tests rows for being tokens or belonging to a key set.
std::string holdings_row_key(const VnTrelOrdRow& row) {
    if (row.txid.size() == 64)
        return to_lower_copy(row.txid) + "_" + std::to_string(row.vout);
    return to_lower_copy(row.origin);
}

bool is_token_row(const VnTrelOrdRow& row) {
    return !row.token_id.empty() || !row.amt.empty() ||
           row.type.find("bsv-20") != std::string::npos;
}

std::string row_outpoint_id(const VnTrelOrdRow& row) {
    if (!is_txid_hex(row.txid))
        return {};
    return to_lower_copy(row.txid) + "_" + std::to_string(row.vout);
}

bool row_in_key_set(const VnTrelOrdRow& row, const RowKeySet& keys) {
    if (keys.count(to_lower_copy(row.origin)) != 0)
        return true;
    const std::string id = row_outpoint_id(row);
    // An empty id means the txid is not usable, so the origin test alone decides.
    return !id.empty() && keys.count(id) != 0;
}

}  // namespace vn
