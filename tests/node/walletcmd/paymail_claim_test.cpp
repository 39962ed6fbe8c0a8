// The paymail claim: the signed text and body, the POST to the fake
// operator (which checks the signature with @bsv/sdk and records the body),
// its error answers, the re-claim gate, the wallet's paymail sync, and the
// claim and the sync when the wallet cannot be saved.
#include "node/walletcmd/paymail_claim.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "node/paymail/operator_lookups.h"
#include "node/paymail/paymail_names.h"
#include "node/wallet/keystore.h"
#include "node/wallet/wallet_http.h"
#include "node/walletcmd/paymail_sync.h"
#include "node/walletcmd/wallet_addresses.h"
#include "platform/durable_file_testing.h"
#include "support/fakenet_process.h"
#include "walletcmd_fixture.h"

namespace vn::test {
namespace {

using nlohmann::json;

// The time the claim clock gives in these tests; it comes back as ts in the body the operator
// records.
constexpr std::int64_t kClaimTime = 1700000000;

TEST(PaymailClaimText, AliasForms) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {" @$Alice", "alice"},
        {"$@ BOB@fakenet.test\r\n", "bob"},
        {"carol@Other.Domain", "carol"},
        {"@@@", ""},
        {"dave-x.y_z", "dave-x.y_z"},
        {"eve!", "eve!"},  // nothing but the ends and the domain is removed here
    };
    for (const auto& [text, alias] : cases)
        EXPECT_EQ(normalize_paymail_alias(text), alias) << text;
}

TEST(PaymailClaimText, ErrorTextOnlyFromAJsonObject) {
    // A text comes back only for an object whose "error" is a string. The other answers give "",
    // after which the claim reports the HTTP status instead, as the "html error" case of
    // RefusalsAndRetries shows.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"error":"alias reserved"})", "alias reserved"},
        {R"({"error":""})", ""},
        {R"({"error":42})", ""},
        {R"({"message":"x"})", ""},
        {R"(["error"])", ""},
        {"<html>Bad Request</html>", ""},
        {"", ""},
    };
    for (const auto& [body, text] : cases)
        EXPECT_EQ(claim_error_text(body), text) << body;
}

TEST(PaymailClaimText, MessageForms) {
    PaymailClaim base;
    base.alias = "alice";
    base.pubkey = "02ab";
    base.address = "1Addr";
    base.avatar = "";
    base.ts = 1700000000;
    struct Case {
        std::string ord, bn_pub, bn_address, message;
    };
    // The avatar keeps its place even when empty, hence the "||" after the address. An empty
    // ordinals address keeps its place only when a BN key follows, giving "|||03bn"; without one
    // it is left out altogether. The time comes last in each form, so the operator must build the
    // text by the same rules for the signature to hold.
    const Case cases[] = {
        {"1Ord", "03bn", "1Bn", "VN-PAYMAIL-CLAIM|alice|02ab|1Addr||1Ord|03bn|1Bn|1700000000"},
        {"", "03bn", "1Bn", "VN-PAYMAIL-CLAIM|alice|02ab|1Addr|||03bn|1Bn|1700000000"},
        {"1Ord", "", "", "VN-PAYMAIL-CLAIM|alice|02ab|1Addr||1Ord|1700000000"},
        {"", "", "", "VN-PAYMAIL-CLAIM|alice|02ab|1Addr||1700000000"},
        // One half of the BN key alone counts as no BN key.
        {"", "03bn", "", "VN-PAYMAIL-CLAIM|alice|02ab|1Addr||1700000000"},
    };
    for (const Case& c : cases) {
        PaymailClaim claim = base;
        claim.ord_address = c.ord;
        claim.bn_pub = c.bn_pub;
        claim.bn_address = c.bn_address;
        std::string message;
        ASSERT_TRUE(paymail_claim_message(claim, message));
        EXPECT_EQ(message, c.message);
    }
    PaymailClaim plain = base;
    // The body leaves out the ordinals and BN members when they are empty, but keeps an empty
    // avatar, in step with the signed text.
    EXPECT_EQ(
        paymail_claim_body(plain, "SIG"),
        R"({"address":"1Addr","alias":"alice","avatar":"","pubkey":"02ab","sig":"SIG","ts":1700000000})");
}

