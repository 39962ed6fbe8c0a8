// Which indexer feeds the chat (the operator's Virodu Dozad, JungleBus or
// WhatsOnChain) and the choice file shared with VelkoNode.
#pragma once

#include <string>
#include <string_view>

namespace vn {

enum class IndexerMode : int { WhatsOnChain = 0, JungleBus = 1, ViroduDozad = 2 };

// The indexer in force (Virodu Dozad until the choice is loaded).
IndexerMode indexer_mode();

// Puts the mode in force; only the feed's start and switch call it.
void set_indexer_mode(IndexerMode mode);

// "WhatsOnChain", "JungleBus", "Virodu Dozad".
std::string_view indexer_display_name(IndexerMode mode);
// The word of the choice file and of "[VN-INDEXER]": "woc", "junglebus", "oi".
std::string_view indexer_word(IndexerMode mode);

// Lower-cased, trailing CR, LF and blanks removed, then an exact match of
// junglebus/jb/1, oi/oracle/oracleindex/2 or woc/whatsonchain/0; else Virodu Dozad.
IndexerMode parse_indexer_name(std::string_view word);

// The path of the choice file: userinfo/vn_indexer.txt.
std::string indexer_choice_path();

// The mode in the choice file; Virodu Dozad without a readable file.
IndexerMode read_indexer_choice();

// Saves the word with CR LF. The userinfo folder is not created here: without
// it the choice holds for this run only.
void save_indexer_choice(IndexerMode mode);

// "[VN-INDEXER]" with the current word, on a pipe only.
void emit_indexer_tag();

namespace testing {
void set_indexer_mode_for_tests(IndexerMode mode);
}  // namespace testing

}  // namespace vn
