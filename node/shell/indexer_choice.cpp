// Indexer choice: the process-wide mode, its file and the "indexer" command.
#include "node/shell/indexer_choice.h"

#include <fstream>

#include "node/shell/chain_feed.h"
#include "node/shell/data_dir.h"
#include "node/shell/file_replace.h"
#include "node/shell/live_feed_state.h"
#include "node/shell/live_stream.h"
#include "node/shell/program_state.h"
#include "node/shell/tagged_output.h"

namespace vn {
namespace {

// Read without a lock by every feed thread; written by the main thread only.
std::atomic<int> g_mode{static_cast<int>(IndexerMode::ViroduDozad)};

constexpr std::string_view kCommand = "indexer";

// Saves the word with CR LF. The userinfo folder is not created here: without
// it the choice holds for this run only.
void save_indexer_choice(IndexerMode mode) {
    std::string ignored;
    replace_file_contents(indexer_choice_path(), std::string(indexer_word(mode)) + "\r\n", ignored);
}

}  // namespace

// Each call reads the atomic afresh, so two calls on a feed thread can differ if a switch falls
// between them.
IndexerMode indexer_mode() {
    return static_cast<IndexerMode>(g_mode.load());
}

std::string_view indexer_display_name(IndexerMode mode) {
    switch (mode) {
        case IndexerMode::WhatsOnChain:
            return "WhatsOnChain";
        case IndexerMode::JungleBus:
            return "JungleBus";
        case IndexerMode::ViroduDozad:
            break;
    }
    // Placed after the switch, so a value outside the enum also gets a name.
    return "Virodu Dozad";
}

// These words are saved and read back by parse_indexer_name. "woc" and "junglebus" match there by
// name; "oi" matches nothing and comes back through the default return, so changing that default
// would change what a saved "oi" means.
std::string_view indexer_word(IndexerMode mode) {
    switch (mode) {
        case IndexerMode::WhatsOnChain:
            return "woc";
        case IndexerMode::JungleBus:
            return "junglebus";
        case IndexerMode::ViroduDozad:
            break;
    }
    return "oi";
}

// Cannot fail: an empty or unknown word gives ViroduDozad.
IndexerMode parse_indexer_name(std::string_view word) {
    std::string w(word);
    for (char& c : w) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    // The saved line ends in CR LF and std::getline removes only the LF, so "woc" arrives with a
    // CR that has to go before the compare.
    while (!w.empty() && (w.back() == '\n' || w.back() == '\r' || w.back() == ' '))
        w.pop_back();
    if (w == "junglebus" || w == "jb" || w == "1")
        return IndexerMode::JungleBus;
    if (w == "woc" || w == "whatsonchain" || w == "0")
        return IndexerMode::WhatsOnChain;
    return IndexerMode::ViroduDozad;
}

std::string indexer_choice_path() {
    return userinfo_path("vn_indexer.txt");
}

void load_indexer_choice(std::atomic<bool>* stop) {
    // Stored before the feed is started. Only the pointer is kept, so the flag must outlive its
    // use by the feed.
    live_feed().stop_flag = stop;
    IndexerMode mode = IndexerMode::ViroduDozad;
    std::ifstream in(indexer_choice_path(), std::ios::binary);
    std::string first_line;
    // Only the first line counts. A missing or empty file leaves the default set above.
    if (in && std::getline(in, first_line))
        mode = parse_indexer_name(first_line);
    // Set before the feed start, so that the feed begins with the loaded choice.
    g_mode = static_cast<int>(mode);
    start_chain_feed(true);
}

bool indexer_command() {
    const std::string& line = command_line();
    if (line == kCommand) {
        console_print("Indexer is " + std::string(indexer_display_name(indexer_mode())) + ".\n");
        return true;
    }
    // The blank is part of the prefix, so "indexers" is not taken and goes on down the chain.
    if (!line.starts_with("indexer "))
        return false;
    // Skips the command and one blank. An unknown word is not refused; it selects the default
    // indexer.
    switch_indexer(parse_indexer_name(std::string_view(line).substr(kCommand.size() + 1)));
    return true;
}

void switch_indexer(IndexerMode mode) {
    // Choosing the current mode writes no file, keeps the generation and leaves the connections
    // open.
    if (mode == indexer_mode()) {
        emit_indexer_tag();
        console_print("Indexer is already " + std::string(indexer_display_name(mode)) + ".\n");
        return;
    }
    // The new mode is stored first, so whatever reacts to the new generation or the closed sockets
    // already reads it. The tag below also takes its word from the stored mode.
    g_mode = static_cast<int>(mode);
    save_indexer_choice(mode);
    ++live_feed().generation;
    shutdown_live_websockets();
    // false marks a switch and clears the baseline-ready flag; the call at load passes true and
    // leaves the flag alone.
    start_chain_feed(false);
    emit_indexer_tag();
    console_print("[VN] Indexer: " + std::string(indexer_display_name(mode)) + "\n");
}

void emit_indexer_tag() {
    if (stdout_is_console())
        return;
    emit_tag_line(tag_line("[VN-INDEXER]", {indexer_word(indexer_mode())}));
}

namespace testing {
// Changes the mode alone: nothing is saved, no socket is closed and no tag is written.
void set_indexer_mode_for_tests(IndexerMode mode) {
    g_mode = static_cast<int>(mode);
}
}  // namespace testing

}  // namespace vn
