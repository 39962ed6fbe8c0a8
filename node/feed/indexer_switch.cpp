// The feed's start from the saved indexer choice and the "indexer" command.
#include "node/feed/indexer_switch.h"

#include <string>
#include <string_view>

#include "node/chain/live_feed_state.h"
#include "node/core/command_list.h"
#include "node/core/program_state.h"
#include "node/core/tagged_output.h"
#include "node/feed/chain_feed.h"
#include "node/feed/live_stream.h"

namespace vn {

void load_indexer_choice(std::atomic<bool>* stop) {
    // Stored before start_chain_feed, which starts nothing while the stop flag is null; the mode
    // is also set first, since it decides whether the live stream runs.
    live_feed().stop_flag = stop;
    set_indexer_mode(read_indexer_choice());
    start_chain_feed(true);
}

bool indexer_command() {
    const std::string& line = command_line();
    const std::string_view kCommand = command_words(Command::indexer);
    if (line == kCommand) {
        console_print("Indexer is " + std::string(indexer_display_name(indexer_mode())) + ".\n");
        return true;
    }
    if (!command_matches(line, Command::indexer))
        return false;
    switch_indexer(parse_indexer_name(std::string_view(line).substr(kCommand.size() + 1)));
    return true;
}

void switch_indexer(IndexerMode mode) {
    if (mode == indexer_mode()) {
        emit_indexer_tag();
        console_print("Indexer is already " + std::string(indexer_display_name(mode)) + ".\n");
        return;
    }
    set_indexer_mode(mode);
    save_indexer_choice(mode);
    // Running watchers keep the number they started with and end at their next check. It must rise
    // before start_chain_feed hands it to the new threads, or those would end as well.
    ++live_feed().generation;
    shutdown_live_websockets();
    // With false, baseline_ready is cleared, so each new watcher counts the first listing it can
    // read as already seen.
    start_chain_feed(false);
    emit_indexer_tag();
    console_print("[VN] Indexer: " + std::string(indexer_display_name(mode)) + "\n");
}

}  // namespace vn
