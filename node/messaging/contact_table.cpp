// Contact table operations, the contacts file format and the texts built from
// the table. Pure: the caller holds the contacts lock.
#include "node/messaging/contact_table.h"

#include <string>
#include <utility>

#include "node/core/tagged_output.h"
#include "node/messaging/record_fields.h"

namespace vn {
namespace {

// A default ContactSlot carries this word in name, surname and handle, so a text field has two
// unset forms, "" and "empty". Test fields through contact_field_set instead of comparing with ""
// alone.
constexpr std::string_view kUnset = "empty";

bool is_strip_byte(char c) {
    return c == '@' || c == '$';
}

bool has_space(std::string_view s) {
    for (char c : s) {
        if (is_space_byte(c))
            return true;
    }
    return false;
}

// Splits off the first whitespace-delimited word of rest.
std::string_view next_word(std::string_view& rest) {
    // The word is a view into the caller's text, and rest keeps the blank that follows it:
    // "F\tbob\tAnn Lee" gives "F" and leaves "\tbob\tAnn Lee". With nothing but whitespace left
    // the word is empty, which the line reader takes as a missing field.
    std::size_t b = 0;
    while (b < rest.size() && is_space_byte(rest[b]))
        ++b;
    std::size_t e = b;
    while (e < rest.size() && !is_space_byte(rest[e]))
        ++e;
    std::string_view word = rest.substr(b, e - b);
    rest.remove_prefix(e);
    return word;
}

// 1 friend, 2 block, 0 a kind the file format does not know.
int contact_kind(std::string_view word) {
    // The match is byte-exact, so "Friend" gives 0 and its line is skipped.
    if (word == "F" || word == "f" || word == "friend")
        return 1;
    if (word == "B" || word == "b" || word == "block")
        return 2;
    return 0;
}

// Expects a note that is already trimmed. "Ann van Dyk" gives the name "Ann" and the surname "van
// Dyk"; "empty Lee" gives a name that still counts as unset and the surname "Lee"; "Ann" alone
// leaves the surname unset.
void set_note(ContactSlot& slot, std::string_view note) {
    if (note.empty())
        return;
    std::string_view rest = note;
    slot.name = std::string(next_word(rest));
    std::string surname = trim_copy(rest);
    slot.surname = surname.empty() ? std::string(kUnset) : surname;
}

// One contact line of the file; false when the table is full and reading stops.
bool read_contact_line(ContactTable& table, std::string_view line) {
    // Comments, unknown kinds, bad handles and surplus entries return true, so one unusable line
    // does not end the reading of the file.
    if (line.empty() || line.front() == '#')
        return true;
    std::string_view rest = line;
    int kind = contact_kind(next_word(rest));
    if (kind == 0)
        return true;
    std::string_view raw_handle = next_word(rest);
    if (raw_handle.empty())
        return true;
    std::string handle = valid_contact_handle(raw_handle);
    if (handle.empty())
        return true;
    // Each list has its own limit: after 100 friends a further "F" line is skipped while "B" lines
    // still load. Two full lists of 100 exactly fill the 200 slots.
    if (kind == 1 && contact_friend_count(table) >= kContactListLimit)
        return true;
    if (kind == 2 && contact_blocked_count(table) >= kContactListLimit)
        return true;
    if (find_contact_slot(table, handle))
        return true;  // the first line for a handle wins
    ContactSlot* slot = find_free_contact_slot(table);
    if (!slot)
        return false;
    slot->handle = handle;
    slot->in_use = 2;
    slot->blocked = kind == 2 ? 2 : 1;
    slot->friend_ = kind == 1 ? 2 : 1;
    set_note(*slot, trim_copy(rest));
    return true;
}

// Blocked is tested first, so a slot with both marks ranks as blocked. contacts_dedupe uses the
// order to choose which duplicate's texts take precedence.
int rank(const ContactSlot& s) {
    return s.blocked == 2 ? 2 : s.friend_ == 2 ? 1 : 0;
}

void append_listing(std::string& out, const ContactTable& table, bool blocked) {
    const int count = blocked ? contact_blocked_count(table) : contact_friend_count(table);
    out += blocked ? "Blocked (" : "Friends (";
    out += std::to_string(count) + "/" + std::to_string(kContactListLimit) + "):\n";
    bool any = false;
    for (const ContactSlot& s : table.slots) {
        if ((blocked ? s.blocked : s.friend_) != 2 || !contact_field_set(s.handle))
            continue;
        out += "  @" + s.handle;
        std::string note = contact_note(s);
        // contact_note falls back to the handle, so a note that only repeats the handle is dropped
        // here; otherwise a contact without a name would show as "@bob  (bob)".
        if (!note.empty() && !same_ascii_lower(note, s.handle))
            out += "  (" + note + ")";
        out += "\n";
        any = true;
    }
    if (!any)
        out += "  (none)\n";
}

}  // namespace

// The second trim is needed because removing the marks can expose blanks: "@ bob $" becomes " bob
// " and then "bob". Marks inside the text stay, and a text of marks alone gives "".
std::string strip_handle(std::string_view text) {
    std::string t = trim_copy(text);
    std::size_t b = 0;
    std::size_t e = t.size();
    while (b < e && is_strip_byte(t[b]))
        ++b;
    while (e > b && is_strip_byte(t[e - 1]))
        --e;
    return trim_copy(std::string_view(t).substr(b, e - b));
}

bool contact_field_set(const std::string& field) {
    return !field.empty() && field != kUnset;
}

std::string valid_contact_handle(std::string_view text) {
    std::string h = strip_handle(text);
    // The length is counted in bytes after stripping. Whitespace is refused because the file
    // reader would split the handle there, and "empty" because the stored handle would then read
    // as unset.
    if (h.empty() || h.size() > kMaxContactHandleBytes || has_space(h) || h == kUnset)
        return {};
    return h;
}

void reset_contact_slot(ContactSlot& slot) {
    slot = ContactSlot{};
}

void reset_contact_table(ContactTable& table) {
    for (ContactSlot& s : table.slots)
        reset_contact_slot(s);
}

bool contact_listed(const ContactSlot& slot) {
    return contact_field_set(slot.handle) && (slot.friend_ == 2 || slot.blocked == 2);
}

ContactSlot* find_contact_slot(ContactTable& table, std::string_view text) {
    // Stored handles are lowered but not stripped, so the text is tried in both forms: stripped
    // for the usual entry, and as given for a stored handle that itself carries marks. The
    // returned pointer refers into the table, and contacts_dedupe can swap or free the slot behind
    // it.
    const std::string key = to_lower_copy(strip_handle(text));
    if (key.empty())
        return nullptr;
    const std::string lowered = to_lower_copy(text);
    for (ContactSlot& s : table.slots) {
        if (!contact_field_set(s.handle))
            continue;
        const std::string h = to_lower_copy(s.handle);
        if (h == key || h == lowered)
            return &s;
    }
    return nullptr;
}

ContactSlot* find_free_contact_slot(ContactTable& table) {
    for (ContactSlot& s : table.slots) {
        // The texts and both marks decide; in_use is not consulted. reset_contact_slot restores
        // all of these, which is what makes a removed contact's slot available again.
        if (!contact_field_set(s.name) && !contact_field_set(s.surname) &&
            !contact_field_set(s.handle) && s.friend_ != 2 && s.blocked != 2) {
            return &s;
        }
    }
    return nullptr;
}

int contact_friend_count(const ContactTable& table) {
    int n = 0;
    for (const ContactSlot& s : table.slots)
        n += s.friend_ == 2 ? 1 : 0;
    return n;
}

int contact_blocked_count(const ContactTable& table) {
    int n = 0;
    for (const ContactSlot& s : table.slots)
        n += s.blocked == 2 ? 1 : 0;
    return n;
}

// i and j must be different slots, since j is reset at the end. The handle of i is kept as it
// stands.
void contact_slot_merge(ContactSlot& i, ContactSlot& j) {
    if (!contact_field_set(i.name) && contact_field_set(j.name))
        i.name = j.name;
    if (!contact_field_set(i.surname) && contact_field_set(j.surname))
        i.surname = j.surname;
    // A block in j also clears the friend mark in i, and a friend mark in j is ignored when i is
    // blocked, so merging cannot lift a block.
    if (j.blocked == 2) {
        i.blocked = 2;
        i.friend_ = 1;
    } else if (i.blocked != 2 && j.friend_ == 2) {
        i.friend_ = 2;
    }
    i.in_use = 2;
    reset_contact_slot(j);
}

void contacts_dedupe(ContactTable& table) {
    auto& slots = table.slots;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (!contact_listed(slots[i]))
            continue;
        const std::string key = to_lower_copy(strip_handle(slots[i].handle));
        if (key.empty())
            continue;
        for (std::size_t j = i + 1; j < slots.size(); ++j) {
            if (!contact_field_set(slots[j].handle))
                continue;
            if (to_lower_copy(strip_handle(slots[j].handle)) != key)
                continue;
            // The stronger entry is moved to the earlier position first, so its name, surname and
            // handle spelling win and the other only fills gaps. With friend "bob" in slot 3 and
            // blocked "Bob" in slot 7, slot 3 ends as blocked "Bob" and slot 7 is free. Both share
            // the key, so it stays valid after the swap.
            if (rank(slots[i]) < rank(slots[j]))
                std::swap(slots[i], slots[j]);
            contact_slot_merge(slots[i], slots[j]);
        }
    }
}

