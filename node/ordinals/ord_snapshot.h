// The holdings snapshot: per wallet, what the last holdings listing found
// (its parcels, their txids, the token ids it followed and the outpoints it
// saw leave the wallet), in "ord_snap/<wallet key>.json" of the data folder.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "node/wallet/trel_wallet.h"

namespace vn {

struct OrdSnapshot {
    std::vector<LocalOrd> parcels;  // origin, txid, vout, type, name, icon, address only
    std::vector<std::string> token_ids;
    std::vector<std::string> txids;  // 64 characters each
    std::vector<std::string> gone;   // outpoint ids that left the wallet
};

// data_dir() + "/ord_snap/" + key + ".json"; creates nothing.
std::string ord_snap_path(const std::string& wallet_key);

// Fills an emptied snapshot from the document text. A parse error, or a
// parcel member of the wrong kind, empties it again and gives false.
bool ord_snap_parse(std::string_view text, OrdSnapshot& snapshot);

// The compact document of the snapshot.
std::string ord_snap_text(const OrdSnapshot& snapshot);

// Empties the snapshot, then fills it from the wallet's file; empty when the
// key is empty or the file is missing or unusable.
void ord_snap_load(const std::string& wallet_key, OrdSnapshot& snapshot);

// Writes the file whole through a temporary file and a rename (the folder is
// created first); nothing for an empty key. Failures are not reported.
void ord_snap_save(const std::string& wallet_key, const OrdSnapshot& snapshot);

}  // namespace vn
