// The oracle transaction cache ("userinfo/oracle_tx_cache.json", sealed): the
// scan cursors of the protocol addresses and the admin and ban records already
// read and verified, by txid, so that a scan reads only what is new.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "node/channels/governance_record.h"

namespace vn {

// Writes the document when it changed since the last save (through a temporary
// file and a rename); on failure it stays changed and the next save tries again.
void save_oracle_tx_cache();

// True when a cache file existed at load but failed its checks; cleared by the
// first save that reaches the disk.
bool oracle_cache_file_invalid();

// Runs fn on the document under the cache lock (loading it first). `changed`
// marks the document for the next save.
void read_oracle_doc(const std::function<void(const nlohmann::json&)>& fn);
void change_oracle_doc(const std::function<void(nlohmann::json&)>& fn);

// The cached record of a txid. skip is set (and true returned) when the txid is
// on the skip list; an entry with a member of the wrong type, or stored
// without the mark that its transaction paid the role's address, counts as
// absent.
bool cached_admin_record(const std::string& txid, AdminRecord& record, bool& skip);
void store_admin_record(const AdminRecord& record);
void skip_admin_record(const std::string& txid);

bool cached_ban_record(const std::string& txid, BanRecord& record, bool& skip);
void store_ban_record(const BanRecord& record);
void skip_ban_record(const std::string& txid);

namespace testing {
// Forgets the loaded document so the next use reads the file again.
void reset_oracle_tx_cache_for_tests();
}  // namespace testing

}  // namespace vn