TEST(PaymailClaimText, AFieldHoldingTheSeparatorIsRefused) {
    // Avatar "a|b" with no ordinals address would sign the same text as
    // avatar "a" with ordinals address "b".
    const std::vector<std::function<void(PaymailClaim&)>> spoil = {
        [](PaymailClaim& c) { c.alias = "al|ice"; },
        [](PaymailClaim& c) { c.pubkey = "02|ab"; },
        [](PaymailClaim& c) { c.address = "1A|"; },
        [](PaymailClaim& c) { c.avatar = "a|b"; },
        [](PaymailClaim& c) { c.ord_address = "|1Ord"; },
        [](PaymailClaim& c) { c.bn_pub = "03|bn"; },
        [](PaymailClaim& c) { c.bn_address = "1B|n"; },
    };
    for (std::size_t i = 0; i < spoil.size(); ++i) {
        // The claim is complete and valid before one field is spoiled, so the refusal can come
        // from that field alone.
        PaymailClaim claim;
        claim.alias = "alice";
        claim.pubkey = "02ab";
        claim.address = "1Addr";
        claim.avatar = "av";
        claim.ord_address = "1Ord";
        claim.bn_pub = "03bn";
        claim.bn_address = "1Bn";
        spoil[i](claim);
        // Starts with a text so that the check below shows a refusal clears it; a caller that
        // missed the result would not be left with an old message to sign.
        std::string message = "old";
        EXPECT_FALSE(paymail_claim_message(claim, message)) << "field " << i;
        EXPECT_TRUE(message.empty());
    }
}

// Runs each test against its own fake operator with the restored wallet loaded. The keys come from
// a test data file, so the expected values do not depend on the derivation being tested.
class PaymailClaimTest : public WalletCommandTest {
  protected:
    FakenetProcess fake_;
    json keys_ = read_test_json("paymail/abandon_claim_keys.json")["keys"];

    void SetUp() override {
        WalletCommandTest::SetUp();
        // The fake must be running before its settings can be applied, and the settings must point
        // at it before a claim is posted.
        ASSERT_TRUE(fake_.ok()) << fake_.error();
        ASSERT_TRUE(fake_.apply_settings());
        vn::testing::set_claim_clock_for_tests([] { return kClaimTime; });
        // The last claim is remembered outside this object. Unless it is forgotten before and
        // after a test, the re-claim gate could hold back a claim that the next test counts on.
        vn::testing::forget_last_claim_for_tests();
        // Retries after a 429 normally wait; the empty sleeper makes them follow at once.
        vn::testing::set_http_backoff_sleeper_for_tests([](long) {});
        restore_abandon();
    }
    void TearDown() override {
        vn::testing::set_claim_clock_for_tests(nullptr);
        vn::testing::forget_last_claim_for_tests();
        vn::testing::set_http_backoff_sleeper_for_tests(nullptr);
        WalletCommandTest::TearDown();
    }

    std::string key_at(const char* path, const char* field) {
        return keys_.at(path).at(field).get<std::string>();
    }
    // The three keys a claim joins, by account number: 100' for the identity, 1' for the payment
    // address and 5' for ordinals.
    std::string identity() { return key_at("m/44'/236'/100'/0/0", "pubkey"); }
    std::string longcode() { return key_at("m/44'/236'/1'/0/0", "address"); }
    std::string ord_address() { return key_at("m/44'/236'/5'/0/0", "address"); }

    json claims() { return fake_.control_get("/paymail/claims")["claims"]; }

    // Has the fake answer the next `count` claims with this status and body, after which it
    // answers normally again. The control call itself is checked, since a failure that was not set
    // up would make a test pass or fail for the wrong reason.
    void fail_claims(int status, int count, const std::string& body) {
        ASSERT_FALSE(fake_
                         .control_post("/fail", {{"route", "operator.claim"},
                                                 {"status", status},
                                                 {"count", count},
                                                 {"body", body}})
                         .is_null());
    }

    // The alias goes in as " @Alice", so these posts also pass through the normalising.
    std::string post(const std::string& avatar = "") {
        return post_paymail_claim(" @Alice", identity(), longcode(), avatar, ord_address());
    }
};

