// Status helpers around payments: the spendable balance, "[VN-BALANCE]" and
// "[VN-AVATAR]" lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vn {

// Spendable sats of the bound wallet; -1 when no HD wallet is bound or no value is known.
std::int64_t spendable_balance_sats();

// On a pipe: "[VN-BALANCE]" with the cached balance when above 0, else starts
// the status refresh, which reports the balance once known.
void emit_balance_line();

// On a pipe: one "[VN-AVATAR]" line per handle (leading "@"/"$" removed;
// handles that become empty are skipped).
void emit_avatar_lines(const std::vector<std::string>& handles);

}  // namespace vn
