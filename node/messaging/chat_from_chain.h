// Chat records read back from the chain for the recall cache: a received
// record becomes a ParloChat (unsealed, decrypted and verified), from a
// payload or from a txid, with a flag telling whether a failure is worth
// trying again later.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "node/chain/tx_fetch.h"
#include "node/messaging/parlo_chat.h"

namespace vn {

// A chat record turned into a message, or why not.
struct ChatFromChain {
    bool made = false;   // chat holds the message
    bool retry = false;  // not judged yet: keep the txid out of every skip set
    ParloChat chat;
};

// A "message", "whisper" or "thread_reply" record of the ZPT-Parlo protocol as
// a ParloChat: names unsealed, the published encryption key captured, the
// text unsealed or (a whisper to or from the own handle) decrypted, the
// signature and key binding checked. The time is the record's "ts" (a
// number), else the transaction's "time", else its "blocktime", else 0.
// Takes the wallet lock through current_handle; may wait on key lookups.
ChatFromChain chat_from_record(const nlohmann::json& payload, const ChainTx& tx,
                               const std::string& txid);

// The same from a txid: the prefetched transaction, else the transaction
// fetched again. One that cannot be read whole is tried again later (retry).
ChatFromChain chat_from_txid(const std::string& txid, const ChainTxMap* prefetch);

// The transaction's payload is a "whisper" record.
bool tx_is_whisper(const ChainTx& tx);

// ... and the handle matches its "handle" or "to_handle" as they stand in the
// payload (sealed names match nothing).
bool tx_whisper_involves(const ChainTx& tx, const std::string& handle);

}  // namespace vn
