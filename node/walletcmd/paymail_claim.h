// The wallet's paymail claim on the operator's service: the alias form of
// the wallet commands, the signed claim message and its JSON body, the POST
// with its error texts, the re-claim when the claimed values change, and the
// ordinals receive address the claim carries.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vn {

// Leading "@", "$" and spaces and trailing spaces, CR and LF removed, cut at
// the first "@", ASCII letters lower-cased. Nothing else is removed.
std::string normalize_paymail_alias(std::string_view text);

// The "error" text of a JSON object answer; empty for anything else.
std::string claim_error_text(std::string_view body);

// The ordinals receive address m/44'/236'/5'/0/recv[5] of the loaded HD
// wallet; empty without words. Caller holds the wallet lock.
std::string ord_receive_address();

// The values one claim signs and sends.
struct PaymailClaim {
    std::string alias;   // normalised
    std::string pubkey;  // identity key, lower-case hex
    std::string address;
    std::string avatar;
    std::string ord_address;
    std::string bn_pub;  // with bn_address, or both empty
    std::string bn_address;
    std::int64_t ts = 0;  // seconds since 1970 (UTC)
};

// The signed text "VN-PAYMAIL-CLAIM|alias|pubkey|address|avatar|...|ts".
// False when a field holds "|": two different claims would sign one text.
bool paymail_claim_message(const PaymailClaim& claim, std::string& message);

// The compact JSON body (keys sorted) with the signature.
std::string paymail_claim_body(const PaymailClaim& claim, const std::string& signature);

// Signs and POSTs one claim (25 s, at most 4 tries while the answer is 429);
// empty on success, else the error text. Prints nothing.
std::string post_paymail_claim(const std::string& alias, const std::string& pubkey,
                               const std::string& address, const std::string& avatar,
                               const std::string& ord_address);

// Sends the claim when alias, address, ordinals address or avatar differ from
// the last claim the service accepted in this process.
void reclaim_paymail_if_changed(const std::string& alias, const std::string& pubkey,
                                const std::string& address, const std::string& avatar,
                                const std::string& ord_address);

namespace testing {
// Replaces the claim's clock (seconds since 1970); nullptr restores it.
void set_claim_clock_for_tests(std::function<std::int64_t()> clock);
// Forgets the last accepted claim.
void forget_last_claim_for_tests();
}  // namespace testing

}  // namespace vn
