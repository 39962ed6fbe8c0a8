// One line of the wallet's holdings list (an inscription, a token parcel or a
// token's summed parcels, an identity certificate, an own-list entry), the
// record that carries a row through the spent checks, and the keys and tests
// the list builder applies to rows.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace vn {

struct VnTrelOrdRow {
    std::string origin;  // inscription origin; a parcel's own outpoint; a group's first id
    std::string txid;    // output that holds the item now; may be empty for own entries
    std::uint32_t vout = 0;
    std::int64_t sats = 1;         // satoshis of that output
    std::int32_t height = 0;       // block height; 0 or less: unconfirmed
    std::string type;              // content type; "local" for an own entry without one
    std::string address;           // watched address where the item was found
    std::string name;              // display name
    std::string icon;              // token icon, or the origin of the token's artwork row
    std::string amt;               // token amount, decimal text of any length
    std::string dec;               // token decimals, as text
    std::string token_id;          // origin of the token's deploy inscription
    std::vector<std::string> ids;  // origins of the parcels summed into this row
    bool named = false;            // name is set and not ticker-like
    bool created_unnamed = false;  // created here, no proper name yet
    std::string art_tag;           // "Artwork", "Certificate" or empty
    bool certificate = false;      // an identity certificate; name is its label
};

// A row on its way through the spent check: kept or not, and whether the
// WhatsOnChain spent status (rather than the index) still has to settle it.
struct HoldingsCheckItem {
    VnTrelOrdRow row;
    bool keep = false;
    bool by_spent_status = false;
};

using RowKeySet = std::unordered_set<std::string>;

// Lower-cased txid "_" vout for a 64-character txid, else the lower-cased origin.
std::string holdings_row_key(const VnTrelOrdRow& row);

// A token id, an amount, or "bsv-20" anywhere in the type.
bool is_token_row(const VnTrelOrdRow& row);

// The lower-cased origin is in the set, or (64-hex txid) txid "_" vout is.
bool row_in_key_set(const VnTrelOrdRow& row, const RowKeySet& keys);

// Lower-cased txid "_" vout when the txid is 64 hex digits; else empty.
std::string row_outpoint_id(const VnTrelOrdRow& row);

}  // namespace vn
