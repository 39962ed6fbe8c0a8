// Chat records from the chain into ParloChat values for the recall cache.
#include "node/messaging/chat_from_chain.h"

#include "node/chain/chain_tx.h"
#include "node/messaging/dm_envelope.h"
#include "node/messaging/peer_keys.h"
#include "node/messaging/recall_cache.h"
#include "node/messaging/record_fields.h"
#include "node/messaging/record_verify.h"
#include "node/messaging/sealed_fields.h"
#include "node/paymail/own_handle.h"

namespace vn {
namespace {

using nlohmann::json;

bool is_number_member(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_number();
}

// The record's numeric "ts", else the transaction's "time", else its
// "blocktime" (a "ts" written as text is not used).
std::int64_t chat_time(const json& record, const ChainTx& tx) {
    if (is_number_member(record, "ts"))
        return json_get_int(record, "ts");
    return chain_tx_time(tx);
}

void read_identity_fields(const json& record, ParloChat& chat) {
    chat.name = json_get_string(record, "name");
    const std::string surname = json_get_string(record, "surname");
    if (!surname.empty())
        chat.name = chat.name.empty() ? surname : chat.name + " " + surname;
    chat.handle = json_get_string(record, "handle");
    chat.to_handle = json_get_string(record, "to_handle");
    chat.location = record_location(record);
    chat.root = json_get_string(record, "root");
    chat.notice = json_get_string(record, "notice");
}

// The whisper's parts for the own handle; the retry flag when it is the own
// handle's and could not be read now.
bool read_whisper_parts(const json& record, ChatFromChain& out, DmParts& parts) {
    const std::string own = current_handle();
    if (own.empty() || out.chat.handle.empty()) {
        out.retry = true;
        return false;
    }
    if (!unpack_dm(record, own, parts)) {
        out.retry = handles_match(out.chat.to_handle, own) || handles_match(out.chat.handle, own);
        return false;
    }
    if (!verify_signed_record(record)) {
        out.retry = true;
        return false;
    }
    return true;
}

bool read_channel_parts(const json& record, ChatFromChain& out, DmParts& parts) {
    if (!verify_signed_record(record)) {
        out.retry = true;
        return false;
    }
    return read_message_text(record, parts[0]);
}

}  // namespace

ChatFromChain chat_from_record(const json& payload, const ChainTx& tx, const std::string& txid) {
    ChatFromChain out;
    if (!payload.is_object() || json_get_string(payload, "protocol") != "ZPT-Parlo")
        return out;
    auto type = payload.find("type");
    if (type == payload.end() || !type->is_string())
        return out;
    const std::string kind = type->get<std::string>();
    if (kind != "message" && kind != "whisper" && kind != "thread_reply")
        return out;
    json record = payload;
    if (!unseal_record_names(record))
        return out;
    // The capture checks the record's signature itself before it keeps a key.
    enc_pub_capture(record, tx.time);

    out.chat.id = txid;
    out.chat.type = kind;
    read_identity_fields(record, out.chat);
    out.chat.ts = chat_time(record, tx);

    DmParts parts;
    const bool read = kind == "whisper" ? read_whisper_parts(record, out, parts)
                                        : read_channel_parts(record, out, parts);
    if (!read || parts[0].empty())
        return out;
    for (const std::string& part : parts) {
        if (part.empty())
            break;
        out.chat.text += part;
    }
    // The intake's bound: a text no chat line needs is neither shown nor kept.
    if (out.chat.text.size() > kMaxReceivedTextBytes) {
        out.chat.text.clear();
        return out;
    }
    if (out.chat.name.empty())
        out.chat.name = out.chat.handle.empty() ? std::string("Someone") : out.chat.handle;
    out.made = !out.chat.text.empty();
    return out;
}

ChatFromChain chat_from_txid(const std::string& txid, const ChainTxMap* prefetch) {
    ChainTx tx;
    // Nothing read whole makes no message; the caller, which finds no
    // transaction either, keeps the txid out of its skip sets.
    if (!fetch_chain_tx(txid, tx, prefetch))
        return {};
    json payload;
    if (!chain_tx_payload(tx, payload))
        return {};
    return chat_from_record(payload, tx, txid);
}

bool tx_is_whisper(const ChainTx& tx) {
    json payload;
    return chain_tx_payload(tx, payload) && json_get_string(payload, "type") == "whisper";
}

bool tx_whisper_involves(const ChainTx& tx, const std::string& handle) {
    json payload;
    if (!chain_tx_payload(tx, payload))
        return false;
    auto type = payload.find("type");
    if (type == payload.end() || !type->is_string() || type->get<std::string>() != "whisper")
        return false;
    return handles_match(handle, json_get_string(payload, "handle")) ||
           handles_match(handle, json_get_string(payload, "to_handle"));
}

}  // namespace vn
