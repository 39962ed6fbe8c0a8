// The steps the paid channel commands share: the Auto Pay and wallet checks
// with their texts, amounts written with 8 decimals, the gate's answer read
// as success, and the "was not posted" report.
#pragma once

#include <cstdint>
#include <string>

namespace vn {

// Fee of one governance record (leave, assign, join fee, ban, lock), in sats.
inline constexpr std::int64_t kGovernanceFeeSats = 1000;
// Price of an admin claim: 1 BSV.
inline constexpr std::int64_t kAdminClaimSats = 100000000;

// The refusal when the admin check cannot be made now.
inline constexpr const char* kVerifyAdminUnknownText =
    "Could not verify channel admin. Try again in a moment.\n";
// The refusal when the ban state cannot be told now.
inline constexpr const char* kBanCheckUnknownText =
    "Could not check ban status. Try again in a moment.\n";

// False with the texts printed when Auto Pay is off: the reminder on a
// console, the two Auto Pay lines on the GUI pipe.
bool governance_autopay_on();

// False with "error: wallet not treled." when no HD wallet is connected.
bool governance_wallet_connected();

// False with the handle text when the wallet's handle cannot be read.
bool governance_handle_known();

// True when the channel's admin, one of the user's own handles, is the handle
// this wallet's records are posted under. Readers count an admin's records
// only when their actor is the admin, so under another of the user's handles
// a paid record would never take: false, with the text saying so printed.
bool posts_as_admin(const std::string& channel, const std::string& admin);

// True when the payment gate's answer begins with "success".
bool gate_answer_ok(const std::string& answer);

// Prints the head text, then the gate's answer and a line feed when it has one.
void print_not_posted(const std::string& head, const std::string& answer);

// The governance fee as "0.00001000".
std::string governance_fee_text();

}  // namespace vn
