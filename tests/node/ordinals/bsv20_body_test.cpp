// BSV-20 bodies, body names, decimal-text arithmetic and the owned-list and
// origin helpers.
#include "node/ordinals/bsv20_body.h"
#include "node/ordinals/decimal_text.h"
#include "node/ordinals/owned_ords.h"

#include <gtest/gtest.h>

#include <mutex>

#include "node/wallet/wallet_state.h"

namespace vn {
namespace {

TEST(Bsv20Body, BodyTable) {
    struct Case {
        const char* body;
        bool ok;
        Bsv20Body want;
    };
    // The expected fields run op, id, amt, sym, dec, icon, name. Amounts stay text: 5000 becomes
    // "5000", leading zeros are kept, and quoted digits may exceed 64 bits. A negative, fractional
    // or boolean amount refuses the body, whereas a negative dec is accepted as "-2".
    const Case cases[] = {
        {R"({"p":"bsv-20","op":"deploy+mint","sym":"VEL","amt":"21000000","dec":"8","icon":"i_0"})",
         true,
         {"deploy+mint", "", "21000000", "VEL", "8", "i_0", ""}},
        {R"({"p":"bsv-20","op":"deploy","sym":"VEL","dec":2})", false, {}},
        {R"({"p":"bsv-20","op":"mint","id":"abc_0","amt":"000120"})",
         true,
         {"mint", "abc_0", "000120", "", "", "", ""}},
        {R"({"p":"bsv-20","op":"transfer","id":"abc_0","amt":5000})",
         true,
         {"transfer", "abc_0", "5000", "", "", "", ""}},
        {R"({"p":"bsv-20","op":"transfer","amt":18446744073709551615})",
         true,
         {"transfer", "", "18446744073709551615", "", "", "", ""}},
        {R"({"p":"bsv-20","op":"transfer","amt":"123456789012345678901234567890"})",
         true,
         {"transfer", "", "123456789012345678901234567890", "", "", "", ""}},
        {R"({"p":"bsv-20","op":"transfer","amt":-5})", false, {}},
        {R"({"p":"bsv-20","op":"transfer","amt":1.5})", false, {}},
        {R"({"p":"bsv-20","op":"transfer","amt":true})", false, {}},
        {R"({"p":"bsv-20","op":"mint","amt":"1","dec":-2})",
         true,
         {"mint", "", "1", "", "-2", "", ""}},
        {R"({"p":"BSV-20","op":"transfer","amt":"1"})", false, {}},
        {R"({"p":"bsv-21","op":"transfer","amt":"1"})", false, {}},
        {R"({"p":7,"op":"transfer","amt":"1"})", false, {}},
        {R"({"p":"bsv-20","op":5,"amt":"1"})", false, {}},
        {R"({"p":"bsv-20","op":"mint","amt":"1","sym":null})", false, {}},
        {R"({"p":"bsv-20","op":"mint","amt":"1"} trailing)", false, {}},
        {"not json", false, {}},
        {"", false, {}},
        {R"(["bsv-20"])", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Each field starts as "x" so that a successful parse must also clear the fields missing
        // from the JSON; a leftover "x" would fail the comparison with "".
        Bsv20Body body{"x", "x", "x", "x", "x", "x", "x"};
        ASSERT_EQ(parse_bsv20_body(std::string_view(c.body), body), c.ok);
        // After a refusal the contents of body are not checked, so callers should not read them.
        if (!c.ok)
            continue;
        EXPECT_EQ(body.op, c.want.op);
        EXPECT_EQ(body.id, c.want.id);
        EXPECT_EQ(body.amt, c.want.amt);
        EXPECT_EQ(body.sym, c.want.sym);
        EXPECT_EQ(body.dec, c.want.dec);
        EXPECT_EQ(body.icon, c.want.icon);
        EXPECT_EQ(body.name, c.want.name);
    }
}

TEST(Bsv20Body, LongNameIsClipped) {
    Bsv20Body body;
    const std::string json =
        R"({"p":"bsv-20","op":"mint","amt":"1","name":"  )" + std::string(60, 'n') + R"("})";
    ASSERT_TRUE(parse_bsv20_body(std::string_view(json), body));
    // The two leading spaces are trimmed before the cut to 48 characters. Cutting first would
    // leave only 46 letters.
    EXPECT_EQ(body.name, std::string(48, 'n'));
}

TEST(OrdBodyName, Table) {
    struct Case {
        std::string body;
        std::string name;
    };
    // A text name member is returned trimmed, and short plain text stands as its own name: 19
    // letters pass, 49 give nothing. An object whose name is a number comes back as its raw text.
    // The body with a zero byte needs the explicit length 5, since the string would otherwise end
    // at "ab".
    const Case cases[] = {
        {R"({"name":"  Card\n"})", "Card"},
        {R"({"title":"x"})", ""},
        {R"({"name":5})", R"({"name":5})"},
        {std::string(19, 'p') + "\n", std::string(19, 'p')},
        {std::string(49, 'p'), ""},
        {std::string("ab\0cd", 5), ""},
        {"[1,2]", "[1,2]"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(ord_body_name(c.body), c.name);
    }
}

TEST(DecimalText, Normalise) {
    struct Case {
        std::string in, out;
    };
    // Outer blanks and leading zeros go, but one zero stays, so "000" becomes "0". An empty result
    // means the text is not a plain number: signs, letters and inner spaces are all refused.
    const Case cases[] = {
        {"000", "0"}, {"\t 0012 ", "12"}, {"", ""},    {"  ", ""}, {"12a", ""},
        {"-5", ""},   {"+5", ""},         {"1 2", ""}, {"0", "0"}, {"007000", "7000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decimal_normalise(c.in), c.out) << "'" << c.in << "'";
}

TEST(DecimalText, AddWithCarries) {
    struct Case {
        std::string a, b, sum;
    };
    // An operand that is empty or not a number counts as zero, so "x" plus "7" is "7" and two
    // empty texts give "0". The first two rows run the carry past the shorter operand on either
    // side, and the long rows go beyond what 64 bits can hold.
    const Case cases[] = {
        {"999", "1", "1000"},
        {"1", "999", "1000"},
        {"", "", "0"},
        {"x", "7", "7"},
        {"0009", "0001", "10"},
        {"123456789012345678901234567890", "987654321098765432109876543210",
         "1111111110111111111011111111100"},
        {"999999999999999999999999999999", "1", "1000000000000000000000000000000"},
        {"18446744073709551615", "18446744073709551615", "36893488147419103230"},
        {"500", "0", "500"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decimal_add(c.a, c.b), c.sum) << c.a << " + " << c.b;
}

// Empties the shared wallet's owned list around each test, because entries left behind would
// change what counts as a repeated origin and the final size.
class OwnedOrds : public ::testing::Test {
  protected:
    // The guard ends with this function, so the lock is free again when the test body takes it.
    void SetUp() override {
        std::lock_guard lock(wallet_lock());
        trel_wallet().owned_ords.clear();
    }
    // Runs after the test body has returned and its own guard has been released, so SetUp can take
    // the lock again.
    void TearDown() override { SetUp(); }
};

TEST_F(OwnedOrds, AddRefusesEmptyAndRepeatedOrigins) {
    // Held for the whole body, so that another holder of this lock cannot change the list between
    // an add and the lookup that checks it.
    std::lock_guard lock(wallet_lock());
    const std::string origin = std::string(64, 'a') + "_0";
    LocalOrd entry;
    EXPECT_FALSE(owned_ord_add(entry));
    entry.origin = origin;
    entry.name = "first";
    EXPECT_TRUE(owned_ord_add(entry));
    entry.name = "second";
    EXPECT_FALSE(owned_ord_add(entry));
    // Origins are compared exactly here: the same txid in capitals counts as a new entry, although
    // origins_match treats the two as equal.
    entry.origin = std::string(64, 'A') + "_0";
    EXPECT_TRUE(owned_ord_add(entry));
    ASSERT_NE(owned_ord_find(origin), nullptr);
    // The refused add did not overwrite the stored entry, which keeps the name "first".
    EXPECT_EQ(owned_ord_find(origin)->name, "first");
    EXPECT_EQ(owned_ord_find(std::string(64, 'b') + "_0"), nullptr);
    EXPECT_EQ(trel_wallet().owned_ords.size(), 2u);
}

TEST(OriginsMatch, CaseByteOrderAndIndex) {
    const std::string txid = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    // The same 32 bytes in the opposite order, as txids are written either way round.
    const std::string reversed = "ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";
    std::string upper = txid;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(origins_match(txid + "_1", upper + "_1"));
    EXPECT_TRUE(origins_match(txid + "_1", reversed + "_1"));
    // A missing index means output 0, so the bare txid matches "_0".
    EXPECT_TRUE(origins_match(txid, txid + "_0"));
    EXPECT_FALSE(origins_match(txid + "_1", txid + "_2"));
    EXPECT_TRUE(origins_match("same text", "same text"));
    // Ignoring case applies to outpoints alone; other text has to be identical.
    EXPECT_FALSE(origins_match("a", "A"));

    struct Row {
        std::string origin;
        int n;
    };
    // Rows 2 and 3 both match the origin searched for, one in capitals and one exactly. The first
    // in list order is returned, hence n is 2 and not 3.
    std::vector<Row> rows{{"other", 1}, {upper + "_3", 2}, {txid + "_3", 3}};
    Row* found = find_row_by_origin(rows, txid + "_3");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->n, 2);
    EXPECT_EQ(find_row_by_origin(rows, txid + "_4"), nullptr);
}

}  // namespace
}  // namespace vn
