// Whether the connected wallet holds an ordinal, as the join of an
// ordinal-locked channel asks it.
#pragma once

#include <string>

namespace vn {

// 1 held, 0 not held, below 0 cannot tell (empty text, no HD wallet, or the
// holdings could not be read).
int trel_holds_item(const std::string& item);

}  // namespace vn
