// The chat-line record, its parser, its text form and the store.
#include "gui/shell/chat_lines.h"

#include <QDateTime>

#include "gui/dialogs/tool_windows.h"
#include "gui/shell/gui_text.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/pending_send.h"
#include "gui/shell/ui_flows.h"
#include "gui/shell/ui_settings.h"
#include "gui/shell/ui_texts.h"

namespace vn {
namespace {

// Parses the node's message lines into records, words them for the log and keeps them in one
// process-wide list. Records enter that list through store_chat_line; lookups scan it from the
// front, and hidden ids live in a separate set, so hiding a message does not remove its record.
// Nothing here takes a lock, so callers must keep to one thread. Pointers handed out point into
// the list itself and must not be kept across a later store or removal.
QList<ChatLine>& store() {
    static QList<ChatLine> lines;
    return lines;
}

}  // namespace

bool parse_msg_record(const QString& line, ChatLine& record) {
    static const QString tag = QStringLiteral("[VN-MSG]");
    if (line.size() < tag.size() || !line.startsWith(tag))
        return false;
    QStringList fields = line.mid(tag.size()).split(kTagSeparator);
    // A separator right after the tag yields an empty first field, which is dropped so that the id
    // is at index 0. Only one is dropped, so an empty id after it survives.
    if (!fields.isEmpty() && fields.first().isEmpty())
        fields.removeFirst();
    const qsizetype n = fields.size();
    if (n < 6)
        return false;
    record.id = fields.at(0);
    record.time = leading_int64(fields.at(1));
    record.name = fields.at(2);
    record.root = fields.at(3);
    record.kind = fields.at(4);
    // The field count picks the layout: the handle appears from seven fields on, the recipient
    // from eight and the location from nine. Members that a shorter layout lacks are not reset, so
    // pass a fresh record.
    if (n == 6) {
        record.text = fields.at(5);
    } else if (n == 7) {
        record.handle = fields.at(5);
        record.text = fields.at(6);
    } else if (n == 8) {
        record.handle = fields.at(5);
        record.to_handle = fields.at(6);
        record.text = fields.at(7);
    } else {
        record.handle = fields.at(5);
        record.to_handle = fields.at(6);
        record.location = fields.at(7);
        // Separators inside the text come back as they were.
        record.text = fields.mid(8).join(kTagSeparator);
    }
    return true;
}

int kind_code(const QString& kind) {
    if (kind == QLatin1String("say"))
        return 1;
    if (kind == QLatin1String("reply"))
        return 2;
    if (kind == QLatin1String("whisper"))
        return 3;
    return 0;
}

QString format_line_prefix(const ChatLine& record) {
    QString out;
    if (ui_settings().timestamps && record.time > 0) {
        const QDateTime local = QDateTime::fromSecsSinceEpoch(record.time);
        if (local.isValid()) {
            out += local.toString(QStringLiteral("[dd/MM/yyyy HH:mm:ss] "));
        }
    }
    const bool own = is_self_handle(record.handle);
    const QString handle = normalize_handle(record.handle);
    if (own) {
        out += QStringLiteral("You");
    } else {
        // The display name stands in only when the record has no usable handle.
        out += handle.isEmpty() ? record.name : QLatin1Char('@') + handle;
    }
    // A note ends here, so its own text member is not printed.
    if (record.kind == QLatin1String("note")) {
        return out + QLatin1Char(' ') + ui_text("started_a_thread");
    }
    if (record.kind == QLatin1String("whisper")) {
        out += QStringLiteral(" dm:");
    } else if (record.kind == QLatin1String("reply")) {
        out += own ? QStringLiteral(" reply:") : QStringLiteral(" replies:");
    } else {
        // Any kind other than note, whisper or reply, including an unknown one, is worded as
        // speech.
        out += own ? QStringLiteral(" say:") : QStringLiteral(" says:");
    }
    return out + QLatin1Char(' ') + record.text;
}

void store_chat_line(ChatLine record, std::int32_t log_start, std::int32_t log_end) {
    QList<ChatLine>& lines = store();
    record.log_start = log_start;
    record.log_end = log_end;
    bool replaced = false;
    // Records without an id are always appended, since an empty id cannot identify an earlier one.
    if (!record.id.isEmpty()) {
        for (ChatLine& stored : lines) {
            if (stored.id != record.id)
                continue;
            // While the chat is redrawn, a location already stored wins over the one in the
            // replayed record.
            if (pipeline_state().chat_rerendering && !stored.location.isEmpty()) {
                record.location = stored.location;
            }
            stored = std::move(record);
            replaced = true;
            break;
        }
    }
    if (!replaced) {
        lines.append(std::move(record));
        // The 4001st record triggers the trim, which removes 500 and leaves 3501. Trimming in
        // blocks avoids shifting the list on every new message.
        if (lines.size() > kChatStoreLimit) {
            // The oldest go first; the pending echo stays whatever its age.
            const QString& echo = pending_send().echo_id;
            int removed = 0;
            QList<ChatLine> kept;
            kept.reserve(lines.size() - kChatStoreTrim);
            for (ChatLine& line : lines) {
                // If the pending echo is among the oldest 500, it is passed over and the next
                // record goes instead, so the number removed is the same.
                if (removed < kChatStoreTrim && (echo.isEmpty() || line.id != echo)) {
                    ++removed;
                    continue;
                }
                kept.append(std::move(line));
            }
            lines.swap(kept);
        }
    }
    // Skipped during a redraw; otherwise the threads list is refilled only when
    // fill_thread_starters reports a change.
    if (!pipeline_state().chat_rerendering && fill_thread_starters())
        fill_threads_list();
}

const QList<ChatLine>& chat_lines() {
    return store();
}

const ChatLine* find_chat_line(const QString& id) {
    for (const ChatLine& line : store()) {
        if (line.id == id)
            return &line;
    }
    return nullptr;
}

ChatLine* find_chat_line_for_update(const QString& id) {
    // The returned record can be edited in place, but changing its id changes what later lookups
    // and replacements match.
    for (ChatLine& line : store()) {
        if (line.id == id)
            return &line;
    }
    return nullptr;
}

void remove_chat_lines(const QString& id) {
    store().removeIf([&id](const ChatLine& line) { return line.id == id; });
}

int sound_for_event(const QString& event, bool own) {
    // Each theme has four sounds in a row: mention, another's whisper, own
    // whisper, any other event.
    const int theme = ui_settings().sfx_theme;
    if (theme < 1 || theme > 3)
        return 0;
    int slot = 3;
    if (event == QLatin1String("mention")) {
        slot = 0;
    } else if (event == QLatin1String("whisper")) {
        slot = own ? 2 : 1;
    }
    // Theme 2 with an own whisper gives 201 + 4 + 2 = 207; the three themes together span 201 to
    // 212.
    return 201 + (theme - 1) * 4 + slot;
}

QSet<QString>& hidden_ids() {
    static QSet<QString> ids;
    return ids;
}

bool is_hidden(const QString& id) {
    // Records without an id can never be hidden, or hiding one would hide them all.
    return !id.isEmpty() && hidden_ids().contains(id);
}

namespace testing {
void reset_chat_lines_for_tests() {
    store().clear();
    hidden_ids().clear();
}
}  // namespace testing

}  // namespace vn
