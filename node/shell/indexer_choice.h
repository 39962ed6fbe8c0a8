// Which indexer feeds the chat (the operator's Virodu Dozad, JungleBus or
// WhatsOnChain), the "indexer" command and the choice file shared with VelkoNode.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

namespace vn {

enum class IndexerMode : int { WhatsOnChain = 0, JungleBus = 1, ViroduDozad = 2 };

// The indexer in force (Virodu Dozad until the choice is loaded).
IndexerMode indexer_mode();

// "WhatsOnChain", "JungleBus", "Virodu Dozad".
std::string_view indexer_display_name(IndexerMode mode);
// The word of the choice file and of "[VN-INDEXER]": "woc", "junglebus", "oi".
std::string_view indexer_word(IndexerMode mode);

// Lower-cased, trailing CR, LF and blanks removed, then an exact match of
// junglebus/jb/1, oi/oracle/oracleindex/2 or woc/whatsonchain/0; else Virodu Dozad.
IndexerMode parse_indexer_name(std::string_view word);

// The path of the choice file: userinfo/vn_indexer.txt.
std::string indexer_choice_path();

// Stores main's stop flag for the feed, reads the choice file and starts the feed.
void load_indexer_choice(std::atomic<bool>* stop);

// "indexer" alone or with an indexer name; true when handled.
bool indexer_command();

// Switches to the mode, saves it, ends the running feed and starts a new one;
// when the mode is already in force only reports it.
void switch_indexer(IndexerMode mode);

// "[VN-INDEXER]" with the current word, on a pipe only.
void emit_indexer_tag();

namespace testing {
void set_indexer_mode_for_tests(IndexerMode mode);
}  // namespace testing

}  // namespace vn
