// The list of what the wallet holds beyond plain coins (inscriptions, BSV-20
// token balances, art pieces, identity certificates), built from the
// ordinals index, the chain and the wallet's own snapshot. Building it also
// brings the wallet's owned-ordinals list and its cache of ordinal coins up
// to date.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "node/ordinals/holdings_rows.h"

namespace vn {

// Clears rows and fills them; "" on success, otherwise "error: no Trel
// wallet.", "error: no watch addresses.", "error: wallet changed." or
// "error: 1Sat index unavailable. 1-sat coins are held back from spend.".
// Rows that come back with "error: wallet changed." belong to the wallet that
// was selected before. Calls run one at a time; blocks for the network work.
// `vouched`, when given, is true only when the listing ended without an error
// and every index list of every watch address vouched (index_list_vouches):
// otherwise the rows may lack an item the wallet holds. `listed`, when given,
// gets the outputs the index listed in this read (lower-case txid ":" vout,
// as outpoint_key writes them): the rows that stand on this read rather
// than on an earlier one.
std::string vn_trel_list_ordinals(std::vector<VnTrelOrdRow>& rows, bool* vouched = nullptr,
                                  std::unordered_set<std::string>* listed = nullptr);

}  // namespace vn
