// The one door of the node's paid actions: the payment gate with its one-use
// approval, the pay step that reports the spend, and the balance and avatar
// status lines around payments.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "node/wallet/coin_count.h"

namespace vn {

// Refuses (an "error: " text) or pays through the record builder; "success"
// when paid. `memo` labels the payment and is not written into it.
std::string payment_gate(const std::string& destination, std::int64_t sats, const std::string& memo,
                         const std::string& data);

// The one-use approval: 2 lets the next gated payment go without the
// console notice; the gate sets it back to 1 when it reads it.
int one_use_approval();
void set_one_use_approval(int mode);

// Pays through the builder; after a success one balance line (the send's
// "[VN-BALANCE]" with the fresh balance, else the cached one or a refresh)
// and, on a pipe, one "[VN-SPEND]" with the sats.
std::string pay_and_report(const std::string& destination, std::int64_t sats,
                           const std::string& data);

// Spendable sats of the bound wallet; -1 when no HD wallet is bound or no value is known.
std::int64_t spendable_balance_sats();

// The count of the Trel address's coins (count_longcode_coins) under the
// wallet lock; an empty count when no wallet loads.
CoinCount gate_coin_count();

// On a pipe: "[VN-BALANCE]" with the cached balance when above 0, else starts
// the status refresh, which reports the balance once known.
void emit_balance_line();

// On a pipe: one "[VN-AVATAR]" line per handle (leading "@"/"$" removed;
// handles that become empty are skipped).
void emit_avatar_lines(const std::vector<std::string>& handles);

// The outside operations of the gate; tests replace them.
struct PaymentGateHooks {
    std::function<bool()> wallet_connected;
    std::function<bool()> enforce_pending_ban;
    std::function<std::int64_t()> spendable_balance;
    std::function<CoinCount()> coin_count;
    std::function<std::string(const std::string& destination, double amount_bsv,
                              const std::string& data)>
        compose_and_pay;
};

namespace testing {
// Replaces the hooks; members left empty keep their real operation.
void set_payment_gate_hooks_for_tests(PaymentGateHooks hooks);
void reset_payment_gate_hooks_for_tests();
}  // namespace testing

}  // namespace vn
