// Whether the wallet holds the item an ordinal-locked channel asks for.
#pragma once

#include <string>

namespace vn {

// The item (an inscription origin, a parcel outpoint or a BSV-20 token id,
// compared as text ignoring ASCII case): 1 held, 0 not held, -1 undecided
// (empty text, no HD wallet, an error of the holdings listing that left no
// rows or came with a wallet change, or an item that no row names while an
// index list of a watch address did not vouch: it failed, was cut, or held
// an entry that could not be read or placed). While a list does not vouch, a
// row that an earlier read left and this one does not list shows the item
// held only when the index's answer for its output reads and names it
// unspent. Blocks for the whole listing.
int trel_holds_item(const std::string& item);

}  // namespace vn
