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
#include <string_view>

namespace vn {

// Asks the operator's service for the own identity key's role and stores it
// in the names file (set_host_role). Silent; a failed request changes nothing.
void refresh_host_role();

// The role of any identity key (66 or 130 hex digits, "0x" allowed), lower
// case; "default" for a text that is no key, and for an answer whose "role"
// is missing, null or empty. nullopt when it could not be read (the service
// failed, or its "role" is not a text): that decides nothing and is asked
// again. Roles read are cached per key for 600 s; failures never are.
std::optional<std::string> lookup_host_role(const std::string& pubkey);

// True when an identity-key or address answer of the operator's service names
// the handle it was asked for: its "handle" is a text "<alias>@<domain>" whose
// alias in handle normal form is that of `alias`, and whose domain is the
// operator's paymail domain, letter case aside. An `alias` holding a further
// "@" names no handle of this domain: no answer names it.
bool answer_names_handle(const nlohmann::json& answer, std::string_view alias);

// The 1-address of an address answer about `alias`: its "address" when the
// answer names the handle and the address is a P2PKH address of this
// network; empty otherwise.
std::string read_handle_address_answer(const nlohmann::json& answer, std::string_view alias);

// A handle's 1-address: the local host's copy of the names file (by shape:
// more than 25 characters, a leading "1"), then the operator's service, then
// the local paymail host (read_handle_address_answer). Empty when none
// answers so.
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
