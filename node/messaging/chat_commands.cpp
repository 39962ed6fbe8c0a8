// Chat command dispatcher. Command words are compared byte for byte, blank
// included; each malformed line gets its usage text and counts as handled.
#include "node/messaging/chat_commands.h"

#include <string_view>

#include "node/channels/channel_post.h"
#include "node/channels/channel_state.h"
#include "node/core/command_list.h"
#include "node/core/program_state.h"
#include "node/core/tagged_output.h"
#include "node/core/text_helpers.h"
#include "node/messaging/identity_lookup.h"
#include "node/messaging/pending_chat.h"
#include "node/messaging/react_commands.h"
#include "node/messaging/recall_commands.h"
#include "node/messaging/snapshots.h"

namespace vn {
namespace {

// Recognises the chat commands in the current command line, cuts each one's arguments out of the
// raw text and calls the function that carries it out. handle_chat_command tries the commands in a
// fixed order and the first match wins. The static helpers skip the command word by its byte
// length, split what remains into a key and a text or count, and answer a malformed line
// themselves. A thread reply is not passed on as arguments alone: its root goes into the shared
// pending chat, which is then staged and sent.
constexpr std::string_view kWhitespace = " \t\n\v\f\r";

std::string trim_left(std::string_view text) {
    // Empty or all-whitespace text finds nothing and gives an empty string; substr with npos would
    // throw.
    std::size_t start = text.find_first_not_of(kWhitespace);
    return start == std::string_view::npos ? std::string() : std::string(text.substr(start));
}

std::string line_after(const std::string& line, std::size_t bytes) {
    // The length test keeps substr from throwing when the line ends before the cut.
    return line.size() > bytes ? line.substr(bytes) : std::string();
}

// Splits at the first blank: the part before it, and the part after it trimmed.
void split_first_blank(const std::string& rest, std::string& head, std::string& tail) {
    // Only a space separates, so a tab stays inside the head. For "bob  500" the head is "bob" and
    // the tail, trimmed of the second space, is "500".
    std::size_t blank = rest.find(' ');
    if (blank == std::string::npos) {
        head = rest;
        tail.clear();
        return;
    }
    head = rest.substr(0, blank);
    tail = trim_in_place(rest.substr(blank + 1));
}

void react_line(const std::string& line) {
    // Six bytes are "react" and one blank.
    std::string rest = trim_left(line_after(line, 6));
    std::size_t blank = rest.find(' ');
    // A blank in last place means the second part is missing: in "abc " it sits at 3, and 3 + 1
    // reaches the size of 4.
    if (blank == std::string::npos || blank + 1 >= rest.size()) {
        react_error("", "", "fail");
        return;
    }
    cmd_react(rest.substr(0, blank), trim_in_place(rest.substr(blank + 1)));
}

// dm_recall and thread_recall: a key (handle or message id) and a count word.
template <typename Run>
void keyed_recall(const std::string& line, std::size_t word_bytes, std::string_view usage,
                  Run run) {
    std::string key, word;
    split_first_blank(trim_in_place(line_after(line, word_bytes)), key, word);
    int count = 0;
    // A missing count is valid and means 100, so "dm_recall bob" runs with 100, while 300 is
    // refused here.
    if (key.empty() || !parse_count_word(word, false, count)) {
        write_out_locked(usage);
        return;
    }
    run(key, count);
}

void channel_recall(const std::string& line) {
    // "recall" and its blank take seven bytes, so a line under eight has no count and gets the
    // default; "recall 500" yields "500".
    std::string word = line.size() < 8 ? std::string("100") : trim_in_place(line.substr(7));
    int count = 0;
    if (!parse_count_word(word, true, count)) {
        write_out_locked("Usage: recall 100 | 500 | 2000 | all\n");
        return;
    }
    cmd_recall(count);
}

void thread_reply(const std::string& line) {
    constexpr std::string_view kUsage = "Usage: thread <message-id> <text>\n";
    std::string rest = trim_left(line_after(line, 7));
    std::size_t blank = rest.find(' ');
    if (blank == std::string::npos || blank + 1 >= rest.size()) {
        write_out_locked(kUsage);
        return;
    }
    std::string root = rest.substr(0, blank);
    // Only the left side is trimmed, so whitespace at the end of the reply stays in the text and
    // counts toward the limit.
    std::string text = trim_left(std::string_view(rest).substr(blank + 1));
    // Two blanks after the id pass the test above and leave nothing once trimmed, so they are
    // caught here.
    if (text.empty()) {
        write_out_locked(kUsage);
        return;
    }
    // The limit counts bytes, so a UTF-8 letter outside ASCII uses up more than one.
    if (text.size() > kMaxChatTextBytes) {
        write_out_locked("Message too long\n");
        return;
    }
    // Checked before the pending chat is touched, so a refused post leaves no thread root behind
    // in it.
    if (channel_post_blocked())
        return;
    // send_pending_chat takes no arguments, so the root and the thread value must be in the shared
    // pending chat before it runs.
    pending_chat().thread_root = root;
    pending_chat().thread = 2;
    stage_say_text(text);
    send_pending_chat();
}

}  // namespace

// Works on its own copy despite the name; the caller has to use the returned string.
std::string trim_in_place(std::string text) {
    std::size_t end = text.find_last_not_of(kWhitespace);
    if (end == std::string::npos)
        return std::string();
    text.erase(end + 1);
    // The early return has ruled out all-whitespace text, so a first non-blank character exists.
    text.erase(0, text.find_first_not_of(kWhitespace));
    return text;
}

bool no_channel_selected() {
    return is_unnamed_channel(current_channel());
}

std::string command_rest(const std::string& word) {
    std::string rest = trim_in_place(line_after(command_line(), word.size()));
    // The size test leaves a lone quote alone, since it would count as both the opening and the
    // closing one. Blanks inside the quotes survive because trimming came first.
    if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"')
        rest = rest.substr(1, rest.size() - 2);
    return rest;
}

// On false, count keeps its old value. Case matters: "aLL" is not accepted.
bool parse_count_word(const std::string& word, bool allow_300, int& count) {
    std::string w = trim_in_place(word);
    if (w.empty() || w == "100") {
        count = 100;
    } else if (w == "300" && allow_300) {
        count = 300;
    } else if (w == "500") {
        count = 500;
    } else if (w == "2000") {
        count = 2000;
    } else if (w == "all" || w == "All" || w == "ALL") {
        count = -1;
    } else {
        return false;
    }
    return true;
}

int handle_chat_command() {
    const std::string& line = command_line();
    if (command_matches(line, Command::nid)) {
        // The rest goes on untrimmed, unlike the text command_rest prepares for the snapshot
        // commands.
        cmd_nid(line.substr(command_words(Command::nid).size()));
    } else if (command_matches(line, Command::react)) {
        react_line(line);
    } else if (command_matches(line, Command::dm_recall)) {
        // One byte past the command words is skipped too; a line that ends there becomes an empty
        // key and gets the usage text.
        keyed_recall(line, command_words(Command::dm_recall).size() + 1,
                     "Usage: dm_recall <handle> [100 | 500 | 2000 | all]\n",
                     [](const std::string& handle, int n) { cmd_dm_recall(handle, n); });
    } else if (command_matches(line, Command::thread_recall)) {
        keyed_recall(line, command_words(Command::thread_recall).size() + 1,
                     "Usage: thread_recall <message-id> [100 | 500 | 2000 | all]\n",
                     [](const std::string& id, int n) { cmd_thread_recall(id, n); });
    } else if (command_matches(line, Command::recall)) {
        channel_recall(line);
    } else if (command_matches(line, Command::export_channel)) {
        cmd_export_channel(command_rest(std::string(command_words(Command::export_channel))));
    } else if (command_matches(line, Command::import_channel)) {
        cmd_import_channel(command_rest(std::string(command_words(Command::import_channel))));
    } else if (command_matches(line, Command::thread)) {
        thread_reply(line);
    } else {
        return 1;
    }
    return 2;
}

}  // namespace vn
