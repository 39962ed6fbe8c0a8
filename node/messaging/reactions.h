// Reactions received from the chain: one of eight emoji names attached to a
// channel message by a signed, paid ZPT-Parlo "react" record. Accepted ones
// are kept in the recall cache, shown as "[VN-REACT]" when new and in the
// current channel, and replayed by the recall commands.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "node/chain/chain_tx.h"
#include "node/messaging/output_payments.h"
#include "node/messaging/recall_cache.h"

namespace vn {

// What a reaction costs, and what a received one must have paid to the
// channel-message address.
inline constexpr std::int64_t kReactionFeeSats = 300;

// Answers of receive_react.
enum ReactReceipt : int {
    kReactNotReaction = 0,  // no ZPT-Parlo payload, or not of type "react"
    kReactTaken = 1,        // stored now or before (silently for a blocked reactor)
    kReactRefused = 2,      // forged, short paid or malformed: never again
    kReactUnreadable = 3,   // an OP_RETURN output without readable data
    kReactUndecided = 4,    // signature holds but the key service could not be asked
};

// True for "up", "heart", "laugh", "wow", "sad", "fire", "eyes", "party"
// (byte-exact).
bool emoji_allowed(std::string_view name);

// False only when outputs to the channel-message address total less than
// kReactionFeeSats; a transaction without such outputs is not refused for
// payment. Every amount is whole: the transaction was read whole, and one
// whose amounts cannot be read never reaches this rule (it stays undecided).
bool react_payment_ok(const OutputPayments& outputs);

// The same of a transaction read whole.
bool react_payment_ok(const ChainTx& tx);

// Judges and stores one reaction transaction, read whole. The payload is
// taken from tx when none is given. Prints "[VN-REACT]" for a new reaction of
// the current channel from a reactor who is not blocked.
int receive_react(const std::string& txid, const nlohmann::json* payload, const ChainTx& tx);

// The live intake's door: true when the reaction is finished with (taken,
// refused or unreadable), false when it is to be offered again (no reaction,
// or its key could not be checked yet).
bool receive_react_record(const std::string& txid, const nlohmann::json& payload,
                          const ChainTx& tx);

// "[VN-REACT]" txid, root, emoji, handle, pubkey, ts, location (fields cleaned).
std::string reaction_tag_line(const ChatReaction& reaction);

// The tagged line, only when standard output is not a console.
void print_reaction_line(const ChatReaction& reaction);

// A cached reaction with that root, name and public key exists (root and key
// compared lower-cased). Takes the recall cache lock.
bool react_exists(const std::string& root, const std::string& name, const std::string& pubkey);

// Prints the cached reactions of the channel (key: lower-cased name) on the
// listed messages, blocked reactors left out, ordered by ts then txid.
void print_cached_reactions(const std::string& channel_key, const std::vector<std::string>& ids);

}  // namespace vn
