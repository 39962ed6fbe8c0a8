// Reactions and identity marks.
#include "gui/webview/reactions.h"

#include <QSet>

#include "gui/dialogs/tool_windows.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/node_commands.h"
#include "gui/views/html_view.h"
#include "gui/webview/page_protocol.h"

namespace vn {
namespace {

// Keeps the reactions seen so far, draws them as pills and tracks the identity marks of the
// profile window. send_reaction notes a click as pending and sends a command to the node; the
// node's answer reaches handle_react_line, which clears the pending mark, stores the record and
// has post_reacts redraw the pills. The record list and the txid set describe the same records and
// must change together. No lock guards this state, so calls must not overlap between threads.
std::vector<ReactionRecord>& reaction_records() {
    static std::vector<ReactionRecord> store;
    return store;
}

// Reactions sent but not yet answered. While a key is in here, send_reaction ignores further
// clicks on the same reaction.
QSet<QString>& pending_reactions() {
    static QSet<QString> pending;
    return pending;
}

// send_reaction accepts only hex ids, so the "|" cannot occur within the id of a key it adds.
QString pending_key(const QString& id, const QString& name) {
    return id + QLatin1Char('|') + name;
}

bool is_message_txid(const QString& id) {
    if (id.size() != 64)
        return false;
    for (QChar c : id) {
        const bool hex = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                         (c >= QLatin1Char('a') && c <= QLatin1Char('f')) ||
                         (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
        if (!hex)
            return false;
    }
    return true;
}

bool user_reacted(const QString& id, const QString& name) {
    for (const ReactionRecord& r : reaction_store()) {
        if (r.root == id && r.emoji == name && is_self_handle(r.handle))
            return true;
    }
    return false;
}

// The txids of the stored records, kept with the store: a repeated line is
// found without walking up to 20000 records.
QSet<QString>& stored_txids() {
    static QSet<QString> txids;
    return txids;
}

void store_reaction(ReactionRecord record) {
    std::vector<ReactionRecord>& store = reaction_records();
    // The txid is copied into the set before the record is moved from.
    stored_txids().insert(record.txid);
    store.push_back(std::move(record));
    if (store.size() <= kReactionStoreLimit)
        return;
    // The txids must leave the set before the erase, while the records can still be read. A
    // trimmed txid counts as unknown again, so a repeat of its line would be stored anew.
    for (auto it = store.begin(); it != store.begin() + kReactionStoreTrim; ++it)
        stored_txids().remove(it->txid);
    store.erase(store.begin(), store.begin() + kReactionStoreTrim);
}

}  // namespace

const QStringList& reaction_names() {
    // The position of a name is also its index in the glyph table of emoji_glyph, and pills appear
    // in this order. Add or move an entry in both places.
    static const QStringList names{QStringLiteral("up"),    QStringLiteral("heart"),
                                   QStringLiteral("laugh"), QStringLiteral("wow"),
                                   QStringLiteral("sad"),   QStringLiteral("fire"),
                                   QStringLiteral("eyes"),  QStringLiteral("party")};
    return names;
}

QString emoji_glyph(const QString& name) {
    static const char32_t glyphs[] = {0x1F44D, 0x2764,  0x1F602, 0x1F62E,
                                      0x1F622, 0x1F525, 0x1F440, 0x1F389};
    const qsizetype at = reaction_names().indexOf(name);
    if (at < 0)
        return {};
    // "laugh" is at index 2 and so takes glyphs[2]. An unknown name gives an empty string, which
    // other methods here use as their test for a valid reaction.
    QString glyph = QString::fromUcs4(&glyphs[at], 1);
    // This character has a plain text form as well; the variation selector U+FE0F asks for the
    // emoji form.
    if (glyphs[at] == 0x2764)
        glyph += QChar(0xFE0F);
    return glyph;
}

const std::vector<ReactionRecord>& reaction_store() {
    return reaction_records();
}

QString render_reaction_pills(const QString& id) {
    QString html;
    for (const QString& name : reaction_names()) {
        QSet<QString> reactors;
        bool mine = false;
        for (const ReactionRecord& r : reaction_store()) {
            if (r.root != id || r.emoji != name)
                continue;
            // Reactors are told apart by public key, or by handle key when the record has none.
            // Three records of which two share a key count as 2.
            const QString key = r.pubkey.isEmpty() ? handle_key(r.handle) : r.pubkey;
            if (key.isEmpty() || reactors.contains(key))
                continue;
            reactors.insert(key);
            if (is_self_handle(r.handle))
                mine = true;
        }
        // Names without reactors get no pill, so the result is empty for a message without
        // reactions.
        if (reactors.isEmpty())
            continue;
        html += QStringLiteral("<button type='button' class='pill") +
                (mine ? QStringLiteral(" mine") : QString()) + QStringLiteral("' data-emoji='") +
                name + QLatin1Char('\'') + (mine ? QStringLiteral(" data-mine='1'") : QString()) +
                QLatin1Char('>') + emoji_glyph(name) + QLatin1Char(' ') +
                QString::number(reactors.size()) + QStringLiteral("</button>");
    }
    return html;
}

void post_reacts(const QString& id) {
    if (id.isEmpty() || chat_batching())
        return;
    QList<VnHtmlView*> ready;
    for (VnHtmlView* view : {&chat_view(), &thread_view()}) {
        if (view->ready && view->post_json)
            ready.append(view);
    }
    // Rendering walks the whole store once per reaction name, so it is skipped when no view can
    // take the result.
    if (ready.isEmpty())
        return;
    const QString op = QStringLiteral("{\"op\":\"reacts\",\"id\":") + json_quote(id) +
                       QStringLiteral(",\"html\":") + json_quote(render_reaction_pills(id)) +
                       QLatin1Char('}');
    for (VnHtmlView* view : ready)
        view->post_json(op);
}

void send_reaction(const QString& id, const QString& name) {
    // Both parts go into a command separated by blanks; a 64-digit hex id and a known name contain
    // none.
    if (!is_message_txid(id) || emoji_glyph(name).isEmpty())
        return;
    if (user_reacted(id, name))
        return;
    const QString key = pending_key(id, name);
    if (pending_reactions().contains(key))
        return;
    // Marked before sending, so that an answer arriving during the send already finds the key to
    // remove.
    pending_reactions().insert(key);
    send_node_command(QStringLiteral("react ") + id + QLatin1Char(' ') + name);
}

// The result tells whether the line belongs here, not whether it was used: malformed, repeated and
// unknown reactions also return true.
bool handle_react_line(const QString& line) {
    static const QString error_tag = QStringLiteral("[VN-REACT-ERR]");
    static const QString tag = QStringLiteral("[VN-REACT]");
    if (line.startsWith(error_tag)) {
        const QStringList f = tag_fields(line, error_tag);
        // An error line carries the message id and then the reaction name. Removing the key lets
        // the user try again.
        if (f.size() >= 2)
            pending_reactions().remove(pending_key(f.at(0), f.at(1)));
        return true;
    }
    if (!line.startsWith(tag))
        return false;
    const QStringList f = tag_fields(line, tag);
    if (f.size() < 7 || stored_txids().contains(f.at(0)))
        return true;
    ReactionRecord r;
    r.txid = f.at(0);
    r.root = f.at(1);
    r.emoji = f.at(2);
    r.handle = f.at(3);
    r.pubkey = f.at(4);
    r.ts = leading_int64(f.at(5));
    r.location = f.at(6);
    if (emoji_glyph(r.emoji).isEmpty() || r.root.isEmpty())
        return true;
    // Copied first because the record is moved into the store and the redraw still needs the id.
    // The redraw has to follow the store, or the new reaction would be missing from the pills.
    const QString root = r.root;
    pending_reactions().remove(pending_key(root, r.emoji));
    store_reaction(std::move(r));
    post_reacts(root);
    return true;
}

bool handle_nid_line(const QString& line) {
    static const QString error_tag = QStringLiteral("[VN-NID-ERR]");
    static const QString tag = QStringLiteral("[VN-NID]");
    const bool error = line.startsWith(error_tag);
    if (!error && !line.startsWith(tag))
        return false;
    const QStringList f = tag_fields(line, error ? error_tag : tag);
    // An error line needs only its first field, the handle; a result needs the handle and five
    // marks.
    if (f.isEmpty() || (!error && f.size() < 6))
        return true;
    IdentityMarks& marks = identity_marks();
    // Lines about an identity other than the one set for the profile window are consumed without
    // effect.
    if (handle_key(f.at(0)) != marks.profile_identity_key)
        return true;
    marks.identity_error = error;
    // Each mark becomes 1 for the field "1" and 0 for other text, so the fields 1, 0, 1, 1, 0 are
    // stored as they are. An error sets all five to -1, which keeps "failed" apart from "no".
    for (int i = 0; i < 5; ++i)
        marks.marks[i] = error ? -1 : (f.at(i + 1) == QLatin1String("1") ? 1 : 0);
    repaint_profile_window();
    return true;
}

IdentityMarks& identity_marks() {
    static IdentityMarks marks;
    return marks;
}

namespace testing {

void reset_reactions_for_tests() {
    // Records and txids are cleared together; a txid left behind would make handle_react_line drop
    // its line as a repeat.
    reaction_records().clear();
    stored_txids().clear();
    pending_reactions().clear();
    identity_marks() = IdentityMarks{};
}

}  // namespace testing
}  // namespace vn
