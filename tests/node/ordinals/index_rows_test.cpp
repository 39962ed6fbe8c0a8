// Token members of index txos, owned entries from the index's BSV-20 answers,
// the token-parcel memory and the token columns of holdings rows.
#include "node/ordinals/index_rows.h"

#include <gtest/gtest.h>

#include "inscription_scripts.h"
#include "node/core/settings.h"
#include "node/ordinals/bsv20_tokens.h"
#include "node/ordinals/ord_content_cache.h"
#include "node/wallet/wallet_bytes.h"
#include "support/test_files.h"

namespace vn {
namespace {

using nlohmann::json;

// Checks how token data from the index becomes wallet rows. Single members are read from a txo,
// whole answers go through token_outputs into txo_rows_from_index, and the amounts noted on the
// way are looked up again to fill the token columns of a row. That memory of amounts outlives a
// single call, so the tests that touch it use the IndexRows fixture, which clears it. The txid
// starts with letters so that a lookup in capitals can be tried against it.
const std::string kTxid = "ab" + std::string(62, '0');
const std::string kOutpoint = kTxid + "_1";

using test::inscribed_script_b64;

TEST(TokenReaders, AmountSources) {
    struct Case {
        const char* name;
        json txo;
        std::string amount;
    };
    // The top level is asked before the bsv20 and bsv21 members, and a balance stands in for a
    // missing amt. An amt that is present but not numeric ends the search: "ten" gives an empty
    // text although bsv20 holds 10. Amounts stay texts, which is why 30 digits, far beyond a
    // 64-bit integer, come through whole.
    const Case cases[] = {
        {"top-level amt text", {{"amt", "007"}}, "7"},
        {"top-level amt number", {{"amt", 12}}, "12"},
        {"balance when no amt", {{"balance", 40}}, "40"},
        {"bsv20 member", {{"data", {{"bsv20", {{"amt", "55"}}}}}}, "55"},
        {"bsv21 after an empty bsv20",
         {{"data", {{"bsv20", json::object()}, {"bsv21", {{"amt", "9"}}}}}},
         "9"},
        {"non-numeric top-level decides",
         {{"amt", "ten"}, {"data", {{"bsv20", {{"amt", "10"}}}}}},
         ""},
        {"30 digits",
         {{"amt", "123456789012345678901234567890"}},
         "123456789012345678901234567890"},
        {"negative balance", {{"balance", -3}}, ""},
        {"not an object", json::array({1}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(txo_token_amount(c.txo), c.amount);
    }
}

TEST(TokenReaders, IdAndDecimals) {
    const std::string long_id = std::string(64, 'e') + "_0";
    EXPECT_EQ(txo_token_id(json{{"id", long_id}, {"data", {{"bsv20", {{"id", "other"}}}}}}),
              long_id);
    // A top-level id that is not a full outpoint gives way to a nested one, but is still used when
    // nothing else names the token, as the last id check shows.
    EXPECT_EQ(txo_token_id(json{{"id", "short"}, {"data", {{"bsv20", {{"id", "inner"}}}}}}),
              "inner");
    EXPECT_EQ(txo_token_id(json{{"data", {{"bsv21", {{"id", "v21"}}}}}}), "v21");
    EXPECT_EQ(txo_token_id(json{{"id", "short"}}), "short");
    EXPECT_EQ(txo_token_dec(json{{"dec", 8}, {"data", {{"bsv20", {{"dec", "2"}}}}}}), "8");
    EXPECT_EQ(txo_token_dec(json{{"data", {{"bsv20", {{"dec", "2"}}}}}}), "2");
    // Numbers are only turned into text here, so a negative one comes back as it stands.
    EXPECT_EQ(txo_token_dec(json{{"data", {{"bsv21", {{"dec", -1}}}}}}), "-1");
}

TEST(TokenReaders, FieldsFromSourceThenInscriptionBody) {
    const json body = {{"p", "bsv-20"}, {"name", " Name "}, {"dec", 3}, {"icon", "ic"}};
    // The bsv20 member has no name, dec or icon, so these come from the inscription's JSON body,
    // with the name trimmed; its id and amount are its own.
    const json data = {{"bsv20", {{"id", "tok_0"}, {"amt", "0100"}}}, {"insc", {{"json", body}}}};
    const json txo = {{"data", data}};
    std::string id, amount, name, dec, icon;
    ASSERT_TRUE(txo_token_fields(txo, id, amount, name, dec, icon));
    EXPECT_EQ(id, "tok_0");
    EXPECT_EQ(amount, "100");
    EXPECT_EQ(name, "Name");
    EXPECT_EQ(dec, "3");
    EXPECT_EQ(icon, "ic");
    const json other_protocol = {{"data", {{"insc", {{"json", {{"p", "bsv-21"}, {"amt", "1"}}}}}}}};
    EXPECT_FALSE(txo_token_fields(other_protocol, id, amount, name, dec, icon));
    // amount held "100" from the read before, so the empty text shows that a refused txo clears
    // the output variables.
    EXPECT_EQ(amount, "");
    // A token id or an amount alone is enough to make the txo a token; a
    // source with neither is not one.
    const json id_only = {{"data", {{"bsv21", {{"id", "tok_1"}}}}}};
    EXPECT_TRUE(txo_token_fields(id_only, id, amount, name, dec, icon));
    EXPECT_EQ(id, "tok_1");
    EXPECT_EQ(amount, "");
    const json amount_only = {{"data", {{"bsv20", {{"amt", 7}}}}}};
    EXPECT_TRUE(txo_token_fields(amount_only, id, amount, name, dec, icon));
    EXPECT_EQ(id, "");
    EXPECT_EQ(amount, "7");
    const json neither = {{"data", {{"bsv20", {{"sym", "TOK"}, {"dec", 2}}}}}};
    EXPECT_FALSE(txo_token_fields(neither, id, amount, name, dec, icon));
}

TEST(TokenReaders, OwnTokenAndTickers) {
    EXPECT_EQ(own_token_name(settings().own_token_origin), "Tovarian Coin");
    // Cut to 65 characters the origin no longer gives a name: the whole text has to match, not a
    // prefix.
    EXPECT_EQ(own_token_name(settings().own_token_origin.substr(0, 65)), "");
    EXPECT_TRUE(is_ticker_like("VEL1"));
    EXPECT_FALSE(is_ticker_like("VELKO12"));
    EXPECT_FALSE(is_ticker_like("V L"));
    EXPECT_FALSE(is_ticker_like(""));
    // Only ASCII letters are folded. The last two bytes are one UTF-8 capital letter and must pass
    // unchanged.
    EXPECT_EQ(ascii_lower("AbC\xc3\x89"), "abc\xc3\x89");
}

// The address the lists below are asked for.
const std::string kOwner = "1BoatSLRHtKNngkdXEeobR76b53LETtpyT";

// The answer through its reader, as the listing reads it.
std::vector<IndexTokenOutput> token_outputs(const json& answer) {
    std::vector<IndexTokenOutput> out;
    std::size_t skipped = 0;
    // Entries that cannot be read do not fail the call. The skipped count is dropped here, so the
    // tests judge by the rows that come out.
    EXPECT_TRUE(read_index_token_outputs(answer, kOwner, out, skipped));
    return out;
}

// Wraps the entry in an array so that it takes the same reader as a full answer; an entry the
// reader skips therefore notes nothing.
void note_entry(const json& entry) {
    for (const IndexTokenOutput& output : token_outputs(json::array({entry})))
        note_index_token_amount(output);
}

class IndexRows : public ::testing::Test {
  protected:
    // Must stay above data_: members are built in order of declaration, and data_ takes its value
    // from this folder's path.
    test::TempDir dir_;
    test::ScopedEnv data_{"LOCALAPPDATA", dir_.path().c_str()};
    // Cleared on both sides, so amounts from earlier tests in the same process cannot leak in and
    // these do not leak out.
    void SetUp() override { token_parcels_clear(); }
    void TearDown() override { token_parcels_clear(); }
};

TEST_F(IndexRows, EntriesFromAnAnswer) {
    const json answer = json::array({
        {{"txid", kTxid},
         {"vout", 1},
         {"outpoint", kOutpoint},
         {"owner", kOwner},
         {"spend", ""},
         {"amt", "500"},
         {"dec", 2},
         {"id", std::string(64, 'f') + "_0"}},
        {{"txid", kTxid}, {"vout", 2}, {"spend", "cd" + std::string(62, '0')}, {"amt", "9"}},
        {{"txid", kTxid}, {"vout", 3}, {"amt", "3"}},
        {{"txid", kTxid.substr(1)}, {"vout", 4}, {"amt", "4"}},
        {{"txid", kTxid}, {"vout", 5}, {"owner", nullptr}, {"amt", "5"}},
        "not an object",
    });
    // Only outputs 1 and 3 become rows. A missing spend counts as unspent and a missing owner is
    // accepted, but a spender, a 63-digit txid, a null owner or a bare text drops the entry.
    std::vector<LocalOrd> rows;
    txo_rows_from_index("1Queried", token_outputs(answer), rows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].origin, kOutpoint);
    EXPECT_EQ(rows[0].address, kOwner);
    EXPECT_EQ(rows[0].type, "application/bsv-20");
    EXPECT_EQ(rows[0].amt, "500");
    EXPECT_EQ(rows[0].dec, "2");
    EXPECT_EQ(rows[0].token_id, std::string(64, 'f') + "_0");
    EXPECT_EQ(rows[1].origin, kTxid + "_3");
    EXPECT_EQ(rows[1].vout, 3u);
    // With no owner in the entry, the address given to txo_rows_from_index stands in, not the one
    // the reader was asked with.
    EXPECT_EQ(rows[1].address, "1Queried");
    // The spent element recorded no amount.
    EXPECT_EQ(known_token_amount("", kTxid, 2), "");
    EXPECT_EQ(known_token_amount("", kTxid, 1), "500");
}

TEST_F(IndexRows, ScriptGivesNameIconTokenIdAndCachedBody) {
    const std::string body =
        R"({"p":"bsv-20","op":"deploy+mint","amt":"1000","sym":"V","name":"Velko","icon":"ic_0"})";
    const json answer = json::array({
        {{"txid", kTxid},
         {"vout", 1},
         {"outpoint", kOutpoint},
         {"spend", ""},
         {"script", inscribed_script_b64("application/bsv-20", body)}},
        {{"txid", kTxid},
         {"vout", 2},
         {"spend", ""},
         {"id", "given"},
         {"script", inscribed_script_b64("image/png", "\x89PNGxxxx", "Picture")}},
    });
    std::vector<LocalOrd> rows;
    txo_rows_from_index("1Queried", token_outputs(answer), rows);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "Velko");
    EXPECT_EQ(rows[0].icon, "ic_0");
    // The entry names no id and its body is a deploy, so the output itself is the token's id.
    EXPECT_EQ(rows[0].token_id, kOutpoint);
    // The row is typed as a token because of the list it came from, although its script holds a
    // PNG; the cache below keeps the script's own type.
    EXPECT_EQ(rows[1].type, "application/bsv-20");
    EXPECT_EQ(rows[1].token_id, "given");
    EXPECT_EQ(rows[1].name, "Picture");
    std::string type;
    Bytes content;
    // Building the rows also stores each script's content under its outpoint, byte for byte.
    ASSERT_TRUE(ord_cache_get(kOutpoint, type, content));
    EXPECT_EQ(type, "application/bsv-20");
    EXPECT_EQ(std::string(content.begin(), content.end()), body);
    ASSERT_TRUE(ord_cache_get(kTxid + "_2", type, content));
    EXPECT_EQ(type, "image/png");
}

TEST_F(IndexRows, ParcelMemoryLaterEntryWinsAndOriginFallback) {
    note_entry(json{{"outpoint", kOutpoint}, {"txid", kTxid}, {"vout", 1}, {"amt", "10"}});
    // Has neither txid nor vout, yet replaces the 10 noted above: the outpoint alone identifies
    // the parcel.
    note_entry(json{{"outpoint", kOutpoint}, {"amt", "20"}, {"dec", "1"}});
    EXPECT_EQ(known_token_amount(kOutpoint, "", 0), "20");
    EXPECT_EQ(known_token_amount("", kTxid, 1), "20");
    // The txid cannot form an outpoint, so the lookup falls back to the origin.
    EXPECT_EQ(known_token_dec(kOutpoint, "not hex", 9), "1");
    std::string upper = kOutpoint;
    upper[0] = 'A';
    upper[1] = 'B';
    EXPECT_EQ(known_token_amount(upper, "", 0), "20");
    // Not a full outpoint, so nothing is remembered under it.
    note_entry(json{{"outpoint", "short_1"}, {"amt", "5"}});
    EXPECT_EQ(known_token_amount("short_1", "", 0), "");
}

// A type local to this test, so fill_row_token_fields must be a template that reaches the members
// by name; the names here have to match the ones it uses.
struct Row {
    std::string origin, txid;
    std::uint32_t vout = 0;
    std::string amt, dec, token_id;
};

TEST_F(IndexRows, RowTokenFields) {
    Bsv20Body transfer{"transfer", "", "000042", "", "4", "", ""};
    Bsv20Body deploy{"deploy+mint", "", "1000", "", "", "", ""};
    // The "x" values stand for stale content that the first call has to overwrite.
    Row row{kOutpoint, kTxid, 1, "x", "x", ""};
    fill_row_token_fields(row, transfer, nullptr);
    EXPECT_EQ(row.amt, "42");
    EXPECT_EQ(row.dec, "4");
    // A transfer's own amount was taken above, but the 1000 of a deploy is not; without an owned
    // entry the amount is emptied.
    fill_row_token_fields(row, deploy, nullptr);
    EXPECT_EQ(row.amt, "");
    LocalOrd owned;
    owned.amt = "77";
    owned.dec = "1";
    owned.token_id = "tok";
    fill_row_token_fields(row, deploy, &owned);
    EXPECT_EQ(row.amt, "77");
    EXPECT_EQ(row.dec, "1");
    EXPECT_EQ(row.token_id, "tok");
    // An amount noted from the index outranks the owned entry, so 9 replaces 77.
    note_entry(json{{"outpoint", kOutpoint}, {"amt", "9"}});
    fill_row_token_fields(row, deploy, &owned);
    EXPECT_EQ(row.amt, "9");
}

TEST(DecodeBase64Script, Table) {
    EXPECT_EQ(to_hex(decode_base64_script("dqkU")), "76a914");
    EXPECT_EQ(to_hex(decode_base64_script("AGM=")), "0063");
    EXPECT_TRUE(decode_base64_script("").empty());
    // One character outside the alphabet, even a line break, empties the whole result instead of
    // leaving a partly decoded script.
    EXPECT_TRUE(decode_base64_script("dq\nkU").empty());
    EXPECT_TRUE(decode_base64_script("d*kU").empty());
}

}  // namespace
}  // namespace vn
