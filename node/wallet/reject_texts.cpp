// Substring tests over service answers. A retry with other coins after an
// "already known" answer would pay a second time, so those phrases are kept
// apart from the conflict phrases.
#include "node/wallet/reject_texts.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vn {
namespace {

bool contains_any_ignoring_case(std::string_view text, const std::string_view* words,
                                std::size_t count) {
    return std::any_of(words, words + count,
                       [text](std::string_view w) { return contains_ignoring_case(text, w); });
}

}  // namespace

bool contains_ignoring_case(std::string_view text, std::string_view word) {
    auto same = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    };
    return std::search(text.begin(), text.end(), word.begin(), word.end(), same) != text.end();
}

bool is_missing_inputs_error(std::string_view text) {
    return text.find("Missing inputs") != std::string_view::npos ||
           text.find("missing inputs") != std::string_view::npos ||
           text.find("missingorspent") != std::string_view::npos;
}

bool is_conflict_error(std::string_view text) {
    static constexpr std::array<std::string_view, 4> kWords{"mempool-conflict", "double_spend",
                                                            "double spend", "seen_in_orphan"};
    return contains_any_ignoring_case(text, kWords.data(), kWords.size());
}

bool is_already_known_error(std::string_view text) {
    static constexpr std::array<std::string_view, 2> kWords{"txn-already-known",
                                                            "txn-already-in-mempool"};
    return contains_any_ignoring_case(text, kWords.data(), kWords.size());
}

}  // namespace vn
