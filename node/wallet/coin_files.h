// The per-wallet coin-state files in the data directory's "ord_snap" folder:
// the key that names them, their paths, and their whole-file read and write.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vn {

// The wallet id (else the identity address, else the Trel address) with
// every byte that is not an ASCII letter or digit made "_", cut to 80
// characters; "wallet" when empty. Being letters, digits and "_" only, it
// can never name a path outside its folder. Caller holds the wallet lock.
std::string wallet_file_key();

// True when the key is the fallback "wallet": such a wallet keeps its coin
// state in memory only.
bool wallet_file_key_is_fallback(const std::string& key);

// <data dir>/ord_snap/<wallet key>_spent.json and _change.json.
std::string spent_set_path();
std::string change_coins_path();

// Parses a coin-state file; false (out null) when it is missing, unreadable
// or not JSON.
bool read_coin_file(const std::string& path, nlohmann::json& out);

// Writes compact JSON as a whole-file replace (temporary file, flush,
// rename), creating the folder first. A torn file could make the node spend
// a coin twice or forget its change. False when the write failed.
bool write_coin_file(const std::string& path, const nlohmann::json& doc);

}  // namespace vn
