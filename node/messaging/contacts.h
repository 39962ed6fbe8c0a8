// Friends and blocked handles per user, and the contact commands.
#pragma once

#include <string>

namespace vn {

// Returns every contact slot to its empty state and forgets the owner, so the
// next contacts_load_for_user loads the current user's list.
void reset_contact_slots();

// Loads the contact list of the handle when it is not the loaded owner.
void contacts_load_for_user(const std::string& handle);

// The contact commands; the argument is the rest of the line as typed.
void cmd_block(const std::string& argument);
void cmd_unblock(const std::string& argument);
void cmd_friend(const std::string& argument);
void cmd_unfriend(const std::string& argument);
void cmd_list_contacts();

}  // namespace vn
