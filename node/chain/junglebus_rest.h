// The JungleBus REST client of the chain feed: the access-token header (kept
// under the live-feed lock), transactions by txid and address listings.
#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "node/chain/chain_tx.h"
#include "node/chain/payload_parse.h"
#include "node/chain/txid_list.h"

namespace vn {

// "token: " + the access token (fetched on first need), or empty text.
std::string junglebus_token_header();

// GET with the token header; after a 401 or 403 the token is dropped and one
// more attempt is made with a fresh one.
bool junglebus_get(const std::string& url, nlohmann::json& out, long timeout_seconds);

// The transaction as a document with readable OP_RETURN data, from the tx cache
// or from JungleBus (then cached).
bool junglebus_get_tx(const std::string& txid, nlohmann::json& out);

// junglebus_get_tx's read of JungleBus's answer for the txid: the document
// junglebus_tx_to_json makes of it, when it has readable OP_RETURN data;
// the answer is then cached under the txid.
bool junglebus_answer_doc(const std::string& txid, nlohmann::json answer, nlohmann::json& out);

// JungleBus's answer for the txid read whole (the tx cache is not asked):
// junglebus_answer_for_intake of the answer.
bool junglebus_fetch_tx_for_intake(const std::string& txid, ChainTx& out);

// An answer of JungleBus for the txid, read whole (read_tx_answer) and then
// cached as it came; false, and nothing cached, otherwise.
bool junglebus_answer_for_intake(const std::string& txid, nlohmann::json answer, ChainTx& out);

// The same for an answer the caller shares: the cache keeps it without a copy.
bool junglebus_raw_answer_for_intake(const std::string& txid,
                                     std::shared_ptr<const nlohmann::json> answer, ChainTx& out);

// The address's JungleBus listing, then WhatsOnChain's confirmed history while
// the limit is not met. True when either service answered with its listing
// (WhatsOnChain's read to its end); false when neither did, so the list may
// lack txids of the address.
bool junglebus_address_txids(const std::string& address, TxidList& list, long limit);

namespace testing {
// Stores a token (empty: none), as a token fetch would.
void set_junglebus_token_for_tests(const std::string& token);
}  // namespace testing

}  // namespace vn
