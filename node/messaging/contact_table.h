// The contact table (friends and blocked handles) as plain data: its slots,
// lookups, merging of duplicates, and the contacts file and GUI block texts.
// No locking and no files here; contacts.h owns the one table of the process.
#pragma once

#include <array>
#include <cstddef>
#include <istream>
#include <string>
#include <string_view>

namespace vn {

// Marks are 2 for yes and 1 for no. "empty" is the unset marker of every text.
struct ContactSlot {
    int blocked = 1;
    int friend_ = 1;  // "friend" is a keyword
    int in_use = 1;
    std::string name = "empty";
    std::string surname = "empty";
    std::string handle = "empty";
};

inline constexpr std::size_t kContactSlots = 200;
inline constexpr int kContactListLimit = 100;  // friends, and separately blocked
inline constexpr std::size_t kMaxContactHandleBytes = 48;
inline constexpr std::string_view kContactsFileHeader = "vn-contacts-1";

struct ContactTable {
    std::array<ContactSlot, kContactSlots> slots;
};

// Trimmed, every leading and trailing "@" and "$" removed, trimmed again.
std::string strip_handle(std::string_view text);

// A text field holding something other than "" or "empty".
bool contact_field_set(const std::string& field);

// The handle after strip_handle when it is 1..48 bytes, has no whitespace and is
// not "empty"; otherwise "".
std::string valid_contact_handle(std::string_view text);

void reset_contact_slot(ContactSlot& slot);
void reset_contact_table(ContactTable& table);

// A slot is listed when its handle is set and it is a friend or blocked.
bool contact_listed(const ContactSlot& slot);

// The first slot whose set handle equals, ignoring case, the stripped text or the
// text itself; nullptr when none (or the stripped text is empty).
ContactSlot* find_contact_slot(ContactTable& table, std::string_view text);

// The first slot with no texts set that is neither a friend nor blocked.
ContactSlot* find_free_contact_slot(ContactTable& table);

int contact_friend_count(const ContactTable& table);
int contact_blocked_count(const ContactTable& table);

// Takes j's missing name and surname into i; blocked wins over friend; j is freed.
void contact_slot_merge(ContactSlot& i, ContactSlot& j);

// Collapses slots with the same stripped handle into the earliest one.
void contacts_dedupe(ContactTable& table);

// Name and surname joined by one blank; the handle when that is empty or equals
// it; "" when the handle is unset.
std::string contact_note(const ContactSlot& slot);

// The note as the contacts file carries it, in the form its reader reads
// back to the same name and surname: an unset name is written as the marker
// when a surname follows, the surname is trimmed as the reader trims it, and
// a field the reader would split or break across lines (whitespace in the
// name, a line break in the surname) is left out. Without a readable field,
// the handle.
std::string contact_file_note(const ContactSlot& slot);

// True when some slot with the mark (blocked or friend) matches name and surname.
bool contact_pair_matches(const ContactTable& table, bool blocked, std::string_view name,
                          std::string_view surname);

// Resets the table and fills it from a contacts file's lines.
void read_contacts_text(ContactTable& table, std::istream& in);

// The file text: the header line and one "F"/"B" TAB handle TAB note line per
// listed slot.
std::string contacts_file_text(const ContactTable& table);

// "[VN-CONTACTS-BEGIN]", one "[VN-CONTACT]" line per listed slot, "[VN-CONTACTS-END]".
std::string contacts_gui_block(const ContactTable& table);

// The console listing of "list contacts".
std::string contacts_console_listing(const ContactTable& table);

// The id that names a user's contacts file: the stripped handle lowered, only
// letters, digits, "_" and "-", at most 48 bytes.
std::string contacts_user_id(std::string_view handle);

}  // namespace vn
