// Whether the wallet holds the item an ordinal-locked channel asks for.
#pragma once

#include <string>

namespace vn {

// The item (an inscription origin, a parcel outpoint or a BSV-20 token id,
// compared as text ignoring ASCII case): 1 held, 0 not held, -1 undecided
// (empty text, no HD wallet, or any error of the holdings listing). Blocks
// for the whole listing.
int trel_holds_item(const std::string& item);

}  // namespace vn
