// The readings of the broadcast services' refusal texts: missing inputs
// (exact case), conflicts (any case, also inside longer words), and the
// "already known" answers that must never count as a conflict.
#include "node/wallet/reject_texts.h"

#include <gtest/gtest.h>

#include <string>

namespace vn {
namespace {

struct TextCase {
    std::string text;
    bool missing;
    bool conflict;
    bool known;
};

TEST(RejectTexts, EachTextIsReadOneWay) {
    const TextCase cases[] = {
        {"error: broadcast failed: Missing inputs", true, false, false},
        {"REJECTED: missing inputs", true, false, false},
        {"16: missingorspent", true, false, false},
        {"MISSING INPUTS", false, false, false},  // the phrase is exact-case
        {"HTTP 400 – 258: txn-mempool-conflict", false, true, false},
        {"xmempool-conflicty", false, true, false},  // inside a longer word
        {"arc: DOUBLE SPEND detected", false, true, false},
        {"DOUBLE_SPEND_ATTEMPTED", false, true, false},
        {"Seen_In_Orphan_Mempool", false, true, false},
        {"HTTP 400 – 257: txn-already-known", false, false, true},
        {"TXN-ALREADY-IN-MEMPOOL", false, false, true},
        {"txn-already", false, false, false},
        {"error: broadcast failed: HTTP 500", false, false, false},
        {"", false, false, false},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(is_missing_inputs_error(c.text), c.missing) << c.text;
        EXPECT_EQ(is_conflict_error(c.text), c.conflict) << c.text;
        EXPECT_EQ(is_already_known_error(c.text), c.known) << c.text;
    }
}

}  // namespace
}  // namespace vn
