// The holdings check behind ordinal-locked channels.
#include "node/ordinals/holdings_check.h"

#include <cctype>
#include <unordered_set>
#include <vector>

#include "node/core/text_helpers.h"
#include "node/ordinals/holdings_list.h"
#include "node/ordinals/holdings_run.h"
#include "node/ordinals/index_answers.h"
#include "node/wallet/coins.h"
#include "node/wallet/wallet_state.h"

namespace vn {
namespace {

std::string lower_bytes(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trimmed_item(const std::string& item) {
    std::size_t begin = 0, end = item.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(item[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(item[end - 1])))
        --end;
    return item.substr(begin, end - begin);
}

bool row_names_item(const VnTrelOrdRow& row, const std::string& needle) {
    if (lower_bytes(row.origin) == needle || lower_bytes(row.token_id) == needle)
        return true;
    for (const std::string& id : row.ids) {
        if (lower_bytes(id) == needle)
            return true;
    }
    return false;
}

constexpr long kItemTxoTimeout = 8;

// Whether a row that names the item shows it held now: 1 held, -1 undecided.
// Rows of a listing whose lists all vouched were judged by it. Otherwise a
// row the index listed in this read stands on it, and any other row is what
// an earlier read showed: its output is asked for itself, and only an answer
// that reads and names it unspent shows it still held.
int row_holds_now(const VnTrelOrdRow& row, bool vouched,
                  const std::unordered_set<std::string>& listed) {
    if (vouched)
        return 1;
    const std::string txid = to_lower_copy(row.txid);
    if (!is_txid_hex(txid))
        return -1;
    if (listed.count(outpoint_key(txid, row.vout)) != 0)
        return 1;
    IndexTxo txo;
    const bool unspent =
        fetch_index_txo({txid, row.vout}, kItemTxoTimeout, txo) == IndexTxoAnswer::read &&
        txo.spend.empty();
    return unspent ? 1 : -1;
}

}  // namespace

int trel_holds_item(const std::string& item) {
    const std::string text = trimmed_item(item);
    if (text.empty() || !trel_hd_connected())
        return -1;
    const std::string needle = lower_bytes(text);
    std::vector<VnTrelOrdRow> rows;
    bool vouched = false;
    std::unordered_set<std::string> listed;
    const std::string error = vn_trel_list_ordinals(rows, &vouched, &listed);
    // An error that comes with rows leaves them to be searched (a wallet file
    // that could not be saved does not make the listing wrong), except a
    // wallet change: those rows are the previous wallet's.
    if (!error.empty() && (rows.empty() || error == kHoldingsWalletChanged))
        return -1;
    for (const VnTrelOrdRow& row : rows) {
        if (row_names_item(row, needle) && row_holds_now(row, vouched, listed) == 1)
            return 1;
    }
    // Only lists that could be read whole show that the item is not held.
    return vouched ? 0 : -1;
}

}  // namespace vn
