// Friends and blocked handles of the current user: the one contact table of the
// process under its lock, the per-user contacts files, the contact commands and
// the "[VN-CONTACTS-BEGIN]" block that keeps VelkoNode's copy current.
#pragma once

#include <string>
#include <string_view>

namespace vn {

// Returns every contact slot to its empty state and forgets the owner, so the
// next contacts_load_for_user loads the current user's list.
void reset_contact_slots();

// Switches the table to the user of the handle (the own handle; "" without a
// wallet). Nothing happens when that user is already loaded.
void contacts_load_for_user(const std::string& handle);

// The contact commands; the argument is the rest of the line after the word.
void cmd_block(const std::string& argument);
void cmd_unblock(const std::string& argument);
void cmd_friend(const std::string& argument);
void cmd_unfriend(const std::string& argument);
void cmd_list_contacts();

// True when the handle is valid and is on the friends / block list.
bool contact_is_friend(std::string_view handle);
bool contact_is_blocked(std::string_view handle);

// 2 when a blocked / friend contact has that name and surname, else 1.
int contact_pair_blocked(std::string_view name, std::string_view surname);
int contact_pair_friend(std::string_view name, std::string_view surname);

// The file the contacts of the current user live in: "userinfo/contacts-<id>.txt",
// or the legacy "userinfo/contacts.txt" while no user is known.
std::string contacts_file_path();

}  // namespace vn
