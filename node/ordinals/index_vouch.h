// Whether an address list of the ordinals index vouches for its address: a
// list decides what the address holds (which coins are plain money, that an
// item is not there) only when it was read whole and clean. Every reader of
// an address list asks here.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "node/ordinals/index_answers.h"

namespace vn {

// How one paged address list was read.
struct IndexListRead {
    // Every page answered with a JSON array, and a short page ended the list
    // within the page cap and the list's deadline.
    bool whole = false;
    std::size_t skipped = 0;   // entries the reader could not read
    std::size_t unplaced = 0;  // entries read as ordinals that name no origin
};

// The list vouches for the address's coins: read whole, no entry skipped. A
// list that does not vouch cannot show that a coin of the address is plain
// money. An ordinal entry without origin still names its own output, so it
// holds back only that output.
bool index_list_vouches(const IndexListRead& read);

// The list shows every item held at the address: it vouches and every
// ordinal in it is placed. An ordinal without origin may be any item, so a
// list holding one cannot show that an item it does not name is not there.
bool index_list_shows_every_item(const IndexListRead& read);

// The origin the holdings know an entry's item by: a token parcel's own
// outpoint (its txid is 64 hex digits), else the entry's origin; empty when
// the entry names none.
std::string index_item_origin(const IndexTxo& txo);

// The read of a txo list the reader gave: `whole` and `skipped` as the
// paged fetch reported them, and the entries that carry ordinal data
// (inscribed, an inscription or token member, token data) without an origin.
IndexListRead txo_list_read(bool whole, std::size_t skipped, const std::vector<IndexTxo>& txos);

// fetch_index_txos and fetch_index_token_outputs, with how the list was read.
IndexListRead read_address_txos(const std::string& address, bool with_bsv20, long timeout_seconds,
                                std::vector<IndexTxo>& out);
IndexListRead read_address_tokens(const std::string& address, long timeout_seconds,
                                  std::vector<IndexTokenOutput>& out);

}  // namespace vn
