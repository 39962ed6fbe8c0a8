// The payment gate: the checks every paid action passes (wallet, ban, amount,
// Auto Pay, balance), the console notices, and the spend report.
#include "node/wallet/payment_gate.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "node/channels/channel_state.h"
#include "node/core/program_state.h"
#include "node/core/tagged_output.h"
#include "node/core/text_helpers.h"
#include "node/messaging/pending_chat.h"
#include "node/paymail/operator_lookups.h"
#include "node/wallet/action_record.h"
#include "node/wallet/balances.h"
#include "node/wallet/coin_refresh.h"
#include "node/wallet/keystore.h"
#include "node/wallet/pending_record.h"
#include "node/wallet/send_steps.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_state.h"

namespace vn {
namespace {

std::atomic<int> approval{kModeOff};

PaymentGateHooks default_hooks() {
    return {
        .wallet_connected = trel_hd_connected,
        .enforce_pending_ban = enforce_pending_ban,
        .spendable_balance = spendable_balance_sats,
        .coin_count = gate_coin_count,
        .compose_and_pay = compose_and_pay,
    };
}

PaymentGateHooks& hooks() {
    static PaymentGateHooks h = default_hooks();
    return h;
}

// Reads every own address again, however fresh its cache: coins received
// since the last scan (a top-up while the program runs) are not in it, and
// nothing else reads them before a payment that the cached coins cannot
// cover. False when no wallet is bound or the scan did not complete.
bool rescan_wallet_coins() {
    if (!trel_hd_connected())
        return false;
    WalletGuard guard(wallet_lock());
    if (!load_wallet())
        return false;
    age_utxo_cache();
    std::string error;
    return refresh_hd_coins(guard, error);
}

}  // namespace

int one_use_approval() {
    return approval.load();
}
void set_one_use_approval(int mode) {
    approval.store(mode);
}

std::string payment_gate(const std::string& destination, std::int64_t sats,
                         const std::string& /*memo*/, const std::string& data) {
    if (!hooks().wallet_connected())
        return "error: Connect Trel.";
    const PendingChat& chat = pending_chat();
    const bool chat_pending = chat.chat_pending == kModeOn;
    if (hooks().enforce_pending_ban() && chat_pending && chat.whisper != kModeOn)
        return "error: you have been banned from your previous channel.";
    if (destination.empty())
        return "error: destination is empty.";
    if (sats <= 0)
        return "error: amount must be positive.";
    if (autopay_mode() != kModeOn) {
        if (approval.load() == kModeOn)
            approval.store(kModeOff);
        return "error: Auto payments must be turned on";
    }
    std::int64_t balance = hooks().spendable_balance();
    if (balance < sats && rescan_wallet_coins()) {
        const std::int64_t recounted = hooks().spendable_balance();
        if (recounted >= 0)
            balance = recounted;
    }
    // Coins held back because a service could not be read are no shortfall
    // of money: the payment is refused with the reason, to be tried again.
    const CoinCount count = hooks().coin_count();
    if (const std::string held = coin_shortfall(count, sats); !held.empty())
        return held;
    if (balance < 0)
        return "error: could not retrieve spendable balance.";
    if (stdout_is_console())
        console_print("Spendable balance: " + std::to_string(balance) + " sats (" +
                      format_bsv_from_sats(balance) + " BSV)\n");
    if (balance < sats) {
        // Held-back coins that could not have covered it either are still
        // the wallet's: the shortfall names all it holds.
        const std::int64_t holds = std::max(balance, shown_sats(count));
        return "error: insufficient funds. Need " + std::to_string(sats) + " sats but only have " +
               std::to_string(holds) + " sats.";
    }
    if (pending_channel_record().ban_flag == kModeOn)
        return pay_and_report(destination, sats, data);
    if (approval.load() == kModeOn) {
        approval.store(kModeOff);
        return pay_and_report(destination, sats, data);
    }
    if (stdout_is_console() && !chat_pending)
        console_print("Auto-payments enabled. Sending payment...\nYou paid " +
                      format_bsv_from_sats(sats) + " BSV.\n");
    return pay_and_report(destination, sats, data);
}

std::string pay_and_report(const std::string& destination, std::int64_t sats,
                           const std::string& data) {
    // The send reports the fresh balance; the spend line is this gate's.
    GatedSpendReport report;
    const std::string result =
        hooks().compose_and_pay(destination, static_cast<double>(sats) / 100000000.0, data);
    if (result.rfind("success", 0) == 0) {
        if (!report.balance_reported())
            emit_balance_line();
        if (!stdout_is_console())
            emit_tag_line(tag_line("[VN-SPEND]", {std::to_string(sats)}));
    }
    return result;
}

std::int64_t spendable_balance_sats() {
    if (!trel_hd_connected())
        return -1;
    {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        if (load_wallet()) {
            reload_wallet_counters();
            const CoinCount count = count_longcode_coins();
            TrelWallet& w = trel_wallet();
            if (count.known || count.spendable > 0) {
                // A count that holds coins back is no new balance: the
                // cached one stays the wallet's last whole view.
                if (count.hold == CoinHold::none) {
                    w.cached_balance = count.spendable;
                    save_face_cache(count.spendable);
                }
                return count.spendable;
            }
            const std::int64_t known =
                w.cached_balance >= 0 ? w.cached_balance : load_face_cache(w.current_address);
            if (known >= 0)
                return known;
        }
    }
    return cached_balance_sats();
}

CoinCount gate_coin_count() {
    if (!trel_hd_connected())
        return {};
    std::lock_guard<std::recursive_mutex> hold(wallet_lock());
    if (!load_wallet())
        return {};
    return count_longcode_coins();
}

void emit_balance_line() {
    if (stdout_is_console())
        return;
    const std::int64_t sats = cached_balance_sats();
    if (sats > 0)
        emit_tag_line(tag_line("[VN-BALANCE]", {std::to_string(sats)}));
    else
        start_status_refresh();
}

void emit_avatar_lines(const std::vector<std::string>& handles) {
    if (stdout_is_console())
        return;
    for (const std::string& raw : handles) {
        const std::string handle(without_handle_marks(raw));
        if (handle.empty())
            continue;
        emit_tag_line(tag_line("[VN-AVATAR]", {handle, avatar_url_for_handle(handle)}));
    }
}

namespace testing {

void set_payment_gate_hooks_for_tests(PaymentGateHooks replacement) {
    PaymentGateHooks& h = hooks();
    h = default_hooks();
    if (replacement.wallet_connected)
        h.wallet_connected = std::move(replacement.wallet_connected);
    if (replacement.enforce_pending_ban)
        h.enforce_pending_ban = std::move(replacement.enforce_pending_ban);
    if (replacement.spendable_balance)
        h.spendable_balance = std::move(replacement.spendable_balance);
    if (replacement.coin_count)
        h.coin_count = std::move(replacement.coin_count);
    if (replacement.compose_and_pay)
        h.compose_and_pay = std::move(replacement.compose_and_pay);
}

void reset_payment_gate_hooks_for_tests() {
    hooks() = default_hooks();
}

}  // namespace testing
}  // namespace vn