TEST_F(PaymailClaimTest, TheBodyIsExactAndTheOperatorAcceptsItsSignature) {
    {
        // The lock is held for this lookup alone and let go before the claim is posted.
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        EXPECT_EQ(ord_receive_address(), ord_address());
    }
    ASSERT_EQ(post(), "");
    const json got = claims();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["verdict"], "ok");
    // The signature is taken from what the operator received, because the fake judges it and gives
    // the verdict "ok". The rest of the text is pinned to the byte. The BN key at 102' appears
    // although the caller did not pass it, so the claim adds it from the wallet.
    const std::string sig = got[0]["body"].value("sig", "");
    EXPECT_EQ(got[0]["text"].get<std::string>(),
              R"({"address":")" + longcode() + R"(","alias":"alice","avatar":"","bnAddress":")" +
                  key_at("m/44'/236'/102'/0/0", "address") + R"(","bnPub":")" +
                  key_at("m/44'/236'/102'/0/0", "pubkey") + R"(","ordAddress":")" + ord_address() +
                  R"(","pubkey":")" + identity() + R"(","sig":")" + sig + R"(","ts":1700000000})");
    // The operator answers for the claimed name from now on, as the real one does.
    EXPECT_EQ(resolve_handle_address("Alice"), longcode());
    // One lookup at the operator shows that the address came from there and not from a local copy.
    EXPECT_EQ(fake_.count("operator.address"), 1);
}

TEST_F(PaymailClaimTest, RefusalsAndRetries) {
    struct Case {
        const char* what;
        int status;
        int count;
        std::string body;
        std::string error;  // "" = success
        int requests;
    };
    // A 400 is final after one request; its text is used if it is a JSON error, else the status. A
    // 429 is tried again up to three times: after three of them the fourth request succeeds, and
    // with four the claim gives up, also at 4 requests.
    const Case cases[] = {
        {"json error", 400, 1, R"({"error":"alias reserved"})", "alias reserved", 1},
        {"html error", 400, 1, "<html>Bad Request</html>", "HTTP 400", 1},
        {"three 429", 429, 3, "", "", 4},
        {"four 429", 429, 4, "", kHttp429Text, 4},
    };
    for (const Case& c : cases) {
        // Clears the request counts so that each case is counted from zero.
        fake_.reset("requests");
        fail_claims(c.status, c.count, c.body);
        EXPECT_EQ(post(), c.error) << c.what;
        EXPECT_EQ(fake_.count("operator.claim"), c.requests) << c.what;
    }
}

TEST_F(PaymailClaimTest, NeedsAliasAndKeyAndRefusesTheSeparator) {
    EXPECT_EQ(post_paymail_claim("@@", identity(), longcode(), "", ""), "need alias and pubkey");
    EXPECT_EQ(post_paymail_claim("alice", "", longcode(), "", ""), "need alias and pubkey");
    // The refusal of the message builder reaches the caller as a text, here for the avatar.
    EXPECT_EQ(post("origin|x"), "a paymail claim field may not contain \"|\"");
    // A key of the right shape that is not the wallet's own identity key cannot be claimed for.
    EXPECT_EQ(post_paymail_claim("alice", "02" + std::string(64, 'a'), longcode(), "", ""),
              "identity pubkey mismatch");
    // These four refusals happen before anything is sent.
    EXPECT_EQ(fake_.count("operator.claim"), 0);
}

TEST_F(PaymailClaimTest, ReclaimOnlyWhenTheFingerprintChanges) {
    auto reclaim = [this](const std::string& avatar) {
        reclaim_paymail_if_changed("alice", identity(), longcode(), avatar, ord_address());
    };
    // The first call claims; the second has the same fingerprint and sends nothing.
    reclaim("");
    reclaim("");
    EXPECT_EQ(fake_.count("operator.claim"), 1);
    reclaim("abc_0");
    EXPECT_EQ(fake_.count("operator.claim"), 2);
    // The fingerprint must be kept only after a success. Of the three calls with "def_0", the
    // refused one and the one that succeeds add two requests to the two before, and the last adds
    // none, which makes 4.
    fail_claims(500, 1, "");
    reclaim("def_0");  // refused: the next run tries again
    reclaim("def_0");
    reclaim("def_0");
    EXPECT_EQ(fake_.count("operator.claim"), 4);
    // With no alias there is nothing to claim, and the count stays.
    reclaim_paymail_if_changed("", identity(), longcode(), "", "");
    EXPECT_EQ(fake_.count("operator.claim"), 4);
}

