// Chat display: the console line, the "[VN-MSG]" line and the presence note.
#include "node/messaging/chat_display.h"

#include <ctime>

#include "node/channels/presence_seen.h"
#include "node/core/console_colours.h"
#include "node/core/tagged_output.h"
#include "node/core/text_helpers.h"

namespace vn {
namespace {

// "[dd/mm/yyyy HH:MM:SS] " in local time; empty when the time cannot be shown.
std::string console_time(std::int64_t ts) {
    const std::time_t t = static_cast<std::time_t>(ts);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr)
        return {};
    char buf[64];
    const std::size_t n = std::strftime(buf, sizeof buf, "[%d/%m/%Y %H:%M:%S] ", &local);
    return std::string(buf, n);
}

std::string_view verb_words(std::string_view verb) {
    if (verb == "whisper")
        return " dm: ";
    if (verb == "reply")
        return " replies: ";
    return " says: ";
}

}  // namespace

std::string_view chat_verb(std::string_view type) {
    if (type == "whisper")
        return "whisper";
    if (type == "thread_reply")
        return "reply";
    return "say";
}

std::string chat_shown_name(const ParloChat& chat) {
    if (!chat.name.empty())
        return chat.name;
    if (!chat.handle.empty())
        return chat.handle;
    return "Someone";
}

std::string chat_shown_text(const ParloChat& chat) {
    if (chat.notice == kUnverifiedSnapshotNotice)
        return std::string(kUnverifiedTextMark) + chat.text;
    return chat.text;
}

std::string chat_console_line(const ParloChat& chat) {
    const std::string_view verb = chat_verb(chat.type);
    std::string line;
    if (chat.ts > 0)
        line += console_time(chat.ts);
    line += kNameColour;
    // Record texts come from strangers: no control character of theirs
    // reaches the terminal, so no record can move the cursor, erase what is
    // shown, put a line of its own making on the console or retitle it.
    line += clean_console_text(chat_shown_name(chat));
    line += verb_words(verb);
    line += kReset;
    line += clean_console_text(chat_shown_text(chat));
    if (verb == "say" && !chat.location.empty()) {
        line += " !-!> ";
        line += clean_console_text(chat.location);
    }
    line += '\n';
    return line;
}

std::string chat_msg_tag_line(const ParloChat& chat) {
    const std::string ts = std::to_string(chat.ts);
    const std::string name = chat_shown_name(chat);
    return tag_line("[VN-MSG]", {chat.id, ts, name, chat.root, chat_verb(chat.type), chat.handle,
                                 chat.to_handle, chat.location, chat_shown_text(chat)});
}

void print_chat_message(const ParloChat& chat, bool show_prompt) {
    if (chat.type != "whisper" && chat.ts > 0)
        note_presence_seen(chat.location, chat.handle, chat.ts);
    if (!stdout_is_console()) {
        emit_tag_line(chat_msg_tag_line(chat));
        return;
    }
    std::string text = chat_console_line(chat);
    if (show_prompt) {
        text += kPromptColour;
        text += '>';
        text += kReset;
    }
    write_out_locked(text);
}

}  // namespace vn
