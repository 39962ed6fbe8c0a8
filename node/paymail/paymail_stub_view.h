// The local paymail host's own copy of the names file (the stub view): loaded
// when the host starts and whenever a caller asks, looked up by alias in the
// host's alias form, and changed by the local claim of a name. Guarded by the
// stub lock, which is taken after the wallet lock and before the names-file
// and registry locks.
#pragma once

#include <cstdint>

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vn {

// White space trimmed, one leading "@" or "$" dropped, trimmed again, cut at
// the first "@", trimmed, ASCII letters lower-cased.
std::string normalise_stub_alias(std::string_view text);

// Reloads the stub view from the names file in the data directory; when there
// is none, from the legacy copy in "userinfo" (an object), which is then
// written to the data directory. Anything else leaves {"names": {}}.
void load_paymail_names();

// A number that changes whenever the names view may have changed (a reload,
// a claim, a reset): an answer of lookup_paymail_name taken while it read the
// same still stands.
std::uint64_t paymail_names_version();

// The registered public key and address of a handle; true when the key is not
// empty. Outputs are cleared first.
bool lookup_paymail_name(const std::string& handle, std::string& pubkey, std::string& address);

// The stub view's "self" in stub alias form; empty when missing.
std::string paymail_self_name();

// The stub view's "host_role", lower-cased (empty when missing).
std::string stub_view_host_role();

// Copies the stub view's role into the role text (once, at host start-up).
void capture_stub_host_role();

// The label limit of the role text: -1 (none) for "architect", 20 for "dev",
// 10 otherwise.
int paymail_label_limit();

// Claims the alias for the key in the stub view and writes the names file
// (merged with what the file holds now). False with the refusal in `error`
// ("need alias and pubkey", "<alias>@<domain> is already taken", the quota
// text) or with an empty error when the file could not be written.
bool claim_paymail_locally(const std::string& alias, const std::string& pubkey,
                           const std::string& address, std::string& error);

namespace testing {
// Forgets the stub view (back to no value) and the role text.
void reset_stub_view_for_tests();
// A copy of the stub view.
nlohmann::json stub_view_for_tests();
// How long before a load a file must have last changed for its unchanged
// stamp to spare a reload (2 s unless set); negative restores the default.
void set_stub_stamp_margin_for_tests(std::int64_t nanoseconds);
}  // namespace testing

}  // namespace vn
