// The working state of one holdings listing, shared by its phases (index
// collection, rows and spent checks, names and token checks, snapshot and
// token totals), and the wallet-lock sections that every phase re-enters.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "node/ordinals/bsv20_body.h"
#include "node/ordinals/holdings_rows.h"
#include "node/ordinals/index_answers.h"
#include "node/ordinals/index_vouch.h"
#include "node/wallet/trel_wallet.h"

namespace vn {

inline constexpr char kHoldingsNoWallet[] = "error: no Trel wallet.";
inline constexpr char kHoldingsNoWatch[] = "error: no watch addresses.";
inline constexpr char kHoldingsWalletChanged[] = "error: wallet changed.";
inline constexpr char kHoldingsIndexDown[] =
    "error: 1Sat index unavailable. 1-sat coins are held back from spend.";

// Origins and token keys shorter than this are never followed or remembered.
inline constexpr std::size_t kMinOutpointIdSize = 66;

// What the index answered for one watch address. Both lists are read as
// typed rows, page by page; each read says whether its list was read whole.
struct HoldingsAddressSlot {
    std::string address;
    std::vector<IndexTxo> txos;            // unspent outputs
    std::vector<IndexTokenOutput> tokens;  // unspent BSV-20 outputs
    IndexListRead txos_read, tokens_read;
};

struct HoldingsRun {
    explicit HoldingsRun(std::vector<VnTrelOrdRow>& out) : rows(out) {}

    std::vector<VnTrelOrdRow>& rows;
    std::unique_lock<std::recursive_mutex> wallet;  // the wallet lock, when held

    std::string wallet_key;        // wallet_file_key() when the listing began
    std::uint32_t generation = 0;  // wallet generation when the snapshot was read

    std::vector<std::string> watch;
    std::unordered_set<std::string> receive_set;  // ordinals receive addresses
    std::vector<HoldingsAddressSlot> slots;
    std::vector<LocalOrd> found;
    std::vector<std::string> follow_keys;
    std::map<std::string, std::vector<std::string>> token_origins;
    std::unordered_set<std::string> hidden_keys;
    RowKeySet indexed_token_keys;  // lower-cased ids of unspent token outputs listed now
    bool tokens_listed = false;
    bool address_answered = false;
    std::vector<VnTrelOrdRow> cert_rows;
    std::vector<std::string> snap_gone;
    std::vector<std::string> snap_txids;

    bool dirty = false;                              // the own list changed
    std::unordered_set<std::string> confirmed_keys;  // outpoint keys the index listed now
    RowKeySet dropped_keys;
    RowKeySet unresolved_keys;
    bool txo_lists_answered = false;
    // Every list of every watch address vouched (index_list_vouches). One that did
    // not (it failed, was cut, or held an entry that could not be read or
    // placed) names too little to show that anything is gone: no row is
    // judged by the lists, and a missing item stays undecided.
    bool lists_vouch = true;

    bool save_failed = false;  // a wallet save of this listing answered false

    bool names_changed = false;
    RowKeySet doubtful_keys;
};

// A row list with a lookup by origin that finds the same first row as
// find_row_by_origin (equal texts, or the same outpoint in any case and either
// byte order) without comparing against every row. Rows are only appended
// through it while it is in use.
class IndexedRows {
  public:
    explicit IndexedRows(std::vector<VnTrelOrdRow>& rows);
    VnTrelOrdRow* find(const std::string& origin);
    void append(VnTrelOrdRow row);

  private:
    void note(const std::string& origin, std::size_t index);
    std::vector<VnTrelOrdRow>& rows_;
    std::unordered_map<std::string, std::size_t> keys_;
};

// Takes the wallet lock; false (lock held) when the wallet key or the
// generation changed since the listing stored them.
bool holdings_lock(HoldingsRun& run);
void holdings_unlock(HoldingsRun& run);

// The wallet's own entry with exactly this origin; null when none. Lock held.
LocalOrd* own_entry_of(const std::string& origin);

// The row's origin, txid, vout, type, name, icon and address as an entry.
LocalOrd parcel_of_row(const VnTrelOrdRow& row);

// A text member of an index object; empty when missing or not a text.
std::string index_text(const nlohmann::json& object, const char* key);

// The part of the first phase that takes the slots' index answers (already
// read into rows) into the indexed token keys, the token-parcel memory and
// the found list; "" or the wallet-changed error.
std::string holdings_take_index_answers(HoldingsRun& run);

// The phases, in order; each returns "" or an error text.
std::string holdings_collect(HoldingsRun& run);
std::string holdings_rows_from_sources(HoldingsRun& run);
std::string holdings_names_and_tokens(HoldingsRun& run);
std::string holdings_snapshot_and_totals(HoldingsRun& run);

// The lower-cased token keys of the last index answer that listed tokens
// (empty when none). Under the holdings mutex.
const RowKeySet& last_index_token_keys();

// The BSV-20 id of the origin's locally cached content, else the origin.
std::string token_key_of_origin(const std::string& origin);

// The own list holds entries of the key (by origin, or by the token key of
// their origin) and every one of them is hidden. Lock held.
bool owned_all_hidden(const std::string& key);

// The same over the token keys of the own entries, in list order, as
// owned_token_keys gives them (one content read per entry for many keys).
std::vector<std::string> owned_token_keys();
bool owned_all_hidden(const std::string& key, const std::vector<std::string>& own_keys);

// The origin's locally cached content: type and BSV-20 body (false when the
// content is no BSV-20 body). No network.
bool cached_bsv20_body(const std::string& origin, std::string& type, Bsv20Body& body);

}  // namespace vn
