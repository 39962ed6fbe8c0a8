// Identity chain checks on given answers: revocations and their lookup, the
// watch-payment test, the certificate output, the two still-held decisions,
// number readers, the scan's handle rule and its merge rule, and the request
// paths that outside values go into.
#include "node/paymail/identity_checks.h"

#include <gtest/gtest.h>

#include "node/core/settings.h"
#include "node/paymail/identity_scan.h"
#include "node/wallet/identity_signing.h"

namespace vn {
namespace {

using nlohmann::json;

const std::string kTx(64, 'c');
// The same txid as kTx in capitals, for checks that ids are matched without regard to case.
const std::string kTxUpper(64, 'C');
const std::string kKey = "02" + std::string(64, 'b');
const std::string kWatch = "1PLCKcuXm8vgxcLXkk6eoPRX5AocX2s7RX";
const std::string kHolder = "1Fto9aG2C8GSZDnreKdb1feZyHAL4WtNEc";

// Reading an entry cuts the origin "txid_1" down to the txid and puts the kind and the actor's
// name in lower case, so the later search can compare plain text. An origin that is no txid, or a
// kind that is not text, gives no revocation.
TEST(IdentityRevocations, LatestRevocationAtOrAfterTheCertificateTime) {
    IdWatchEntry entry{
        std::string(64, 'd'),
        {{"origin", kTx + "_1"}, {"kind", "ID_Bank"}, {"subject", kKey}, {"actor", "Arc"}},
        50};
    const std::optional<IdRevocation> row = revocation_from_entry(entry);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->origin, kTx);
    EXPECT_EQ(row->kind, "id_bank");
    EXPECT_EQ(row->revoker, "arc");
    entry.record["origin"] = "xyz";
    EXPECT_FALSE(revocation_from_entry(entry));
    // The origin is made valid again, this time without an output index, so that only the numeric
    // kind can cause the refusal below.
    entry.record["origin"] = kTx;
    entry.record["kind"] = 4;
    EXPECT_FALSE(revocation_from_entry(entry));

