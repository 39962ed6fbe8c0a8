// The action record builder: after the payment gate approved a payment it
// turns the pending chat or channel slots into the one signed (and, for chat
// records, sealed) JSON record the payment carries, and pays it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace vn {

// Builds the record the pending slots select (null when none), resolves the
// destination and pays `amount_bsv` with the record's compact JSON as data.
// "success" or an "error: " text.
std::string compose_and_pay(const std::string& destination, double amount_bsv,
                            const std::string& data);

// Whole sats of an amount in BSV (0.5 added before truncation).
std::int64_t bsv_to_sats(double amount_bsv);

// The connected HD wallet's own path for a channel's lock (or, with `lock`
// false, unlock) record: signed here and paid straight to the channel-lock
// address with its compact JSON as data, without the payment gate. The
// send's answer ("success: " and the txid, or an "error: " text). A record
// without its handle, channel or (for a lock) token is neither signed nor
// paid. A record that cannot be signed pays nothing: `sign_error` then holds
// the signer's text, or "Could not sign the lock." when it gave none.
std::string pay_lock_record(const std::string& channel, bool lock, const std::string& token,
                            std::string& sign_error);

// The outside operations of the builder; tests replace them.
struct ActionRecordHooks {
    std::function<bool()> wallet_connected;
    std::function<std::string()> own_alias;
    std::function<std::string()> current_channel;
    std::function<std::int64_t()> now;
    std::function<bool(nlohmann::json& record, std::string& error)> sign;
    std::function<bool(const std::string& text, const std::string& own, const std::string& to,
                       nlohmann::json& record, std::string& error)>
        pack_dm;
    std::function<std::string()> encryption_pub;  // empty when it cannot be derived
    std::function<bool()> enforce_pending_ban;
    // True while a ban transaction that may concern the user is unread.
    std::function<bool()> ban_unsettled;
    std::function<std::string(const std::string& handle)> resolve_address;
    std::function<std::string(const std::string& address, std::int64_t sats,
                              const std::string& data)>
        send;
};

namespace testing {
// Replaces the hooks; members left empty keep their real operation.
void set_action_record_hooks_for_tests(ActionRecordHooks hooks);
void reset_action_record_hooks_for_tests();
}  // namespace testing

}  // namespace vn
