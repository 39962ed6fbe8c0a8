// The "nid" command: the id's cleaning and check, and the one answer line of
// a lookup for each outcome of the scan.
#include "node/messaging/identity_lookup.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vn {
namespace {

// Checks the cleaning of an id, where leading @ and $ go but a trailing @ stays, and its length
// limits of 1 and 64 bytes. The answer line is then tested with scans passed in as functions, so
// each outcome can be set by hand: flags, an error text or an exception.
TEST(NidId, CleaningAndTheAllowedBytes) {
    EXPECT_EQ(nid_clean_id("@alice"), "alice");
    EXPECT_EQ(nid_clean_id("  $$alice "), "alice");
    EXPECT_EQ(nid_clean_id("alice@"), "alice@");
    EXPECT_EQ(nid_clean_id(" \t "), "");
    EXPECT_TRUE(nid_id_valid("a.b-c_d@e"));
    EXPECT_TRUE(nid_id_valid(std::string(64, 'x')));
    for (const std::string& bad : {std::string(), std::string(65, 'x'), std::string("a b"),
                                   std::string("a/b"), std::string("caf\xC3\xA9")})
        EXPECT_FALSE(nid_id_valid(bad)) << bad;
}

// The flags fill `kinds` from row 0 on, in the order in which the answer line shows them: true in
// the fifth place gives the final "1" for bob.
IdScanResult scanned(std::initializer_list<bool> flags, std::string error = {}) {
    IdScanResult result;
    id_scan_result_init(result);
    std::size_t row = 0;
    for (bool flag : flags)
        result.kinds[row++].valid = flag;
    result.error = std::move(error);
    return result;
}

TEST(NidAnswer, OneLinePerOutcomeOfTheScan) {
    const std::string sep = "\x1f";
    int scans = 0;
    auto count_scan = [&](const std::string&) {
        ++scans;
        return scanned({false, false, false, false, true});
    };
    EXPECT_EQ(nid_answer_line("bob", count_scan),
              "[VN-NID]" + sep + "bob" + sep + "0" + sep + "0" + sep + "0" + sep + "0" + sep + "1");
    EXPECT_EQ(nid_answer_line("1BoatSLRHtKNngkdXEeobR76b53LETtpyT", count_scan),
              "[VN-NID]" + sep + "1BoatSLRHtKNngkdXEeobR76b53LETtpyT" + sep + "0" + sep + "0" +
                  sep + "0" + sep + "0" + sep + "0");
    EXPECT_EQ(scans, 1) << "an address form is answered without a scan";
    EXPECT_EQ(
        nid_answer_line(
            "bob",
            [](const std::string&) {
                // An error outranks the flags: even with all five true the line carries no result,
                // so an incomplete scan is not taken for an answer.
                return scanned({true, true, true, true, true}, "could not read the architect role");
            }),
        "[VN-NID-ERR]" + sep + "bob");
    // An exception from the scan ends in the same error line and does not leave nid_answer_line.
    EXPECT_EQ(nid_answer_line(
                  "bob",
                  [](const std::string&) -> IdScanResult { throw std::runtime_error("bad data"); }),
              "[VN-NID-ERR]" + sep + "bob");
}

}  // namespace
}  // namespace vn
