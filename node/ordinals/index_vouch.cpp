// The one rule for whether an address list of the ordinals index vouches.
#include "node/ordinals/index_vouch.h"

#include <algorithm>

namespace vn {

bool index_list_vouches(const IndexListRead& read) {
    return read.whole && read.skipped == 0;
}

bool index_list_shows_every_item(const IndexListRead& read) {
    return index_list_vouches(read) && read.unplaced == 0;
}

std::string index_item_origin(const IndexTxo& txo) {
    if (txo.token.is_token && !txo.txid.empty())
        return outpoint_form({txo.txid, txo.vout});
    return txo.origin;
}

IndexListRead txo_list_read(bool whole, std::size_t skipped, const std::vector<IndexTxo>& txos) {
    IndexListRead read{whole, skipped, 0};
    // A plain coin has no origin; an ordinal without one names an item the
    // listing cannot file, so the list cannot show the item is not there.
    read.unplaced = std::size_t(std::count_if(txos.begin(), txos.end(), [](const IndexTxo& txo) {
        const bool ordinal = txo.inscribed || txo.token.is_token;
        return ordinal && index_item_origin(txo).empty();
    }));
    return read;
}

IndexListRead read_address_txos(const std::string& address, bool with_bsv20, long timeout_seconds,
                                std::vector<IndexTxo>& out) {
    std::size_t skipped = 0;
    const bool whole = fetch_index_txos(address, with_bsv20, timeout_seconds, out, skipped);
    return txo_list_read(whole, skipped, out);
}

IndexListRead read_address_tokens(const std::string& address, long timeout_seconds,
                                  std::vector<IndexTokenOutput>& out) {
    IndexListRead read;
    read.whole = fetch_index_token_outputs(address, timeout_seconds, out, read.skipped);
    return read;
}

}  // namespace vn
