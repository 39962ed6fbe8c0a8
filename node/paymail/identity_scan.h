// The identity scan of a handle: which of the five identity certificates the
// handle holds right now, as the chain proves it. Certificates are found as
// inscriptions on the handle's ordinals address (first pass) and as records
// of the identity watch (second pass); each must pass its content checks,
// the issuer check, be witnessed by the watch, be unrevoked and still held.
#pragma once

#include <string>

#include "node/messaging/id_scan_result.h"

namespace vn {

struct IdHandleInfo {
    std::string alias;        // normalised alias
    std::string pubkey;       // identity key, 66 lower-case hex digits
    std::string ord_address;  // the ordinals address
};

// The normalised alias of a handle of the operator's paymail domain, or "".
std::string id_handle_alias(const std::string& text);

bool resolve_identity_handle(const std::string& handle, IdHandleInfo& info, std::string& error);

// Every row's private texts wiped and valid / unheld cleared; error set.
void fail_id_scan(IdScanResult& result, const std::string& message);

// The first pass's merge: true when the new row is to replace the existing one.
bool id_row_replaces(const IdKindEntry& existing, const IdKindEntry& fresh);

// The whole scan; the error field says why it failed.
IdScanResult scan_handle_identity(const std::string& handle);

}  // namespace vn
