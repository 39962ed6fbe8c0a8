// Identity certificate rows of the holdings list: the 1-satoshi "VN-Identity"
// "id_issue" inscriptions among the most recent identity transactions that
// pay one of the wallet's watch addresses. Only collected and labelled here;
// whether a certificate is genuine is the identity scan's to say.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "node/ordinals/holdings_rows.h"

namespace vn {

inline constexpr std::size_t kIdentTxids = 12;

// Adds the txids of one answer ("txids" array, else "result" array, of an
// object; entries are texts or objects with "tx_hash" or "txid") in lower
// case, 64 hex digits, each once, until the list holds 12.
void collect_ident_txids(const nlohmann::json& answer, std::vector<std::string>& txids,
                         std::unordered_set<std::string>& seen);

// The label of a certificate record: its kind's label, with " (local part
// of the subject handle)" when the subject is another key than `identity_pub`.
std::string cert_row_label(const nlohmann::json& record, const std::string& identity_pub);

// Empties rows, then one row per certificate output paying a watch address
// among the identity transactions of WhatsOnChain's unconfirmed history of
// the identity watch address and of the operator's listing. Nothing is asked
// for an empty watch list. Takes the wallet lock only to copy the identity key.
void list_identity_cert_rows(const std::vector<std::string>& watch,
                             std::vector<VnTrelOrdRow>& rows);

}  // namespace vn
