// Say and whisper. The "say" text is taken exactly as typed (VelkoNode sends
// the chat box as "say " + text), so the operator lookups are tried on it
// first. A whisper needs no channel test: it goes to a friend, not a channel.
#include "node/shell/say_command.h"

#include <string_view>

#include "node/channels/channel_commands.h"
#include "node/channels/channel_post.h"
#include "node/channels/channel_state.h"
#include "node/core/command_list.h"
#include "node/core/program_state.h"
#include "node/core/tagged_output.h"
#include "node/messaging/chat_commands.h"
#include "node/messaging/contact_table.h"
#include "node/messaging/contacts.h"
#include "node/messaging/pending_chat.h"

namespace vn {
namespace {

// Handles the chat words of the current command line and reports whether it took the line. Text
// for a channel is checked, staged in the shared pending chat and then sent. A direct message
// fills the same pending chat itself, and only after its recipient proves to be a friend. What
// neither word claims goes to the chat command dispatcher.
constexpr std::string_view kWhisperUsage = "Usage: direct message <handle> <message>\n";

std::string trim_left(std::string_view text) {
    std::size_t start = text.find_first_not_of(" \t\n\v\f\r");
    return start == std::string_view::npos ? std::string() : std::string(text.substr(start));
}

// A lookup that claims the text ends the command before the length and block checks, so nothing is
// staged. Staging must come before the send, which takes no arguments.
void say(const std::string& text) {
    if (channel_lookup_command(text))
        return;
    if (text.size() > kMaxChatTextBytes) {
        write_out_locked("Message too long\n");
        return;
    }
    if (channel_post_blocked())
        return;
    stage_say_text(text);
    send_pending_chat();
}

// The first space ends the handle, and further blanks before the message are dropped: "ann   hi"
// gives "ann" and "hi". With "ann " the space is the last character, so only the usage text is
// printed.
void whisper(const std::string& rest) {
    std::size_t blank = rest.find(' ');
    if (rest.empty() || blank == std::string::npos || blank + 1 >= rest.size()) {
        write_out_locked(kWhisperUsage);
        return;
    }
    std::string handle = strip_handle(rest.substr(0, blank));
    std::string message = trim_left(std::string_view(rest).substr(blank + 1));
    if (handle.empty() || message.empty()) {
        write_out_locked(kWhisperUsage);
    } else if (message.size() > kMaxChatTextBytes) {
        write_out_locked("Message too long\n");
    } else if (contact_is_friend(handle)) {
        PendingChat& p = pending_chat();
        p.recipient = handle;
        p.text = message;
        p.channel = current_channel();
        // The value 2 is what build_chat_record tests to make a direct message instead of a
        // channel post.
        p.whisper = 2;
        send_pending_chat();
    } else {
        write_out_locked("You can only send a direct message to friends. Add @" + handle +
                         " in Contacts first.\n");
    }
}

}  // namespace

int say_command() {
    const std::string& line = command_line();
    if (command_matches(line, Command::say)) {
        say(line.substr(command_words(Command::say).size()));
        // A refused message also counts as handled; the reason has already been printed.
        return 2;
    }
    if (command_matches(line, Command::whisper)) {
        whisper(trim_left(std::string_view(line).substr(command_words(Command::whisper).size())));
        return 2;
    }
    return handle_chat_command() == 2 ? 2 : 1;
}

}  // namespace vn
