// Contacts. No contact list is kept yet: the commands change nothing.
#include "node/messaging/contacts.h"

namespace vn {

void reset_contact_slots() {}
void contacts_load_for_user(const std::string&) {}
void cmd_block(const std::string&) {}
void cmd_unblock(const std::string&) {}
void cmd_friend(const std::string&) {}
void cmd_unfriend(const std::string&) {}
void cmd_list_contacts() {}

}  // namespace vn
