// The ordinals index's BSV-20 answers turned into owned-ordinal entries, and
// the token-parcel memory: per outpoint, the token amount and decimals that
// the index reported during one holdings listing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "node/core/hash_hex.h"
#include "node/ordinals/bsv20_body.h"
#include "node/ordinals/decimal_text.h"
#include "node/ordinals/index_answers.h"
#include "node/wallet/trel_wallet.h"

namespace vn {

// Empties both tables of the token-parcel memory (start of a listing).
void token_parcels_clear();

// Records the entry's amount (and decimals) under its "outpoint" and under
// its txid + "_" + vout, lower-cased; nothing without an amount.
void note_index_token_amount(const IndexTokenOutput& entry);

// By txid + "_" + vout when the txid is 64 hex digits, else (or on a miss)
// by the origin when longer than 65 characters; empty when unknown.
std::string known_token_amount(std::string_view origin, std::string_view txid, std::uint32_t vout);
std::string known_token_dec(std::string_view origin, std::string_view txid, std::uint32_t vout);

// Standard Base64 (no line breaks); no bytes for an empty or bad text.
Bytes decode_base64_script(std::string_view text);

// Appends one entry per unspent element of a BSV-20 unspent answer (its
// reader has already skipped elements with members of unexpected kinds).
// Inscription bodies found in the scripts go into the content cache.
void txo_rows_from_index(const std::string& address, const std::vector<IndexTokenOutput>& answer,
                         std::vector<LocalOrd>& out);

// Sets a holdings row's amt, dec and token_id from the token-parcel memory,
// the owned entry (may be null) and the body of its content. Row is any
// record with origin, txid, vout, amt, dec and token_id.
template <typename Row>
void fill_row_token_fields(Row& row, const Bsv20Body& body, const LocalOrd* owned) {
    std::string amt = known_token_amount(row.origin, row.txid, row.vout);
    if (amt.empty() && owned != nullptr && !owned->amt.empty())
        amt = owned->amt;
    if (amt.empty() && (body.op == "transfer" || body.op == "mint"))
        amt = decimal_normalise(body.amt);
    row.amt = amt;
    std::string dec = known_token_dec(row.origin, row.txid, row.vout);
    if (dec.empty() && owned != nullptr && !owned->dec.empty())
        dec = owned->dec;
    if (dec.empty())
        dec = body.dec;
    row.dec = dec;
    if (row.token_id.empty() && owned != nullptr && !owned->token_id.empty())
        row.token_id = owned->token_id;
}

}  // namespace vn
