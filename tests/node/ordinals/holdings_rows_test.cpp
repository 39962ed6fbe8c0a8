// Row keys and tests of the holdings list, inbox entries as read from a
// file's text, and the identity transaction list and certificate labels.
#include "node/ordinals/holdings_rows.h"

#include <gtest/gtest.h>

#include "node/ordinals/cert_rows.h"
#include "node/ordinals/ord_inbox.h"
#include "node/ordinals/ord_json.h"

namespace vn {
namespace {

using nlohmann::json;

// Pins down how holdings rows are keyed and matched, how inbox entries are read from a file's
// text, and how transaction ids, certificate labels and whole numbers are taken from JSON. The row
// tests build bare rows with row_of, while the later ones pass JSON or its text straight to the
// function under test. kTx is a valid 64-digit hex id that starts with a capital, so a key that
// missed the lower-casing would not equal the expected one.
const std::string kTx = "Ab" + std::string(62, 'c');

VnTrelOrdRow row_of(const std::string& origin, const std::string& txid, std::uint32_t vout) {
    VnTrelOrdRow row;
    row.origin = origin;
    row.txid = txid;
    row.vout = vout;
    return row;
}

TEST(HoldingsRows, DefaultsAndKeys) {
    const VnTrelOrdRow fresh;
    EXPECT_EQ(fresh.sats, 1);
    EXPECT_EQ(fresh.vout, 0u);
    EXPECT_FALSE(fresh.named || fresh.created_unnamed || fresh.certificate);

    struct Case {
        VnTrelOrdRow row;
        std::string key;
    };
    const std::string lower = "ab" + std::string(62, 'c');
    // A 64-digit hex txid wins over the origin: O_1 gives way to the lower-cased kTx with _3. With
    // 63 or 65 digits, or no txid at all, the key falls back to the lower-cased origin.
    for (const Case& c : {Case{row_of("O_1", kTx, 3), lower + "_3"},
                          Case{row_of("ORIGIN_1", kTx.substr(1), 3), "origin_1"},
                          Case{row_of("ORIGIN_1", kTx + "c", 3), "origin_1"},
                          Case{row_of(kTx + "_0", "", 0), lower + "_0"}}) {
        EXPECT_EQ(holdings_row_key(c.row), c.key) << c.row.origin;
    }
    EXPECT_EQ(holdings_row_key(row_of(kTx + "_1", "", 0)),
              holdings_row_key(row_of(lower + "_1", "", 0)));
}

TEST(HoldingsRows, TokenRowsAndKeySets) {
    VnTrelOrdRow row = row_of(kTx + "_2", kTx, 2);
    row.type = "image/png";
    EXPECT_FALSE(is_token_row(row));
    row.type = "application/bsv-20";
    EXPECT_TRUE(is_token_row(row));
    // Type and amount each suffice: a plain text type still makes a token row once an amount is
    // set.
    row.type = "text/plain";
    row.amt = "5";
    EXPECT_TRUE(is_token_row(row));

    const std::string lower = "ab" + std::string(62, 'c');
    EXPECT_TRUE(row_in_key_set(row, {lower + "_2"}));
    EXPECT_FALSE(row_in_key_set(row, {kTx + "_2"}));  // the set holds lower-cased keys
    // Origin and present outpoint differ here, so the match on _7 can only come through txid and
    // vout.
    VnTrelOrdRow moved = row_of(std::string(64, 'd') + "_0", kTx, 7);
    EXPECT_TRUE(row_in_key_set(moved, {lower + "_7"}));
    // Still 64 characters long, so it is the digits and not the length that rule the txid out;
    // after this only the origin can match.
    moved.txid = "not hex" + std::string(57, 'x');
    EXPECT_FALSE(row_in_key_set(moved, {lower + "_7"}));
    EXPECT_TRUE(row_in_key_set(moved, {std::string(64, 'd') + "_0"}));
}

TEST(InboxEntries, ReadMembersAndSkips) {
    const std::string origin = std::string(64, 'e') + "_3";
    const json file = json::array({
        {{"origin", origin}, {"amt", " 0012"}, {"id", "tok"}},
        {{"origin", origin}, {"address", "1Other"}, {"name", "N"}},
        {{"origin", ""}},
        {{"origin", origin}, {"amt", 12}},  // not a text: skipped
        "text",
        {{"type", "image/png"}},
    });
    // Two of the six elements survive. An empty or missing origin, a numeric amount or a bare text
    // drops that element alone, and the second argument fills in the address where an entry names
    // none.
    const std::vector<OrdInboxEntry> entries = ord_inbox_entries(file.dump(), "1Mine");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].ord.address, "1Mine");
    EXPECT_EQ(entries[0].ord.amt, "12");
    // The text is kept as written beside the normalised amount, which lost its space and leading
    // zeros.
    EXPECT_EQ(entries[0].amt_text, " 0012");
    EXPECT_EQ(entries[0].ord.token_id, "tok");
    // The entry gives no txid or vout of its own; both are split out of the origin.
    EXPECT_EQ(entries[0].ord.txid, std::string(64, 'e'));
    EXPECT_EQ(entries[0].ord.vout, 3u);
    EXPECT_EQ(entries[1].ord.address, "1Other");
    EXPECT_FALSE(entries[1].ord.hidden || entries[1].ord.created);
    // A lone object, even with a good origin, is not a list, and cut JSON gives an empty result as
    // well.
    EXPECT_TRUE(ord_inbox_entries(json{{"origin", origin}}.dump(), "1Mine").empty());
    EXPECT_TRUE(ord_inbox_entries("[", "1Mine").empty());
}

