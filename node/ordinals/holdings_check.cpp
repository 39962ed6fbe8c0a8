// The holdings check behind ordinal-locked channels.
#include "node/ordinals/holdings_check.h"

#include <cctype>
#include <vector>

#include "node/ordinals/holdings_list.h"
#include "node/ordinals/holdings_run.h"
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

}  // namespace

int trel_holds_item(const std::string& item) {
    const std::string text = trimmed_item(item);
    if (text.empty() || !trel_hd_connected())
        return -1;
    const std::string needle = lower_bytes(text);
    std::vector<VnTrelOrdRow> rows;
    bool vouched = false;
    const std::string error = vn_trel_list_ordinals(rows, &vouched);
    // An error that comes with rows leaves them to be searched (a wallet file
    // that could not be saved does not make the listing wrong), except a
    // wallet change: those rows are the previous wallet's.
    if (!error.empty() && (rows.empty() || error == kHoldingsWalletChanged))
        return -1;
    for (const VnTrelOrdRow& row : rows) {
        if (row_names_item(row, needle))
            return 1;
    }
    // Only lists that could be read whole show that the item is not held.
    return vouched ? 0 : -1;
}

}  // namespace vn
