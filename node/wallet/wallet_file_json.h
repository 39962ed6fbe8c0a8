// The inner JSON of the wallet file: the HD (version 2) and legacy forms,
// owned-ordinal entries, contacts and their destination normal form.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

#include "node/wallet/trel_wallet.h"

namespace vn {

// One "ord_owned" element: "origin", "txid", "vout" and "created" always; the
// other texts when non-empty; "hidden" only when set.
nlohmann::json local_ord_to_json(const LocalOrd& ord);

// Reads one element: texts default to empty, "vout" to 0, "hidden" to false,
// "created" to true. False for a non-object or an element without origin.
bool local_ord_from_json(const nlohmann::json& element, LocalOrd& ord);

// "ord_owned" of a wallet object, when it is an array, into `ords` (cleared first).
void load_owned_ords(const nlohmann::json& wallet_json, std::vector<LocalOrd>& ords);

// "contacts" of a wallet object into the loaded wallet (the list is cleared
// first): each object element with a non-empty normalised "dest", its note
// trimmed and cut to at most 80 bytes (at a character boundary).
void load_contacts(const nlohmann::json& wallet_json);

// Normal form of a payment destination: trimmed, leading "@" and "$" gone;
// an address (over 25 characters, starting with "1") unchanged; otherwise
// lower case, and "@" + the operator's paymail domain cut off.
std::string normalize_contact_dest(std::string_view text);

// The counters of an HD wallet object: "recv" (up to 6 entries; only whole
// numbers 0..2^31-1 count, others leave their counter 0) and "show"
// (default and ceiling recv[1]).
void read_wallet_counters(const nlohmann::json& wallet_json, TrelWallet& wallet);

// The inner JSON of the loaded wallet in its own form (HD or legacy),
// contacts included.
void build_wallet_json(const TrelWallet& wallet, nlohmann::json& out);

}  // namespace vn