std::string contact_note(const ContactSlot& slot) {
    std::string note;
    if (contact_field_set(slot.name))
        note = slot.name;
    if (contact_field_set(slot.surname))
        note += (note.empty() ? "" : " ") + slot.surname;
    if (note.empty() || note == slot.handle) {
        return contact_field_set(slot.handle) ? slot.handle : std::string();
    }
    return note;
}

std::string contact_file_note(const ContactSlot& slot) {
    // The reader takes the first word as the name and the trimmed rest of the
    // line as the surname, and reads the marker as "unset".
    const bool name_readable = contact_field_set(slot.name) && !has_space(slot.name);
    const std::string surname = trim_copy(slot.surname);
    const bool surname_readable =
        contact_field_set(surname) && surname.find('\n') == std::string::npos;
    // With neither field readable the handle is written, and the reader then takes it as the name.
    // "bob" comes back named "bob", which contact_note shows just as before.
    if (!surname_readable) {
        if (name_readable)
            return slot.name;
        return contact_field_set(slot.handle) ? slot.handle : std::string();
    }
    // The marker holds the name's place: for the surname "Lee" alone, writing just "Lee" would
    // read back as a name, while "empty Lee" restores the surname.
    return (name_readable ? slot.name : std::string(kUnset)) + " " + surname;
}

