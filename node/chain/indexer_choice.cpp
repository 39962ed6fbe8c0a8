// Indexer choice: the process-wide mode and its file.
#include "node/chain/indexer_choice.h"

#include <atomic>
#include <fstream>

#include "node/core/data_dir.h"
#include "node/core/file_replace.h"
#include "node/core/tagged_output.h"

namespace vn {
namespace {

// Read without a lock by every feed thread; written by the main thread only.
std::atomic<int> g_mode{static_cast<int>(IndexerMode::ViroduDozad)};

}  // namespace

// The atomic holds a plain int, so the cast gives back the mode last stored. Code that needs one
// mode across several steps should keep the result, since a switch may come between two calls.
IndexerMode indexer_mode() {
    return static_cast<IndexerMode>(g_mode.load());
}

void set_indexer_mode(IndexerMode mode) {
    g_mode = static_cast<int>(mode);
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
    // Reached by the Virodu Dozad case and by a value outside the enum, so there is a name for any
    // input.
    return "Virodu Dozad";
}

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

// "JB \r" is folded and trimmed to "jb" and gives JungleBus. Only the end is trimmed: " woc" with
// a leading blank matches nothing.
IndexerMode parse_indexer_name(std::string_view word) {
    std::string w(word);
    for (char& c : w) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    while (!w.empty() && (w.back() == '\n' || w.back() == '\r' || w.back() == ' '))
        w.pop_back();
    if (w == "junglebus" || w == "jb" || w == "1")
        return IndexerMode::JungleBus;
    if (w == "woc" || w == "whatsonchain" || w == "0")
        return IndexerMode::WhatsOnChain;
    // The saved word "oi" has no test of its own: it lands here, as do an empty word and an
    // unknown one.
    return IndexerMode::ViroduDozad;
}

std::string indexer_choice_path() {
    return userinfo_path("vn_indexer.txt");
}

IndexerMode read_indexer_choice() {
    IndexerMode mode = IndexerMode::ViroduDozad;
    std::ifstream in(indexer_choice_path(), std::ios::binary);
    std::string first_line;
    // An empty file makes getline fail and keeps the default. The CR of a CR LF line stays in
    // first_line, and parse_indexer_name removes it.
    if (in && std::getline(in, first_line))
        mode = parse_indexer_name(first_line);
    return mode;
}

void save_indexer_choice(IndexerMode mode) {
    std::string ignored;
    // A failed write is not reported to the caller.
    replace_file_contents(indexer_choice_path(), std::string(indexer_word(mode)) + "\r\n", ignored);
}

void emit_indexer_tag() {
    if (stdout_is_console())
        return;
    emit_tag_line(tag_line("[VN-INDEXER]", {indexer_word(indexer_mode())}));
}

namespace testing {
void set_indexer_mode_for_tests(IndexerMode mode) {
    g_mode = static_cast<int>(mode);
}
}  // namespace testing

}  // namespace vn
