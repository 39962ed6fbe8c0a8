// The 1Sat ordinals index's answers as typed rows: one reader per answer kind
// (an address's unspent txos, its unspent BSV-20 outputs, one txo) that never
// throws and skips, and counts, an entry it cannot read; and the paged fetch
// of both address lists. Code behind these readers never sees the JSON.
//
// A txo decides what the user owns only when what makes it the entry it is
// reads whole and clean: "txid", "vout", "outpoint", "origin" (and its
// "outpoint" and "data"), "data" and its "insc", "bsv20" and "bsv21" are
// each missing (or null where the index writes null for "none") or of the
// kind the index documents, and the outpoint members agree; otherwise the
// entry is skipped and counted. Amounts, state and display members of an
// unexpected kind are left unknown on a row that is still read, so such a
// member never makes an inscription look like money.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "node/core/answer_forms.h"

#include <nlohmann/json.hpp>

namespace vn {

// The token data of a txo as txo_token_fields reads it.
struct IndexTokenData {
    bool is_token = false;  // an id or an amount was found
    std::string id, amount, name, decimals, icon;
};

// One txo of an address's unspent list (or the single-txo answer), read
// whole at the door: ids in their one form, amounts as whole satoshis.
struct IndexTxo {
    std::string origin;    // "origin" text or "origin"."outpoint", as txid_vout; empty for none
    std::string txid;      // 64 lower-case hex digits
    std::string outpoint;  // "outpoint" as txid_vout; empty when missing
    // The "outpoint" text's index, else "vout" (0 when missing); beside an
    // "outpoint", "txid" and "vout" name the same output.
    std::uint32_t vout = 0;
    // "satoshis" as whole satoshis within the supply, else (when missing)
    // "value" so; unknown when the one the index wrote does not read.
    std::optional<std::int64_t> sats;
    bool has_height = false;
    std::int32_t height = 0;
    std::string spend;         // txid of the spender, lower case; empty while unspent
    bool spend_known = false;  // "spend" was "" or a txid (missing or null: unknown)
    std::string owner;         // owning address; empty when not given
    // The output carries ordinal data, so it is an ordinal whatever
    // "origin" says (a null or missing origin included).
    bool inscribed = false;
    // The entry shows the output carries nothing: no ordinal or token data,
    // no origin, and "origin" written as null or "data" as an object. An
    // entry neither inscribed nor plain (an origin whose data is empty, or
    // neither member written) vouches for nothing about its own output.
    bool plain = false;
    std::string content_type;   // txo_content_type
    std::string art_kind;       // txo_art_kind: "Artwork", "Certificate" or empty
    std::string art_name;       // the display name the art reader gave
    bool identity_map = false;  // txo_is_identity_map
    std::string identity_name;  // its display name, or the certificate's label
    bool certificate = false;   // an identity certificate document was found
    IndexTokenData token;
};

// One element of an address's unspent BSV-20 list.
struct IndexTokenOutput {
    std::string spend, txid, outpoint, origin, owner, script;
    bool has_owner = false;
    std::uint32_t vout = 0;  // "vout", at most 2^31 - 1; 0 when missing
    std::string amount;      // txo_token_amount
    std::string decimals;    // txo_token_dec
    std::string token_id;    // txo_token_id
};

// Readers of a whole address list: false (nothing appended) unless it is an
// array. An element that is skipped is counted in `skipped`: one that is no
// object, whose deciding members do not read, or whose "owner" is given and
// is not `address` (the list then does not vouch for the address).
bool read_index_txos(const nlohmann::json& answer, const std::string& address,
                     std::vector<IndexTxo>& out, std::size_t& skipped);
bool read_index_token_outputs(const nlohmann::json& answer, const std::string& address,
                              std::vector<IndexTokenOutput>& out, std::size_t& skipped);

// One txo object; false for anything the list reader would skip.
bool read_index_txo(const nlohmann::json& txo, IndexTxo& out);

// The answer to "/txos/{outpoint}": one txo that reads, names the asked
// outpoint and says whether it is spent.
bool read_index_txo_at(const nlohmann::json& answer, const OutpointForm& asked, IndexTxo& out);

enum class IndexTxoAnswer { read, unreadable, failed };

// GET "/txos/{outpoint}" and read_index_txo_at: failed when no answer came,
// unreadable when one came that does not read.
IndexTxoAnswer fetch_index_txo(const OutpointForm& asked, long timeout_seconds, IndexTxo& out);

// Rows one page of an address list asks for; pages read at most.
inline constexpr std::size_t kIndexPageRows = 100;
inline constexpr std::size_t kIndexPageCap = 50;

// The address's whole unspent txo list (GET "/txos/address/{a}/unspent",
// page by page with limit and offset until a short page; with_bsv20 asks the
// index to include BSV-20 outputs). True only when every page was an array
// and a short page ended the list within the page cap; `skipped` counts the
// entries the reader skipped. `out` holds what was read either way.
bool fetch_index_txos(const std::string& address, bool with_bsv20, long timeout_seconds,
                      std::vector<IndexTxo>& out, std::size_t& skipped);

// The same for the unspent BSV-20 list (GET "/bsv20/{a}/unspent").
bool fetch_index_token_outputs(const std::string& address, long timeout_seconds,
                               std::vector<IndexTokenOutput>& out, std::size_t& skipped);

}  // namespace vn