bool contact_pair_matches(const ContactTable& table, bool blocked, std::string_view name,
                          std::string_view surname) {
    if (name.empty())
        return false;
    for (const ContactSlot& s : table.slots) {
        if ((blocked ? s.blocked : s.friend_) != 2 || !contact_field_set(s.name))
            continue;
        // An unset surname compares as "", so "Ann" with "" matches a slot that has no surname but
        // not one for "Ann Lee".
        const std::string slot_surname = contact_field_set(s.surname) ? s.surname : "";
        if (same_ascii_lower(s.name, name) && same_ascii_lower(slot_surname, surname))
            return true;
    }
    return false;
}

void read_contacts_text(ContactTable& table, std::istream& in) {
    reset_contact_table(table);
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        // Files written on Windows end their lines in CR LF; the CR is not data.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The header is looked for on the first line alone and is optional; a first line without
        // it is read as a contact.
        if (first) {
            first = false;
            if (line.starts_with(kContactsFileHeader))
                continue;
        }
        if (!read_contact_line(table, line))
            break;
    }
}

std::string contacts_file_text(const ContactTable& table) {
    std::string out = std::string(kContactsFileHeader) + "\n";
    for (const ContactSlot& s : table.slots) {
        if (!contact_listed(s))
            continue;
        // A slot with both marks is written as blocked, in line with the merge rule.
        out += s.blocked == 2 ? "B" : "F";
        out += "\t" + s.handle + "\t" + contact_file_note(s) + "\n";
    }
    return out;
}

std::string contacts_gui_block(const ContactTable& table) {
    // The begin and end lines are written even when no slot is listed, so an empty table still
    // gives a complete block.
    std::string out = "[VN-CONTACTS-BEGIN]\n";
    for (const ContactSlot& s : table.slots) {
        if (!contact_listed(s))
            continue;
        out += tag_line("[VN-CONTACT]",
                        {s.blocked == 2 ? "block" : "friend", s.handle, contact_note(s)});
        out += "\n";
    }
    out += "[VN-CONTACTS-END]\n";
    return out;
}

std::string contacts_console_listing(const ContactTable& table) {
    std::string out;
    append_listing(out, table, false);
    append_listing(out, table, true);
    return out;
}

std::string contacts_user_id(std::string_view handle) {
    std::string id;
    for (char c : to_lower_copy(strip_handle(handle))) {
        if (id.size() >= kMaxContactHandleBytes)
            break;
        // Other bytes are dropped, not replaced, so no dot or path separator gets into the file
        // name: "@Bob.Lee" gives "boblee". The 48-byte cap counts kept bytes. A handle with no
        // usable byte gives "", for which contacts_save writes no file.
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
            id.push_back(c);
        }
    }
    return id;
}

}  // namespace vn
