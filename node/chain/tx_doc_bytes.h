// Whether a transaction document is the transaction it was asked for: the
// bytes it stands for (its raw "hex", else rebuilt from its inputs and
// outputs) must hash to the asked txid, so a document cut, altered or of
// another transaction is never read as that transaction.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "node/core/hash_hex.h"

namespace vn {

// The raw transaction a document in the WhatsOnChain shape stands for:
// "version", "vin" (each "txid", "vout", "scriptSig"."hex", "sequence", or a
// coinbase input's "coinbase"), "vout" (each "value" in BSV and
// "scriptPubKey"."hex", none truncated) and "locktime". False when a member
// is missing, of another kind or out of range.
bool tx_doc_rebuilt_bytes(const nlohmann::json& doc, Bytes& raw);

// True when the document is the transaction `txid` (64 hex digits, either
// case): a "txid" or "hash" it names is that txid, and its bytes hash to it.
// A document that carries "hex" is bound by those bytes, and its "vout" is
// then replaced by the outputs read from them, so nothing else of it is
// read; else its members are rebuilt into bytes.
bool bind_tx_doc(std::string_view txid, nlohmann::json& doc);

}  // namespace vn
