// The contact table as data: reading contacts files, duplicates, notes, the
// written file and the GUI block.
#include "node/messaging/contact_table.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vn {
namespace {

// Reads contacts text into a table in memory and compares it through `listed`, which reduces the
// slots to kind, handle, name and surname in slot order. Slots that the reader would not produce,
// such as duplicates, are written straight into the table. The writer tests feed the written text
// back to the reader and write it again, and both texts must agree.
ContactTable table_from(const std::string& text) {
    ContactTable t;
    std::istringstream in(text);
    read_contacts_text(t, in);
    return t;
}

struct Listed {
    std::string kind, handle, name, surname;
    bool operator==(const Listed&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Listed& l) {
    return os << l.kind << ":" << l.handle << ":" << l.name << ":" << l.surname;
}

std::vector<Listed> listed(const ContactTable& t) {
    std::vector<Listed> out;
    for (const ContactSlot& s : t.slots) {
        if (!contact_listed(s))
            continue;
        // 2 means yes and 1 means no in a slot's list fields. The slot initializers in the tests
        // below give the blocked field first, so {2, 1, ...} is a blocked contact.
        out.push_back({s.blocked == 2 ? "B" : "F", s.handle, s.name, s.surname});
    }
    return out;
}

TEST(ContactTable, ReadsContactsFiles) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Listed> expected;
    };
    // "empty" marks an unset name or surname in a slot and is refused as a handle. Beyond the
    // single letters, kind words are case-sensitive: "friend" reads, "Friend" does not. The note's
    // first word becomes the name and the trimmed rest the surname, so "Hank  von Hill " gives
    // "Hank" and "von Hill".
    const std::vector<Case> cases = {
        {"no header", "F alice\n", {{"F", "alice", "empty", "empty"}}},
        {"header, long kind word, note",
         "vn-contacts-1\nfriend @Alice Alice Smith\n",
         {{"F", "Alice", "Alice", "Smith"}}},
        {"first line for a handle wins", "B bob\nF bob\n", {{"B", "bob", "empty", "empty"}}},
        {"same handle in another case or with a dollar",
         "F Bob\nB $bob$\n",
         {{"F", "Bob", "empty", "empty"}}},
        {"unknown kinds and comments are skipped",
         "x carol\nFriend dave\n# F erin\nBlock frank\nb gina  \n",
         {{"B", "gina", "empty", "empty"}}},
        {"tabs, CR LF and a note of three words",
         "vn-contacts-1\r\nB\thank\tHank  von Hill \r\n",
         {{"B", "hank", "Hank", "von Hill"}}},
        {"header text longer than the header",
         "vn-contacts-1x\nf ian\n",
         {{"F", "ian", "empty", "empty"}}},
        {"invalid handles",
         "F empty\nF @@\nF " + std::string(49, 'a') + "\nF " + std::string(48, 'b') + "\nF\n",
         {{"F", std::string(48, 'b'), "empty", "empty"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(listed(table_from(c.text)), c.expected);
    }
}

TEST(ContactTable, ListLimitsWhileReading) {
    std::string text;
    // f100 and b100 are the 101st of their kind and get dropped. The B lines come after the
    // friends list is full, so a full list must skip its own lines and not end the reading.
    for (int i = 0; i < 101; ++i)
        text += "F f" + std::to_string(i) + "\n";
    for (int i = 0; i < 101; ++i)
        text += "B b" + std::to_string(i) + "\n";
    ContactTable t = table_from(text);
    EXPECT_EQ(contact_friend_count(t), 100);
    EXPECT_EQ(contact_blocked_count(t), 100);
    EXPECT_EQ(find_contact_slot(t, "f100"), nullptr);
    EXPECT_NE(find_contact_slot(t, "b99"), nullptr);
    EXPECT_EQ(find_contact_slot(t, "b100"), nullptr);
}

TEST(ContactTable, HandleForms) {
    struct Case {
        const char* in;
        const char* stripped;
        const char* valid;
        const char* user_id;
    };
    const Case cases[] = {
        {" @$Bob@ ", "Bob", "Bob", "bob"},
        {"@ bob", "bob", "bob", "bob"},
        {"two words", "two words", "", "twowords"},
        {"empty", "empty", "", "empty"},
        {"Al.Ice@Mail.com", "Al.Ice@Mail.com", "Al.Ice@Mail.com", "alicemailcom"},
        {"x_y-z!", "x_y-z!", "x_y-z!", "x_y-z"},
        {"@$", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(strip_handle(c.in), c.stripped);
        EXPECT_EQ(valid_contact_handle(c.in), c.valid);
        EXPECT_EQ(contacts_user_id(c.in), c.user_id);
    }
    EXPECT_EQ(contacts_user_id(std::string(60, 'a')), std::string(48, 'a'));
}

TEST(ContactTable, DedupeKeepsTheEarliestSlotAndBlockedWins) {
    ContactTable t;
    // The handles differ only in case and outer signs, so all three slots are one contact. Slot 3
    // survives as the earliest and keeps "Bob"; it takes the missing surname, the block and the
    // handle's spelling from slot 7. Slot 9 finds the name filled, so "Other" is lost.
    t.slots[3] = {1, 2, 2, "Bob", "empty", "bob"};
    t.slots[7] = {2, 1, 2, "empty", "Builder", "@BOB"};
    t.slots[9] = {1, 2, 2, "Other", "empty", "bob$"};
    contacts_dedupe(t);
    EXPECT_EQ(listed(t), (std::vector<Listed>{{"B", "@BOB", "Bob", "Builder"}}));
    EXPECT_EQ(contact_friend_count(t), 0) << "a blocked handle stays off the friends list";
    EXPECT_EQ(t.slots[3].handle, "@BOB");
    EXPECT_FALSE(contact_field_set(t.slots[7].handle));
    EXPECT_FALSE(contact_field_set(t.slots[9].name));
}

TEST(ContactTable, NotesAndPairs) {
    ContactSlot both{1, 2, 2, "Ann", "Lee", "ann"};
    ContactSlot none{1, 2, 2, "empty", "empty", "bob"};
    ContactSlot same{1, 2, 2, "carl", "empty", "carl"};
    ContactSlot surname_only{1, 2, 2, "empty", "Ray", "dee"};
    EXPECT_EQ(contact_note(both), "Ann Lee");
    EXPECT_EQ(contact_note(none), "bob");
    EXPECT_EQ(contact_note(same), "carl");
    EXPECT_EQ(contact_note(surname_only), "Ray");
    EXPECT_EQ(contact_note(ContactSlot{}), "");

    ContactTable t;
    t.slots[0] = both;
    t.slots[1] = {2, 1, 2, "Zed", "empty", "zed"};
    // The flag picks the list, true for blocked and false for friends, and letter case is ignored.
    // An empty surname stands for a slot without one: "Ann" alone misses Ann Lee, while "zed"
    // alone finds Zed.
    EXPECT_TRUE(contact_pair_matches(t, false, "ANN", "lee"));
    EXPECT_FALSE(contact_pair_matches(t, true, "Ann", "Lee"));
    EXPECT_FALSE(contact_pair_matches(t, false, "Ann", ""));
    EXPECT_TRUE(contact_pair_matches(t, true, "zed", ""));
    EXPECT_FALSE(contact_pair_matches(t, true, "", ""));
}

TEST(ContactTable, FileTextRoundTrip) {
    ContactTable t = table_from("F alice Alice Smith\nB bob\nF carol carol\n");
    const std::string text = contacts_file_text(t);
    EXPECT_EQ(text,
              "vn-contacts-1\n"
              "F\talice\tAlice Smith\n"
              "B\tbob\tbob\n"
              "F\tcarol\tcarol\n");
    ContactTable again = table_from(text);
    // Bob had no note, so the writer put his handle there and the reader takes it as his name. The
    // table changes by that one field, yet the text written from it stays the same.
    EXPECT_EQ(listed(again), (std::vector<Listed>{{"F", "alice", "Alice", "Smith"},
                                                  {"B", "bob", "bob", "empty"},
                                                  {"F", "carol", "carol", "empty"}}));
    EXPECT_EQ(contacts_file_text(again), text);
}

TEST(ContactTable, FileKeepsWhatItsReaderCanReadBack) {
    struct Case {
        const char* name;
        ContactSlot slot;
        Listed read_back;
    };
    // A name with a blank or CR inside would be split on reading, and a line break would start a
    // second contact. Such a field is dropped whole, not shortened: "x\nB\tbob" leaves no surname
    // at all. With name and surname both gone the handle becomes the note, so "Ann Marie" reads
    // back as "ann".
    const Case cases[] = {
        {"surname without a name",
         {1, 2, 2, "empty", "Smith", "ann"},
         {"F", "ann", "empty", "Smith"}},
        {"CR inside the surname", {1, 2, 2, "Ann", "Lee\rX", "ann"}, {"F", "ann", "Ann", "Lee\rX"}},
        {"CR inside the name is left out",
         {1, 2, 2, "Ann\rMarie", "Lee", "ann"},
         {"F", "ann", "empty", "Lee"}},
        {"blank inside the name is left out",
         {2, 1, 2, "Ann Marie", "empty", "ann"},
         {"B", "ann", "ann", "empty"}},
        {"a line break in the surname writes no second line",
         {1, 2, 2, "Ann", "x\nB\tbob", "ann"},
         {"F", "ann", "Ann", "empty"}},
        {"outer blanks on the surname are trimmed as the reader trims them",
         {1, 2, 2, "Ann", " Lee\r", "ann"},
         {"F", "ann", "Ann", "Lee"}},
        {"a surname of blanks is none",
         {1, 2, 2, "Ann", " \r ", "ann"},
         {"F", "ann", "Ann", "empty"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ContactTable t;
        t.slots[0] = c.slot;
        const std::string text = contacts_file_text(t);
        const ContactTable again = table_from(text);
        EXPECT_EQ(listed(again), std::vector<Listed>{c.read_back});
        EXPECT_EQ(contacts_file_text(again), text);
    }
}

TEST(ContactTable, GuiBlockAndConsoleListing) {
    ContactTable t = table_from("F alice Alice Smith\nB bob\n");
    t.slots[5] = {1, 2, 2, "Eve\x1f", "Line\nTwo", "eve"};
    // Fields are parted by \x1f and contacts by line breaks, so these bytes in a note turn into
    // blanks; "Eve  Line Two" has one blank from \x1f and one that joins name and surname. The
    // literals are split after \x1f because a following a, b, e or f would extend the hex escape.
    EXPECT_EQ(contacts_gui_block(t),
              "[VN-CONTACTS-BEGIN]\n"
              "[VN-CONTACT]\x1f"
              "friend\x1f"
              "alice\x1f"
              "Alice Smith\n"
              "[VN-CONTACT]\x1f"
              "block\x1f"
              "bob\x1f"
              "bob\n"
              "[VN-CONTACT]\x1f"
              "friend\x1f"
              "eve\x1f"
              "Eve  Line Two\n"
              "[VN-CONTACTS-END]\n");
    t.slots[5] = ContactSlot{};
    EXPECT_EQ(contacts_console_listing(t),
              "Friends (1/100):\n"
              "  @alice  (Alice Smith)\n"
              "Blocked (1/100):\n"
              "  @bob\n");
    EXPECT_EQ(contacts_console_listing(ContactTable{}),
              "Friends (0/100):\n  (none)\nBlocked (0/100):\n  (none)\n");
}

}  // namespace
}  // namespace vn
