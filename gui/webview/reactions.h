// Reactions and identity marks: the eight reaction names and glyphs, the
// reactions the node told about (the pills under each message), sending the
// user's own reaction once per message and name until the node answers, and
// the five identity marks of the profile window. UI thread only.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace vn {

// The reaction names in their one order (pills, menus, the page's chooser).
const QStringList& reaction_names();

// The glyph of a reaction name; empty for any other name.
QString emoji_glyph(const QString& name);

// One reaction as the node announced it ("[VN-REACT]").
struct ReactionRecord {
    QString txid;
    QString root;  // the message reacted to
    QString emoji;
    QString handle;
    QString pubkey;  // may be empty
    QString location;
    std::int64_t ts = 0;
};

inline constexpr std::size_t kReactionStoreLimit = 20000;
inline constexpr std::size_t kReactionStoreTrim = 4000;

// The reactions in arrival order, at most 20000 (the oldest 4000 go when an
// append passes the limit).
const std::vector<ReactionRecord>& reaction_store();

// The pills of a message: one button per reaction name with its count of
// distinct reactors; "mine" when the user is among them. Empty without any.
QString render_reaction_pills(const QString& id);

// Posts a message's pills to the chat and thread pages (not while the chat is
// re-rendered in one batch).
void post_reacts(const QString& id);

// Sends "react <id> <name>" for a 64-hex message id and a known name, unless
// the user already reacted so or the same request is still unanswered.
void send_reaction(const QString& id, const QString& name);

// The handlers of "[VN-REACT]" / "[VN-REACT-ERR]" and "[VN-NID]" /
// "[VN-NID-ERR]"; true when the line is theirs.
bool handle_react_line(const QString& line);
bool handle_nid_line(const QString& line);

// The identity marks of the profile window: age, address, government photo,
// bank, PayPal; 1 yes, 0 no, -1 not determined.
struct IdentityMarks {
    std::array<int, 5> marks{-1, -1, -1, -1, -1};
    bool identity_error = false;   // the last answer for the asked handle was an error
    QString profile_identity_key;  // the handle key the profile window asked about
};
IdentityMarks& identity_marks();

namespace testing {
// Empties the reaction store, the unanswered requests and the marks.
void reset_reactions_for_tests();
}  // namespace testing

}  // namespace vn
