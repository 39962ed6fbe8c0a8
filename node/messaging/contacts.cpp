// The process's contact table, its files and the contact commands. One mutex
// guards the table and the user id; it is taken alone, with only the output
// lock inside it.
#include "node/messaging/contacts.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <system_error>

#include "node/core/data_dir.h"
#include "node/core/file_replace.h"
#include "node/core/tagged_output.h"
#include "node/messaging/contact_table.h"
#include "platform/durable_file.h"

namespace vn {
namespace {

struct ContactsState {
    std::mutex lock;
    ContactTable table;
    std::string user_id;
    bool user_set = false;
};

ContactsState& state() {
    static ContactsState* s = new ContactsState();  // used by threads until exit
    return *s;
}

std::string legacy_contacts_path() {
    return userinfo_path("contacts.txt");
}

std::string path_for(const std::string& user_id) {
    return user_id.empty() ? legacy_contacts_path() : userinfo_path("contacts-" + user_id + ".txt");
}

// Lock held. Sends the table to VelkoNode (nothing on a console).
void contacts_to_gui(ContactsState& s) {
    contacts_dedupe(s.table);
    if (stdout_is_console())
        return;
    emit_tag_block(contacts_gui_block(s.table));
}

// Lock held. Writes the table to the current user's file; with no user id the
// table lives only in memory. A failed write keeps the old file and says so on
// standard error.
void contacts_save(ContactsState& s) {
    if (s.user_id.empty())
        return;
    contacts_dedupe(s.table);
    make_private_dirs(userinfo_dir());
    const std::string path = path_for(s.user_id);
    std::string error;
    if (!replace_file_contents(path, contacts_file_text(s.table), error)) {
        std::cerr << "Could not save contacts: " << error << "\n";
    }
}

// Lock held. Fills the table from path, or from the legacy file when allowed and
// path cannot be read; contacts from the legacy file move to the user's file.
void contacts_load(ContactsState& s, const std::string& path, bool allow_legacy) {
    reset_contact_table(s.table);
    const std::string legacy = legacy_contacts_path();
    bool from_legacy = false;
    std::ifstream in(path);
    if (!in && allow_legacy && path != legacy) {
        in.clear();
        in.open(legacy);
        from_legacy = static_cast<bool>(in);
    }
    if (!in) {
        contacts_to_gui(s);
        return;
    }
    read_contacts_text(s.table, in);
    in.close();
    if (from_legacy) {
        contacts_save(s);
        if (!s.user_id.empty() && path_exists(path_for(s.user_id))) {
            std::error_code ignored;
            std::filesystem::remove(legacy, ignored);
        }
    }
    contacts_to_gui(s);
}

// Lock held. Saves and resends after a change.
void contacts_changed(ContactsState& s) {
    contacts_save(s);
    contacts_to_gui(s);
}

std::string quoted(const std::string& h) {
    return "Handle '" + h + "'";
}

void mark_slot(ContactSlot& slot, const std::string& handle, bool blocked) {
    slot.blocked = blocked ? 2 : 1;
    slot.friend_ = blocked ? 1 : 2;
    slot.handle = handle;
    slot.in_use = 2;
}

// block / friend: one of the two lists gains the handle.
std::string add_to_list(const std::string& argument, bool blocked) {
    const std::string h = valid_contact_handle(argument);
    if (h.empty())
        return blocked ? "Usage: block <handle>\n" : "Usage: friend <handle>\n";
    ContactsState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    ContactSlot* slot = find_contact_slot(s.table, h);
    if (slot && (blocked ? slot->blocked : slot->friend_) == 2) {
        return quoted(h) + (blocked ? " is already blocked.\n" : " is already a friend.\n");
    }
    const int count = blocked ? contact_blocked_count(s.table) : contact_friend_count(s.table);
    if (count >= kContactListLimit) {
        return std::string(blocked ? "Block list" : "Friends list") + " is full (max " +
               std::to_string(kContactListLimit) + ").\n";
    }
    if (!slot)
        slot = find_free_contact_slot(s.table);
    if (!slot)
        return "Contacts list is full.\n";
    mark_slot(*slot, h, blocked);
    contacts_changed(s);
    return quoted(h) + (blocked ? " has been blocked.\n" : " has been added as a friend.\n");
}

// unblock / unfriend: the handle leaves one list, and its slot is freed.
std::string remove_from_list(const std::string& argument, bool blocked) {
    const std::string h = valid_contact_handle(argument);
    if (h.empty())
        return blocked ? "Usage: unblock <handle>\n" : "Usage: unfriend <handle>\n";
    ContactsState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    ContactSlot* slot = find_contact_slot(s.table, h);
    if (!slot || (blocked ? slot->blocked : slot->friend_) != 2) {
        return quoted(h) +
               (blocked ? " is not on your block list.\n" : " is not on your friends list.\n");
    }
    reset_contact_slot(*slot);
    contacts_changed(s);
    return quoted(h) + (blocked ? " has been unblocked.\n" : " has been removed as a friend.\n");
}

bool handle_has_mark(std::string_view handle, bool blocked) {
    const std::string h = valid_contact_handle(handle);
    if (h.empty())
        return false;
    ContactsState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    const ContactSlot* slot = find_contact_slot(s.table, h);
    return slot && (blocked ? slot->blocked : slot->friend_) == 2;
}

int pair_mark(std::string_view name, std::string_view surname, bool blocked) {
    ContactsState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    return contact_pair_matches(s.table, blocked, name, surname) ? 2 : 1;
}

}  // namespace

void reset_contact_slots() {
    ContactsState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    reset_contact_table(s.table);
    s.user_id.clear();
    s.user_set = false;
}

void contacts_load_for_user(const std::string& handle) {
    const std::string id = contacts_user_id(handle);
    ContactsState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    if (s.user_set && id == s.user_id)
        return;
    s.user_id = id;
    s.user_set = true;
    if (id.empty()) {
        reset_contact_table(s.table);
        contacts_to_gui(s);
        return;
    }
    const std::string path = path_for(id);
    contacts_load(s, path, !path_exists(path));
}

std::string contacts_file_path() {
    ContactsState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    return path_for(s.user_id);
}

void cmd_block(const std::string& argument) {
    write_out_locked(add_to_list(argument, true));
}
void cmd_friend(const std::string& argument) {
    write_out_locked(add_to_list(argument, false));
}
void cmd_unblock(const std::string& argument) {
    write_out_locked(remove_from_list(argument, true));
}
void cmd_unfriend(const std::string& argument) {
    write_out_locked(remove_from_list(argument, false));
}

void cmd_list_contacts() {
    ContactsState& s = state();
    std::lock_guard<std::mutex> hold(s.lock);
    contacts_to_gui(s);
    if (stdout_is_console())
        write_out_locked(contacts_console_listing(s.table));
}

bool contact_is_friend(std::string_view handle) {
    return handle_has_mark(handle, false);
}
bool contact_is_blocked(std::string_view handle) {
    return handle_has_mark(handle, true);
}

int contact_pair_blocked(std::string_view name, std::string_view surname) {
    return pair_mark(name, surname, true);
}
int contact_pair_friend(std::string_view name, std::string_view surname) {
    return pair_mark(name, surname, false);
}

}  // namespace vn
