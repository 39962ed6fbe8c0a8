// The local transfer inbox: one JSON file per receiving address in
// "ord_inbox" of the data folder, whose entries (ordinals and token amounts
// handed to the wallet) every holdings listing takes into the wallet's owned
// list. The files are only read, never written or deleted here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "node/wallet/coins.h"
#include "node/wallet/trel_wallet.h"

namespace vn {

// data_dir() + "/ord_inbox/" + lower-case hex of the hash160 + ".json".
std::string ord_inbox_path(const Hash160& hash160);

// One usable inbox entry: the owned entry it makes and its amount as written.
struct OrdInboxEntry {
    LocalOrd ord;
    std::string amt_text;
};

// The usable entries of one inbox file's text: objects with a non-empty text
// "origin" whose read members are texts when present. Nothing for a text
// that is not a JSON array.
std::vector<OrdInboxEntry> ord_inbox_entries(std::string_view text, const std::string& address);

// Takes the entries of the inboxes of every watch address into the owned
// list (new origins appended, empty fields of known ones completed), caches
// names and, for token entries without cached content, a transfer body; saves
// the wallet once when the list changed. False when that save failed (the
// owned list in memory keeps the entries). The caller holds the wallet lock.
bool ord_inbox_absorb();

}  // namespace vn