TEST_F(PaymailClaimTest, SyncNormalisesInMemoryAndFillsFromTheRegistry) {
    const std::string keystore = keystore_path();
    // The file's text before the syncs, to tell a change in memory from a saved one.
    const std::string stored = file_text(keystore);
    {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        // An alias that differs only in form is put right in memory, without a saved file or a
        // printed line.
        trel_wallet().paymail_alias = "@ALICE";
        CapturedStdout out(false);
        sync_trel_paymail(true);
        EXPECT_EQ(trel_wallet().paymail_alias, "alice");
        EXPECT_EQ(out.text(), "");
    }
    EXPECT_EQ(file_text(keystore), stored) << "a normalised alias is not saved";
    // The sync also entered the name in the local registry under the identity key. The second half
    // of this test depends on that entry.
    EXPECT_EQ(paymail_alias_for_pubkey(identity()), "alice");
    EXPECT_EQ(paymail_address_for_alias("alice"), longcode());

    {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        // The alias is cleared in memory while the registry still knows it, so the sync has to
        // find it by the identity key. This time it is announced and saved.
        trel_wallet().paymail_alias.clear();
        CapturedStdout out(false);
        sync_trel_paymail(true);
        EXPECT_EQ(trel_wallet().paymail_alias, "alice");
        EXPECT_EQ(output_lines(out.text()),
                  std::vector<std::string>{trel_line({"paymail", "alice@fakenet.test"})});
    }
    EXPECT_NE(file_text(keystore), stored) << "an alias filled from the registry is saved";
    EXPECT_EQ(wallet_display_name(current_wallet_id()), "alice");
}

TEST_F(PaymailClaimTest, AFailedSaveIsReported) {
    const std::string keystore = keystore_path();
    const std::string stored = file_text(keystore);
    // Puts the name in the registry while saving still works, so that the second case has an alias
    // to find.
    ASSERT_EQ(register_paymail_name("alice", identity(), longcode()), "");
    struct Case {
        const char* what;
        std::function<std::string()> run;  // under the wallet lock
        std::string result;
        std::vector<std::string> lines;  // standard output
        std::string told;                // standard error
    };
    // The command returns the failure and prints it as an error event. The sync has no result to
    // give: it announces the name it found all the same and tells of the failed save on standard
    // error.
    const std::vector<Case> cases = {
        {"trel claim", [] { return trel_claim("alice"); }, kWalletNotSaved,
         {trel_line({"error", kWalletNotSaved})}, ""},
        {"alias filled from the registry",
         [] {
             trel_wallet().paymail_alias.clear();
             sync_trel_paymail(true);
             return std::string();
         },
         "", {trel_line({"paymail", "alice@fakenet.test"})},
         "Could not save the wallet's paymail name alice\n"},
    };
    // Every save of the keystore fails.
    ::vn::testing::ScopedFailingReplace failing(keystore);
    for (const Case& c : cases) {
        std::string result;
        std::string told;
        std::vector<std::string> lines;
        {
            std::lock_guard<std::recursive_mutex> hold(wallet_lock());
            CapturedStdout out(false);
            ::testing::internal::CaptureStderr();
            // Both streams are read before the lock is released, in the reverse order of their
            // capture.
            result = c.run();
            told = ::testing::internal::GetCapturedStderr();
            lines = output_lines(out.text());
        }
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(lines, c.lines) << c.what;
        EXPECT_EQ(told, c.told) << c.what;
        // A failed save must leave the old wallet file whole, not emptied or half written.
        EXPECT_EQ(file_text(keystore), stored) << c.what;
    }
}

