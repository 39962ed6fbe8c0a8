// The message input's behaviour without its widget: the send gate, the
// "say" send with its pending echo, the operators' query commands, and the
// mention suggestions (what is being completed, which handles are offered,
// and the text after a choice).
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace vn {

inline constexpr int kMaxMessageBytes = 250;
inline constexpr int kMaxMentionSuggestions = 8;

// Who may send the query commands from the input box: an operator handle
// (normalised, lower case) in the operator channel.
struct OperatorSettings {
    QStringList handles;
    QString channel = QStringLiteral("Velko");
};

OperatorSettings& operator_settings();

// Takes the operator handles and channel from the built-in settings (or the
// settings file that overrides them); the main window calls it at creation.
void load_operator_settings();

// True when a channel message may be sent now; otherwise tells the user why
// (no channel, parked after a ban, Auto Pay off) in a box owned by the given
// window (null: the main window) and returns false.
bool can_send_message(QObject* owner = nullptr);

// Enter or the send button in the main input.
void submit_main_input();

// True when the text is one of the operators' queries; the command to send
// is then the whole trimmed text.
bool is_admin_query(const QString& text, QString* command);

// Sends the text as a query when it is one and the user may send it.
bool try_send_admin_query(const QString& text);

// The mention being typed at the caret: the position of its "@" and what
// follows it up to the caret. False when the word at the caret is no mention.
bool find_mention_prefix(const QString& text, int caret, int* at, QString* prefix);

// Adds a handle to a candidate list: normalised; empty handles, the user's
// own and handles already listed (ignoring case) are skipped.
void add_mention_candidate(QStringList& list, const QString& handle);

// The handles to offer for a prefix: those present, then those who spoke in
// the channel, newest first; only those beginning with the prefix (ignoring
// case); at most kMaxMentionSuggestions.
QStringList collect_mention_candidates(const QString& channel, const QString& prefix);

}  // namespace vn
