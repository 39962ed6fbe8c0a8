// Chat messages as the GUI keeps them: the ChatLine record, the parser of the
// node's "[VN-MSG]" lines, the one-line text form of a record, the chat-line
// store (at most 4000 records) and the set of hidden message ids.
#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <cstdint>

namespace vn {

struct ChatLine {
    QString id;         // transaction id; "pending:<tick>" for an echo; may be empty
    QString name;       // the speaker's display name
    QString handle;     // the speaker's handle
    QString to_handle;  // the recipient of a direct message
    QString text;
    QString root;                 // thread root of a reply or note
    QString kind;                 // "say", "reply", "whisper" or "note"
    QString location;             // the channel
    std::int64_t time = 0;        // Unix seconds; 0 when not given
    std::int32_t log_start = -1;  // place in the chat log, -1 when not there
    std::int32_t log_end = -1;
};

inline constexpr int kChatStoreLimit = 4000;
inline constexpr int kChatStoreTrim = 500;

// Fills record from a "[VN-MSG]" line; false (record untouched) for another
// line or one with fewer than six fields.
bool parse_msg_record(const QString& line, ChatLine& record);

// The record's kind as a pending-send code: "say" 1, "reply" 2, "whisper" 3, else 0.
int kind_code(const QString& kind);

// The one-line text form: time stamp (when on), speaker, verb and text.
QString format_line_prefix(const ChatLine& record);

// Inserts a record, or replaces the stored one with the same non-empty id in
// place; trims the store to 3500 records when it grows past 4000.
void store_chat_line(ChatLine record, std::int32_t log_start, std::int32_t log_end);

// The stored records, oldest first, and the record with an id (or null).
const QList<ChatLine>& chat_lines();
const ChatLine* find_chat_line(const QString& id);

// The stored record with an id, to update in place (or null).
ChatLine* find_chat_line_for_update(const QString& id);

// Removes every stored record with an id.
void remove_chat_lines(const QString& id);

// The WAVE resource id of an event sound ("mention", "whisper", or another
// event) under the current sound theme; 0 for no sound. own matters only
// for a whisper.
int sound_for_event(const QString& event, bool own);

// The ids of messages the user has hidden.
QSet<QString>& hidden_ids();
bool is_hidden(const QString& id);

namespace testing {
// Empties the store and the hidden ids.
void reset_chat_lines_for_tests();
}  // namespace testing

}  // namespace vn