TEST(IdentTxids, BothAnswerShapesLowerCasedOnceUpToTwelve) {
    std::vector<std::string> txids;
    std::unordered_set<std::string> seen;
    const std::string upper(64, 'A');
    // txids and seen carry over between the calls, so the capital A id taken here keeps its
    // lower-case twin in the next call from being added twice.
    collect_ident_txids(
        json{{"result",
              {{{"tx_hash", upper}}, {{"txid", std::string(64, 'b')}}, {{"tx_hash", "short"}}, 5}}},
        txids, seen);
    collect_ident_txids(json{{"txids", {std::string(64, 'a'), std::string(64, 'c')}}}, txids, seen);
    collect_ident_txids(json::array({std::string(64, 'd')}), txids, seen);  // bare array: not read
    EXPECT_EQ(txids, (std::vector<std::string>{std::string(64, 'a'), std::string(64, 'b'),
                                               std::string(64, 'c')}));
    json many = json::array();
    for (int i = 0; i < 20; ++i)
        many.push_back(std::string(62, 'e') + (i < 10 ? "0" : "") + std::to_string(i));
    // Three ids are already held, so nine of the twenty fit, 00 to 08, and the twelfth ends in 08.
    collect_ident_txids(json{{"txids", many}}, txids, seen);
    ASSERT_EQ(txids.size(), kIdentTxids);
    EXPECT_EQ(txids.back(), std::string(62, 'e') + "08");
}

TEST(CertRowLabels, KindSubjectAndHandle) {
    const std::string mine(66, 'a');
    struct Case {
        json record;
        std::string label;
    };
    // The part of the handle before the @ goes in brackets. An empty part or a missing handle
    // leaves the bare kind, and an unknown kind gives no label.
    for (const Case& c : {
             Case{{{"kind", "id_age"}, {"subject", std::string(66, 'A')}}, "ID-age"},
             Case{{{"kind", "id_age"}, {"subject", "02ff"}, {"subject_handle", "bob@x.test"}},
                  "ID-age (bob)"},
             Case{{{"kind", "id_age"}, {"subject", "02ff"}, {"subject_handle", "@x.test"}},
                  "ID-age"},
             Case{{{"kind", "id_age"}, {"subject", "02ff"}}, "ID-age"},
             Case{{{"kind", "unknown"}, {"subject", "02ff"}}, ""},
         }) {
        EXPECT_EQ(cert_row_label(c.record, mine), c.label) << c.record.dump();
    }
}

TEST(IndexNumbers, WholeNumbersOfAnyJsonNumber) {
    struct Case {
        json number;
        std::int64_t whole;
    };
    // Fractions are cut toward zero, so -2.9 gives -2. A float out of range gives 0, while an
    // unsigned number above the signed range is held at INT64_MAX.
    for (const Case& c : {Case{7, 7}, Case{-3, -3}, Case{2.9, 2}, Case{-2.9, -2}, Case{1e30, 0},
                          Case{18446744073709551615u, INT64_MAX}}) {
        EXPECT_EQ(json_number_as_int64(c.number), c.whole) << c.number.dump();
    }
}

}  // namespace
}  // namespace vn