    // For time 50 the row at 40 is too early and the row at 90 has another kind, which leaves the
    // two at 70. The first of equal times wins, so "b" is found and not "c".
    const std::vector<IdRevocation> list = {{kTx, 40, "id_bank", kKey, "a"},
                                            {kTx, 70, "id_bank", kKey, "b"},
                                            {kTx, 70, "id_bank", kKey, "c"},
                                            {kTx, 90, "id_age", kKey, "d"}};
    EXPECT_EQ(find_revocation(list, kTx, kKey, "id_bank", 50)->revoker, "b");
    // The time limit is inclusive: a revocation at exactly 70 still counts for 70, but no longer
    // for 71.
    EXPECT_EQ(find_revocation(list, kTx, kKey, "id_bank", 70)->revoker, "b");
    EXPECT_FALSE(find_revocation(list, kTx, kKey, "id_bank", 71));
    EXPECT_FALSE(find_revocation(list, kTx, "other", "id_bank", 0));
}

// A transaction of the given outputs (amount, locking script in hex).
ChainTx tx_paying(const std::vector<std::pair<std::int64_t, std::string>>& outputs) {
    ChainTx tx;
    tx.txid = kTx;
    for (const auto& [sats, hex] : outputs) {
        ChainTxOutput output{sats, {}};
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot
        // be used in a function that returns one.
        EXPECT_TRUE(hex_to_bytes(hex, output.script)) << hex;
        tx.outputs.push_back(std::move(output));
    }
    return tx;
}

// A payment counts when an output of at least 1 sat has exactly the watch address's script. It
// also counts when no output names any address, as with the lone "6a". An output of 0 sats to the
// watch fails, and it still names an address, so the second rule does not rescue it.
TEST(IdentityWatchPayment, AnOutputToTheWatchOrNoAddressesAtAll) {
    const std::string watch = address_to_script_hex(kWatch);
    const std::string holder = address_to_script_hex(kHolder);
    struct Case {
        const char* what;
        std::vector<std::pair<std::int64_t, std::string>> outputs;
        bool pays;
    };
    const Case cases[] = {
        {"1 sat to the watch beside another address", {{1, holder}, {1, watch}}, true},
        {"nothing to the watch", {{0, watch}}, false},
        {"only another address", {{1, holder}}, false},
        {"the watch's script with data after it names no address",
         {{1, watch + "6a"}, {1, holder}},
         false},
        {"no output names an address", {{0, "6a"}}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pays_identity_watch_address(tx_paying(c.outputs), kWatch), c.pays) << c.what;
}

TEST(IdentityCertificateOutput, FirstOneSatOutputToTheHolder) {
    const std::string script = address_to_script_hex(kHolder);
    // 25 bytes of script, the length of a standard pay-to-address script. This stops the test
    // early if the address did not decode.
    ASSERT_EQ(script.size(), 50u);
    const ChainTx tx = tx_paying({{1, "6a"}, {2, script}, {1, script + "ab"}, {1, script}});
    // Output 0 has another script and output 1 has 2 sats. Output 2 has 1 sat and a script that
    // begins with the holder's, and the data after it does not matter, so it wins over the exact
    // match at 3. The watch-payment test is stricter and refuses trailing data.
    EXPECT_EQ(find_certificate_output(tx, kHolder), 2);
    EXPECT_EQ(find_certificate_output(tx, "not an address"), -1);
}

// The two services are read differently when the owner is missing: the first answer then stays
// undecided, while the second counts as held if its spent state is clear. In both, a spend or
// another owner decides against the holder, and a spent state that cannot be read decides nothing.
TEST(IdentityStillHeld, DecisionsOnTheServicesAnswers) {
    EXPECT_EQ(coin_held_oracle_answer({{"spent", true}, {"address", kHolder}}, kHolder), 1);
    EXPECT_EQ(coin_held_oracle_answer({{"spent", false}, {"address", kHolder}}, kHolder), 0);
    EXPECT_EQ(coin_held_oracle_answer({{"spent", false}, {"address", kWatch}}, kHolder), 1);
    EXPECT_EQ(coin_held_oracle_answer({{"spent", false}}, kHolder), 2);
    EXPECT_EQ(coin_held_oracle_answer({{"spent", "no"}}, kHolder), 2);

    // The one-txo answer about kTx_1, and the spends answer beside it:
    // 0 held, 1 not held, 2 undecided (the answer does not read).
    const json txo = {{"outpoint", kTx + "_1"}, {"spend", ""}, {"owner", kHolder}};
    const auto held = [&](const json& changes, const json& spends) {
        json answer = txo;
        // In a merge patch a null removes the member. The cases with a null "owner" or "spend"
        // therefore test an absent member, not one that is present and null.
        answer.merge_patch(changes);
        IndexTxo read;
        // The answer must be about output 1 of kTx. One for "_2", "_01" or "_1_5" does not read,
        // so it ends as undecided before its owner or spend is looked at.
        if (!read_index_txo_at(answer, {kTx, 1}, read))
            return 2;
        // The spends answer can only add a spender. When it is no txid it is ignored and the txo
        // answer stands, whereas a bad "spend" inside the txo answer makes the whole answer
        // unreadable.
        return coin_held_ordinals_answer(read, read_spends_answer(spends), kHolder);
    };
    struct Case {
        const char* what;
        json changes, spends;
        int held;
    };
    const Case cases[] = {
        {"unspent, owned", json::object(), nullptr, 0},
        {"no owner given", {{"owner", nullptr}}, nullptr, 0},
        {"spent state not given", {{"spend", nullptr}}, nullptr, 2},
        {"spent", {{"spend", kTx}}, nullptr, 1},
        {"spent, txid in capitals", {{"spend", kTxUpper}}, nullptr, 1},
        {"another owner", {{"owner", kWatch}}, nullptr, 1},
        {"the spends answer names a spender", json::object(), kTx, 1},
        {"a spends answer that is no txid", json::object(), "x", 0},
        {"spend not a txid", {{"spend", "x"}}, nullptr, 2},
        {"spend an object", {{"spend", {{"txid", kTx}}}}, nullptr, 2},
        {"spend a number", {{"spend", 5}}, nullptr, 2},
        {"owner not an address", {{"owner", "1Holder"}}, nullptr, 2},
        {"another output", {{"outpoint", kTx + "_2"}}, nullptr, 2},
        {"an index with a leading zero", {{"outpoint", kTx + "_01"}}, nullptr, 2},
        {"an outpoint with a further part", {{"outpoint", kTx + "_1_5"}}, nullptr, 2},
        {"the asked outpoint in capitals", {{"outpoint", kTxUpper + "_1"}}, nullptr, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(held(c.changes, c.spends), c.held) << c.what;
}

// Fractions are cut toward zero, so 12.9 gives 12, and text must be a number from end to end. A
// record time has no way to report failure, so an unreadable one is 0, the same as a real 0. The
// unsigned reader reports failure through its return value instead.
TEST(IdentityNumbers, RecordTimesAndUnsignedValues) {
    EXPECT_EQ(record_ts({{"ts", 12}}), 12);
    EXPECT_EQ(record_ts({{"ts", 12.9}}), 12);
    EXPECT_EQ(record_ts({{"ts", "-7"}}), -7);
    EXPECT_EQ(record_ts({{"ts", "7x"}}), 0);
    EXPECT_EQ(record_ts({{"ts", true}}), 0);
    std::uint64_t n = 0;
    EXPECT_TRUE(json_unsigned("42", n));
    EXPECT_EQ(n, 42u);
    EXPECT_TRUE(json_unsigned(3.7, n));
    EXPECT_EQ(n, 3u);
    EXPECT_FALSE(json_unsigned(-1, n));
    EXPECT_FALSE(json_unsigned("4 2", n));
    EXPECT_FALSE(json_unsigned(json::array(), n));
}

TEST(IdentityScanRules, HandlesNormaliseToOneAliasOfTheOperatorsDomain) {
    // Taken from the settings so that the test holds for whichever domain is configured.
    const std::string domain = settings().paymail_domain;
    EXPECT_EQ(id_handle_alias("  @Alice "), "alice");
    EXPECT_EQ(id_handle_alias("alice@" + domain), "alice");
    EXPECT_EQ(id_handle_alias("alice@other.example"), "");
    EXPECT_EQ(id_handle_alias(std::string(65, 'a')), "");
    EXPECT_EQ(id_handle_alias("al+ice"), "");
    EXPECT_EQ(id_handle_alias("../x"), "");
}

// The first argument is the row held so far, the second the candidate. Validity outweighs time: a
// valid row at 1 replaces a revoked one at 9, and not the other way round. Between two valid rows
// the later time wins, and at equal times the greater outpoint, so merging "a" and "b" in either
// order ends with "b".
TEST(IdentityScanRules, MergeKeepsValidThenNewest) {
    auto row = [](bool valid, bool revoked, std::int64_t ts, std::string outpoint) {
        IdKindEntry e;
        e.valid = valid;
        e.revoked = revoked;
        e.ts = ts;
        e.outpoint = std::move(outpoint);
        return e;
    };
    EXPECT_TRUE(id_row_replaces(row(false, false, 0, ""), row(false, true, 1, "a")));
    EXPECT_TRUE(id_row_replaces(row(false, true, 9, "a"), row(true, false, 1, "b")));
    EXPECT_FALSE(id_row_replaces(row(true, false, 1, "a"), row(false, true, 9, "b")));
    EXPECT_TRUE(id_row_replaces(row(true, false, 1, "a"), row(true, false, 2, "a")));
    EXPECT_TRUE(id_row_replaces(row(true, false, 1, "a"), row(true, false, 1, "b")));
    EXPECT_FALSE(id_row_replaces(row(true, false, 1, "b"), row(true, false, 1, "a")));
}

// A txid is put in lower case and an index of 100001 is refused, with an empty path as the sign of
// refusal. The alias is percent-encoded instead: left raw, the slash in "a/b?c" would add a path
// segment and the question mark would start a query.
TEST(IdentityRequests, OutsideValuesAreCheckedBeforeTheyEnterAPath) {
    EXPECT_EQ(id_outpoint_path(std::string(64, 'A'), 3), std::string(64, 'a') + "_3");
    EXPECT_EQ(id_outpoint_path("../../admin", 0), "");
    EXPECT_EQ(id_outpoint_path(kTx, 100001), "");
    const std::string url = id_paymail_id_url("a/b?c");
    EXPECT_NE(url.find("/api/bsvalias/id/a%2Fb%3Fc@"), std::string::npos) << url;
    std::vector<std::string> list;
    // Entries may be plain text or objects with a "tx_hash". The short one is skipped, capitals
    // become lower case, and the repeated kTx is listed once.
    collect_txids({{"txids", {kTx, "short", {{"tx_hash", std::string(64, 'E')}}, kTx}}}, list);
    EXPECT_EQ(list, (std::vector<std::string>{kTx, std::string(64, 'e')}));
}

}  // namespace
}  // namespace vn
