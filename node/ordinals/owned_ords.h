// Finding and adding entries of the wallet's owned-ordinals list, and the
// origin comparison the holdings code uses for its own rows. The owned-list
// functions read and change the wallet state: callers hold the wallet lock.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "node/wallet/trel_wallet.h"

namespace vn {

// The first owned entry whose origin equals the text byte for byte; null when none.
LocalOrd* owned_ord_find(std::string_view origin);

// Appends a copy; false for an empty origin or one already listed. Saving
// the wallet file is the caller's task.
bool owned_ord_add(const LocalOrd& entry);

// Equal texts, or two outpoint texts naming the same output (txids equal
// ignoring case, in either byte order, and the same index).
bool origins_match(std::string_view a, std::string_view b);

// The first row whose origin matches; null when none. Rows are any record
// with an `origin` text.
template <typename Row>
Row* find_row_by_origin(std::vector<Row>& rows, std::string_view origin) {
    for (Row& row : rows) {
        if (origins_match(row.origin, origin))
            return &row;
    }
    return nullptr;
}

}  // namespace vn
