// Small facts about a handle or identity key that the operator's service
// knows: the role of a key (cached 600 s), the 1-address of a handle and its
// avatar, with the local names registry and the local paymail host as the
// nearer sources. Nothing here prints; failures give empty results.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vn {

// Asks the operator's service for the own identity key's role and stores it
// in the names file (set_host_role). Silent; a failed request changes nothing.
void refresh_host_role();

// The role of any identity key (66 or 130 hex digits, "0x" allowed), lower
// case; "default" when none could be had. Cached per key for 600 s, failures
// included.
std::string lookup_host_role(const std::string& pubkey);

// The same role where a verdict hangs on it: nullopt when the service could
// not be asked or its answer does not read (a "role" that is not a text);
// a failed request cached by lookup_host_role is asked again.
std::optional<std::string> read_host_role(const std::string& pubkey);

// A handle's 1-address (by shape: more than 25 characters, a leading "1"):
// the local host's copy of the names file, then the operator's service, then
// the local paymail host. Empty when none answers.
std::string resolve_handle_address(const std::string& handle);

// The avatar origin of a public profile: "ord", else "origin", else an
// "avatar" under the ordinals content URL prefix without that prefix.
std::string avatar_origin_from_json(const nlohmann::json& profile);

// The avatar value of a handle already in handle normal form.
std::string lookup_avatar_origin(const std::string& alias);

// An avatar URL for any handle text; empty when none is known.
std::string avatar_url_for_handle(const std::string& handle);

// The ordinals content URL prefix (the ordinals service origin + "/content/").
std::string ordinals_content_prefix();

namespace testing {
// Replaces the role cache's clock (steady nanoseconds); nullptr restores it.
void set_role_cache_clock_for_tests(std::function<std::int64_t()> clock);
// Forgets every cached role.
void clear_role_cache_for_tests();
}  // namespace testing

}  // namespace vn
