// The connect handshake with the wallet program: a request file in the
// connect folder, the wallet program started, then up to the configured wait
// (60 s by default) of polls for its reply, which names the approved wallet.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace vn {

// "success" when a wallet is loaded at the end, else the error text (also
// printed as the "[VN-TREL]" error line). Blocks the command thread while it
// polls; holds the wallet lock only around the loads.
std::string trel_connect();

// data_dir() + "/connect", created when missing.
std::string connect_folder();

// Writes a new request file and returns its id; empty in the vault role or
// when the file cannot be written.
std::string write_connect_request();

// "pending" (no reply yet, or one not readable as JSON yet), "denied" (a
// denial or a reply of the wrong form) or "ok"; an "ok" with a wallet id has
// bound this app to it already.
std::string read_connect_reply(const std::string& request_id);

// The reply's "ok": its value when it is a boolean, false when missing.
// Throws nothing; a member of another type is reported through `well_formed`.
bool json_value_ok(const nlohmann::json& reply, bool& well_formed);

}  // namespace vn
