// The message intake: one transaction of a watched protocol address becomes a
// chat message on screen, after the protocol's acceptance rules, the signature
// and key checks, unsealing or decryption, and the channel, addressee, contact
// and age rules. Callers claim the txid first and release it on false.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include <vector>

#include <nlohmann/json.hpp>

#include "node/chain/tx_fetch.h"
#include "node/messaging/parlo_chat.h"

namespace vn {

// Feed kinds: which protocol address a txid came from.
inline constexpr int kParloFeed = 0;  // channel messages ("parlo")
inline constexpr int kDmFeed = 1;     // direct messages ("dm")

// Messages older than this (by their own time) are finished with unshown.
inline constexpr std::int64_t kMaxShownAgeSeconds = 3600;

// True when the txid is finished with (shown, or ignored by one of the rules),
// false when it should be offered again later. Runs on feed threads, possibly
// on several at once for different txids; prints accepted messages.
bool receiving_message(const std::string& txid, int kind);

// What the rules make of one fetched transaction.
struct IntakeVerdict {
    bool finished = true;  // the answer of receiving_message
    bool show = false;     // chat is to be printed
    ParloChat chat;
};

// The order in which the new txids of one poll are judged, so that messages
// show in the order they were written: by the record's time, a transaction
// before any of the batch that spends its outputs, then by txid. Txids
// without a transaction read whole go last.
std::vector<std::string> order_by_record_time(const std::vector<std::string>& txids,
                                              const ChainTxMap& docs);

// Reads the documents of the txids in one prefetch pass (kept in the
// transaction cache, so the intake does not fetch them again) and puts the
// txids in order_by_record_time's order.
void order_for_intake(std::vector<std::string>& txids);

// The rules from the payload on, for the effective channel and own handle the
// caller copied and the current time. Does the network work of the checks
// (key lookups) but prints no chat.
IntakeVerdict judge_transaction(const std::string& txid, int kind, const ChainTx& tx,
                                const std::string& channel, const std::string& own_handle,
                                std::int64_t now);

// The sender's display name: name, a blank and surname (the blank only between
// two non-empty parts); else the handle; else "Someone".
std::string chat_display_name(const std::string& name, const std::string& surname,
                              const std::string& handle);

// True for a message time that is unset (< 1), not in the past, or at most
// kMaxShownAgeSeconds old.
bool chat_age_shown(std::int64_t ts, std::int64_t now);

}  // namespace vn
