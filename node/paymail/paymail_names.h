// The local registry of paymail names (the names file velkonode_paymail.json
// in the data directory): aliases of the operator's paymail domain with their
// owner keys, addresses and avatars, the user's own alias and host role.
// Every operation re-reads the file under the registry lock and writes the
// whole registry back (temporary file and rename) when it changed something.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vn {

// data_dir() + "/velkonode_paymail.json".
std::string paymail_names_path();

// Alias normal form: leading "@", "$" and blanks and trailing blanks, CR and
// LF removed, cut at the first "@", lower-cased, and only a-z, 0-9, ".", "_"
// and "-" kept.
std::string normalise_paymail_alias(std::string_view text);

// Free names per identity key for a role: -1 (no limit) for "architect", 20
// for "dev", 10 for anything else.
int role_label_limit(std::string_view role);

// The shape test of a 1-address: 26 to 35 characters, a leading "1", no "_".
bool is_p2pkh_address_text(std::string_view text);

// The user's alias for an identity key: "self" when it belongs to the key,
// else the smallest of the key's aliases; empty when none.
std::string paymail_alias_for_pubkey(const std::string& pubkey);

// Registers an alias for an identity key (and makes it "self"); empty on
// success, else the refusal text.
std::string register_paymail_name(const std::string& alias, const std::string& pubkey,
                                  const std::string& address);

// Every alias registered to the public key (compared in lower case), sorted.
void paymail_labels_for_pubkey(const std::string& pubkey_hex, std::vector<std::string>& labels);

// Stores the user's role on the operator's service ("dev", "agent", "operator"
// or "architect"; anything else removes it).
void set_host_role(const std::string& role);

// The stored "host_role"; empty when none.
std::string paymail_host_role();

// Owner key, payment address and ordinals address of an alias; empty when
// unknown.
std::string paymail_pubkey_for_alias(const std::string& alias);
std::string paymail_address_for_alias(const std::string& alias);
std::string paymail_ord_address_for_alias(const std::string& alias);

// Sets the ordinals address of every own paymail name to `address` (a
// 1-address by shape), saving only when something changed. Caller holds the
// wallet lock (the identity key is read from the loaded wallet).
void set_paymail_ord_address(const std::string& address);

// Avatar value (inscription origin or URL) of an alias or an identity key.
std::string paymail_avatar_for_alias(const std::string& alias);
std::string paymail_avatar_for_pubkey(const std::string& pubkey);

// Copies the wallet's "ord_avatar" onto the user's names (removes it when
// empty); empty on success, else the error text. Caller holds the wallet lock.
std::string sync_own_paymail_avatar();

}  // namespace vn