// "trel claim" keeps a name only once both the operator and the local names
// registry took it: then the wallet file, the registry entry and the local
// host answer for it; a refusal by either leaves all three as they were.
TEST_F(PaymailClaimTest, ClaimCommandKeepsTheNameOnlyWhenBothRegistriesTookIt) {
    const std::string stored = file_text(keystore_path());
    const std::string id = current_wallet_id();
    const std::string other_key = key_at("m/44'/236'/1'/0/0", "pubkey");
    // Gives carol to another key, so that the local registry has a reason to refuse this wallet's
    // claim.
    ASSERT_EQ(register_paymail_name("carol", other_key, longcode()), "");
    struct Refusal {
        const char* line;
        std::function<void()> spoil;
        std::string error;
        std::string alias;  // must not end up with this wallet's identity key
    };
    // The first refusal comes from the operator, which fails a single claim; the second needs no
    // preparation because of the entry for carol. Its error is empty here, meaning that its
    // wording is not compared.
    const Refusal refusals[] = {
        {"trel claim Bob", [&] { fail_claims(400, 1, R"({"error":"alias reserved"})"); },
         "error: alias reserved", "bob"},
        {"trel claim carol", [] {}, "", "carol"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.line);
        r.spoil();
        const CommandOutput out = run(r.line, true);
        const auto errors = trel_events(out, "error");
        ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(out.lines);
        if (!r.error.empty()) {
            // An event splits into the tag, the kind and its value, so index 2 is the error text.
            EXPECT_EQ(errors[0][2], r.error);
        }
        EXPECT_TRUE(trel_events(out, "paymail").empty()) << ::testing::PrintToString(out.lines);
        // The name must not point at this wallet: bob has no entry yet, and carol still belongs to
        // the other key.
        EXPECT_NE(paymail_pubkey_for_alias(r.alias), identity());
        EXPECT_EQ(trel_paymail_alias(), "");
        // Wallet file, alias in memory and display name are checked apart, since a claim that
        // stopped halfway could have changed one of them.
        EXPECT_EQ(file_text(keystore_path()), stored);
        EXPECT_EQ(wallet_display_name(id), "Restored");
    }

    // The operator's single failure was used up above, so the name refused before can now be
    // taken. The "@" and the capital show that the command normalises what is typed.
    const CommandOutput out = run("trel claim @Bob", true);
    EXPECT_NE(std::find(out.lines.begin(), out.lines.end(), "Paymail claimed: bob@fakenet.test"),
              out.lines.end())
        << ::testing::PrintToString(out.lines);
    EXPECT_EQ(
        trel_events(out, "paymail"),
        (std::vector<std::vector<std::string>>{{"[VN-TREL]", "paymail", "bob@fakenet.test"}}));
    // The last entry is looked at because the record may hold claims from the refused attempts.
    const json last = claims().back();
    EXPECT_EQ(last["verdict"], "ok");
    EXPECT_EQ(last["body"]["alias"], "bob");
    EXPECT_EQ(last["body"]["pubkey"], identity());
    EXPECT_EQ(last["body"]["address"], longcode());
    EXPECT_EQ(paymail_pubkey_for_alias("bob"), identity());
    EXPECT_EQ(paymail_address_for_alias("bob"), longcode());
    EXPECT_EQ(wallet_display_name(id), "bob");
    SecretJson file;
    // Reads the wallet file itself, so the name is known to be saved and not just held in memory.
    ASSERT_TRUE(read_wallet_json(keystore_path(), file));
    EXPECT_EQ(file.value["paymail"], "bob");
}

TEST_F(PaymailClaimTest, StatusRefreshesClaimOnceAndKeepTheRole) {
    {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        trel_wallet().paymail_alias = "alice";
        ASSERT_TRUE(save_wallet());
    }
    // Sets a role at the operator before the claim, so that a claim which overwrote the record
    // there would show as a lost role.
    ASSERT_FALSE(
        fake_.control_post("/paymail/role", {{"pubkey", identity()}, {"role", "dev"}}).is_null());
    // Runs one status refresh; its output is captured only to keep it out of the test's own.
    auto refresh = [] {
        CapturedStdout quiet(false);
        trel_status_now();
    };
    refresh();
    // Nothing changed since the first refresh, so the gate lets no second claim out.
    refresh();
    EXPECT_EQ(fake_.count("operator.claim"), 1);
    EXPECT_EQ(paymail_host_role(), "dev");
    EXPECT_EQ(paymail_alias_for_pubkey(identity()), "alice");
    {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        // A new avatar changes the fingerprint, so the next refresh claims once more and the count
        // goes from 1 to 2.
        trel_wallet().ord_avatar = std::string(64, 'a') + "_0";
        ASSERT_TRUE(save_wallet());
    }
    refresh();
    EXPECT_EQ(fake_.count("operator.claim"), 2);
    const json last = claims().back();
    EXPECT_EQ(last["verdict"], "ok");
    EXPECT_EQ(last["body"]["avatar"], std::string(64, 'a') + "_0");
    // The local registry has to follow the operator: after the claim it answers with the new
    // avatar as well.
    EXPECT_EQ(paymail_avatar_for_alias("alice"), std::string(64, 'a') + "_0");
}

}  // namespace
}  // namespace vn::test
