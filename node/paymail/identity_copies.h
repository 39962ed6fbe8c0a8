// Copies of an identity certificate. Anyone can pay a certificate's signed
// text into a new transaction: the copy carries the issuer's signature
// unchanged and only its place in the chain is new, so a certificate is its
// signed text, and a revocation of any place of that text revokes every copy.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "node/paymail/identity_checks.h"

namespace vn {

// What identifies one certificate: the text its signature covers.
std::string certificate_content(const nlohmann::json& record);

// The contents of the certificates ("id_issue" records) a transaction read
// whole carries: its OP_RETURN record and the inscriptions of its outputs.
std::vector<std::string> tx_certificate_contents(const ChainTx& tx);

// The contents of the certificates a txid carries (empty when unreadable).
using IdPlaceContents = std::function<const std::vector<std::string>&(const std::string& txid)>;

// The revocation that applies to the certificate `record` found at the txid
// `place`: a revocation of that place, or of another place that carries the
// same certificate, chosen as find_revocation chooses among them.
std::optional<IdRevocation> certificate_revocation(const std::vector<IdRevocation>& list,
                                                   const nlohmann::json& record,
                                                   const std::string& place,
                                                   const std::string& subject,
                                                   const std::string& kind, std::int64_t ts,
                                                   const IdPlaceContents& place_contents);

}  // namespace vn
