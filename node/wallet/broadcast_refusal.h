// A transaction refused after ARC first answered for it: which of ARC's later
// statuses are a refusal, what the broadcast then answers, and which of its
// coins are kept out of the next payments (those another transaction spent).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "node/wallet/coins.h"

namespace vn {

// The answer to a transaction ARC now reports as refused: the already-spent
// text for a double spend or an orphan sighting (its inputs are gone), the
// not-taken text for a rejection; nothing for any other status, the empty
// one (ARC could not be asked) included.
std::optional<std::string> late_arc_refusal_answer(std::string_view arc_status);

// Asks WhatsOnChain who spent each input and marks spent those another
// transaction than `txid` spends; the cache then refetches. The other inputs
// are left as they were, so the next payment may use them again. Takes the
// wallet lock for the marks only. True when an input was retired.
bool retire_inputs_spent_elsewhere(const std::vector<SpendCoin>& inputs, const std::string& txid);

// True when `answer` is a broadcast's refusal because an input was spent by
// another transaction (kAlreadySpentText or kSpentInBlockText).
bool is_spent_elsewhere_answer(const std::string& answer);

}  // namespace vn
