// The offer-locks file of the companion gallery app: per wallet, the coins
// that back its open offers, which no spend of ours may use. The app owns the
// file; we only read it and drop entries whose coin is already spent.
#pragma once

#include <string>
#include <vector>

namespace vn {

// <data dir>/gallery/offer_locks_<tag>.json, the tag being the selected
// wallet id with everything but ASCII letters, digits, "-" and "_" dropped
// ("none" when nothing is left). Creates the folder. Caller holds the
// wallet lock.
std::string offer_locks_path();

// The file's "utxos" strings, lower-cased, empty ones dropped. The list is
// emptied first and stays empty when the file is missing or unreadable.
void load_offer_locks(std::vector<std::string>& locks);

// Writes the locks back after we dropped some: `as_read` is the list that
// load_offer_locks gave, `locks` what we keep of it. The file is read again
// just before the write and only the entries we dropped leave it: an entry
// the app added (or removed) meanwhile stays added (or removed), and
// everything else in the document stays as the app wrote it. The write is a
// whole-file replace (temporary file, flush, rename), indented by 2. False,
// writing nothing, when the file no longer reads as such a document (the app
// may be rewriting it) or the write failed.
bool save_offer_locks(const std::vector<std::string>& locks,
                      const std::vector<std::string>& as_read);

}  // namespace vn
