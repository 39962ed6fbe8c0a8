// How the wallet reads the refusal texts of the broadcast services: spent or
// missing inputs, mempool conflicts, and answers that mean the very same
// transaction is already out.
#pragma once

#include <string_view>

namespace vn {

// Contains "Missing inputs", "missing inputs" or "missingorspent" (exact case).
bool is_missing_inputs_error(std::string_view text);

// Contains, ignoring ASCII case, "mempool-conflict", "double_spend", "double
// spend" or "seen_in_orphan": another transaction spends one of the inputs.
// The "already known / in mempool" answers are not conflicts: they mean this
// very transaction is out (is_already_known_error).
bool is_conflict_error(std::string_view text);

// Contains, ignoring ASCII case, "txn-already-known" or
// "txn-already-in-mempool": the network already holds this transaction.
bool is_already_known_error(std::string_view text);

// True when `text` contains `word`, comparing ASCII letters without case.
bool contains_ignoring_case(std::string_view text, std::string_view word);

}  // namespace vn
