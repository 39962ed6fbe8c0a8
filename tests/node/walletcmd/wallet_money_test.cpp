// The wallet commands that show and move money, against the fake network
// (which checks every input's script with its own implementation): address
// stepping with its saved counters, the balance from the coin cache, the
// sweep of an outside key with coins on both of its addresses, the
// migration of a single-key wallet, and payments to an address, a handle and
// a foreign paymail with their confirmation.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "node/core/json_parse.h"
#include "node/paymail/paymail_names.h"
#include "node/paymail/paymail_stub_view.h"
#include "node/wallet/bip39.h"
#include "node/wallet/coin_refresh.h"
#include "node/wallet/hd_keys.h"
#include "node/wallet/keys.h"
#include "node/wallet/keystore.h"
#include "node/wallet/wallet_http.h"
#include "node/walletcmd/app_reserves.h"
#include "node/walletcmd/legacy_migration.h"
#include "node/walletcmd/sweep_tx.h"
#include "node/walletcmd/wallet_addresses.h"
#include "platform/durable_file_testing.h"
#include "support/fakenet_process.h"
#include "support/suite_fakenet.h"
#include "tests/node/wallet/inscription_script.h"
#include "walletcmd_fixture.h"

namespace vn::test {
namespace {

using nlohmann::json;

// The private key 0C28FCA3... of the Bitcoin wiki's WIF example: its
// uncompressed WIF and the addresses of its two public-key forms.
constexpr char kWikiWif[] = "5HueCGU8rMjxEXxiPuD5BDku4MkFqeZyd4dZ1jvhTVqvbTLvyTJ";
constexpr char kWikiCompressed[] = "1LoVGDgRs9hTfTNJNuXKSpywcbdvwRXpmK";
constexpr char kWikiUncompressed[] = "1GAehh7TsJAHuUAeKZcXf5CnwuGuGgyX2S";

// The messenger address m/44'/236'/1'/0/index of the loaded wallet.
std::string messenger_longcode(std::uint32_t index) {
    std::lock_guard<std::recursive_mutex> hold(wallet_lock());
    SecretString priv;
    std::string pub, address;
    EXPECT_TRUE(derive_account_key(kChatAccount, index, priv, pub, address));
    return address;
}

TEST_F(WalletCommandTest, AddressSteppingKeepsItsCountersInTheFile) {
    restore_abandon();
    auto address_line = [&](const char* line) {
        const CommandOutput out = run(line);
        return out.lines.empty() ? std::string() : out.lines[0];
    };
    std::vector<std::string> longcodes{address_at("m/44'/236'/1'/0/0")};
    for (std::uint32_t i = 1; i <= 3; ++i)
        longcodes.push_back(messenger_longcode(i));
    auto longcode = [&](std::uint32_t i) { return longcodes.at(i); };
    const std::vector<std::string> shown = run("trel address", true).lines;
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0], "VN longcode: " + longcode(0));
    EXPECT_EQ(shown[1], "m/44'/236'/1'/0/0");
    EXPECT_EQ(address_line("trel address new"), trel_line({"address-hd", longcode(1)}));
    EXPECT_EQ(address_line("trel address new"), trel_line({"address-hd", longcode(2)}));
    EXPECT_EQ(address_line("trel address prev"), trel_line({"address-use", longcode(1)}));
    EXPECT_EQ(address_line("trel address"), trel_line({"address-hd", longcode(1)}));
    // A new address is the next one never handed out, not the one after the shown one.
    EXPECT_EQ(address_line("trel address new"), trel_line({"address-hd", longcode(3)}));
    EXPECT_EQ(address_line("trel address prev"), trel_line({"address-use", longcode(2)}));

    SecretJson file;
    ASSERT_TRUE(read_wallet_json(keystore_path(), file));
    EXPECT_EQ(file.value["recv"][1], 3);
    EXPECT_EQ(file.value["show"], 2);
    {
        // A later run reads the same place from the file.
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        wipe_wallet_secrets();
    }
    EXPECT_EQ(address_line("trel address"), trel_line({"address-hd", longcode(2)}));
    address_line("trel address prev");
    address_line("trel address prev");
    EXPECT_EQ(address_line("trel address prev"),
              trel_line({"error", "error: no previous VN longcode."}));
}

// A new longcode whose counter cannot be saved is not handed out: the shown
// address stays, and the next new one is the index the file would give.
TEST_F(WalletCommandTest, NewAddressThatCannotBeSavedIsNotHandedOut) {
    restore_abandon();
    {
        ::vn::testing::ScopedFailingReplace failing(keystore_path());
        EXPECT_EQ(
            run("trel address new").lines,
            std::vector<std::string>{trel_line({"error", "error: could not save new longcode."})});
        EXPECT_EQ(trel_longcode(), address_at("m/44'/236'/1'/0/0"));
    }
    EXPECT_EQ(run("trel address new").lines,
              std::vector<std::string>{trel_line({"address-hd", messenger_longcode(1)})});
}

class WalletMoneyTest : public WalletCommandTest {
  protected:
    static void SetUpTestSuite() { fake_ = std::make_unique<FakenetProcess>(); }
    static void TearDownTestSuite() { fake_.reset(); }

    void SetUp() override {
        WalletCommandTest::SetUp();
        ASSERT_TRUE(fakenet_ready(*fake_));
        vn::testing::set_http_backoff_sleeper_for_tests([](long) {});
    }
    void TearDown() override {
        vn::testing::set_http_backoff_sleeper_for_tests(nullptr);
        WalletCommandTest::TearDown();
    }

    // A confirmed coin of `sats` paid by the faucet: {"txid","vout"}.
    static json fund(const std::string& address, std::int64_t sats) {
        json made =
            fake_->control_post("/fund", {{"address", address}, {"sats", sats}, {"confirm", true}});
        EXPECT_TRUE(made.is_object() && made.contains("txid")) << made.dump();
        return made;
    }

    // The txid that spent a funded coin; empty while it is unspent.
    static std::string spender(const json& coin) {
        const json tx = fake_->control_get("/tx/" + coin.value("txid", ""));
        const json& spent = tx["outputs"][coin.value("vout", 0)]["spentBy"];
        return spent.is_string() ? spent.get<std::string>() : std::string();
    }

    // {address: sats} of a transaction's outputs.
    static std::map<std::string, std::int64_t> paid(const std::string& txid) {
        std::map<std::string, std::int64_t> out;
        const json tx = fake_->control_get("/tx/" + txid);
        for (const json& o : tx["outputs"]) {
            if (o["address"].is_string())
                out[o["address"].get<std::string>()] += o["satoshis"].get<std::int64_t>();
        }
        return out;
    }

    // Imports a single-key wallet of the private key (64 hex digits) and binds
    // it; its address.
    std::string import_legacy_wallet(const std::string& priv) {
        std::string pub;
        EXPECT_TRUE(pubkey_from_priv(priv, pub));
        const std::string address = address_from_pubkey(pub);
        const std::string fixture = dir_.path() + "/legacy-" + priv.substr(0, 4) + ".json";
        EXPECT_TRUE(write_file_text(
            fixture, json({{"priv", priv}, {"pub", pub}, {"address", address}}).dump()));
        EXPECT_EQ(
            run("trel import " + fixture).lines,
            std::vector<std::string>{trel_line(
                {"error",
                 "error: imported a legacy single-key wallet. Upgrade to HD in Trel first."})});
        return address;
    }

    // The legacy backup is the old wallet of the private key `priv`, sealed:
    // the key is in no file in clear.
    static void expect_sealed_backup_of(const std::string& priv) {
        const std::string backup = file_text(legacy_backup_path());
        EXPECT_EQ(parse_json_bounded(backup).value("lock", ""), kSealedLock);
        EXPECT_EQ(backup.find(priv), std::string::npos);
        SecretJson old_wallet;
        ASSERT_TRUE(read_wallet_json(legacy_backup_path(), old_wallet));
        EXPECT_EQ(old_wallet.value["priv"], priv);
    }

    static inline std::unique_ptr<FakenetProcess> fake_;
};

TEST_F(WalletMoneyTest, BalanceIsTheSpendableSumWithoutInscriptions) {
    restore_abandon();
    run("trel address new");
    fund(address_at("m/44'/236'/1'/0/0"), 3000);
    fund(messenger_longcode(1), 2000);
    fund(address_at("m/44'/236'/100'/0/0"), 500);
    // An inscription worth 700 sats: the ordinals index lists it, and the
    // refresh reads the index with the coins.
    const json made = fake_->make_txs(json::array(
        {{{"outputs",
           {{{"script", test::inscription_script(address_at("m/44'/236'/1'/0/0"))},
             {"sats", 700}}}}}}));
    ASSERT_TRUE(made.is_array() && made.size() == 1) << made.dump();
    {
        WalletGuard guard(wallet_lock());
        std::string error;
        ASSERT_TRUE(refresh_hd_coins(guard, error)) << error;
    }
    fake_->reset("requests");
    EXPECT_EQ(run("trel balance").lines,
              std::vector<std::string>{trel_line({"balance", "5500", "VN longcodes"})});
    EXPECT_EQ(fake_->control_get("/counts")["total"], 0) << "the balance asks no service";
}

TEST_F(WalletMoneyTest, SweepWifTakesTheCompressedKeyAddressOnly) {
    restore_abandon();
    const std::string longcode = address_at("m/44'/236'/1'/0/0");
    // Too little to pay the fee of 192 bytes: refused, nothing moves.
    const json small = fund(address_at("m/44'/236'/0'/0/3"), 20);
    EXPECT_EQ(run("trel sweep-wif " + wif_at("m/44'/236'/0'/0/3")).lines,
              std::vector<std::string>{trel_line(
                  {"error", "error: remainder too small after fee. Have 20 sats, fee 20."})});
    EXPECT_EQ(spender(small), "");
    // The wallet's own key is refused before any request.
    fake_->reset("requests");
    EXPECT_EQ(run("trel sweep-wif " + wif_at("m/44'/236'/1'/0/0")).lines,
              std::vector<std::string>{
                  trel_line({"error", "error: that key is already this Trel longcode."})});
    EXPECT_EQ(fake_->control_get("/counts")["total"], 0);

    const json on_compressed = fund(kWikiCompressed, 600);
    const json on_uncompressed = fund(kWikiUncompressed, 400);
    // An uncompressed WIF sweeps the address of the key's compressed form;
    // the coin on its uncompressed-key address stays.
    const CommandOutput out = run(std::string("trel sweep-wif \"") + kWikiWif + "\"");
    const auto sweeps = trel_events(out, "sweep");
    ASSERT_EQ(sweeps.size(), 1u) << ::testing::PrintToString(out.lines);
    const std::string txid = sweeps[0][2];
    EXPECT_EQ(spender(on_compressed), txid);
    EXPECT_EQ(spender(on_uncompressed), "");
    // One input and one output measure 192 bytes: 20 sats of fee.
    EXPECT_EQ(paid(txid), (std::map<std::string, std::int64_t>{{longcode, 580}}));
}

TEST_F(WalletMoneyTest, SweepOfTwoThousandCoinsPassesThePeersScriptChecks) {
    // Every input signs against digests shared by the whole transaction: a
    // fault in what the inputs share shows on the peer's check of some input.
    constexpr int kCoins = 2000;
    const std::string priv = "2" + std::string(63, '9');
    std::string pub;
    ASSERT_TRUE(pubkey_from_priv(priv, pub));
    const std::string source = address_from_pubkey(pub);
    Hash160 source_hash{};
    ASSERT_TRUE(address_to_hash160(source, source_hash));
    json outputs = json::array();
    for (int i = 0; i < kCoins; ++i)
        outputs.push_back({{"address", source}, {"sats", 500 + i}});
    const json made = fake_->make_txs(json::array({{{"outputs", outputs}}}));
    ASSERT_TRUE(made.is_array() && made.size() == 1u) << made.dump();
    const std::string funding = made[0]["txid"].get<std::string>();
    std::vector<Utxo> coins;
    for (int i = 0; i < kCoins; ++i)
        coins.push_back(Utxo{funding, i, 500 + i, 0});
    std::vector<SpendCoin> inputs;
    append_sweep_inputs(inputs, coins, priv, pub, source_hash);

    const std::string target = address_at("m/44'/236'/1'/0/0");
    Hash160 target_hash{};
    ASSERT_TRUE(address_to_hash160(target, target_hash));
    const SweepResult result = sweep_to_hash(inputs, target_hash, target_hash);
    ASSERT_EQ(result.end, SweepEnd::sent);
    const std::string txid = outcome_txid(result.outcome);
    ASSERT_FALSE(txid.empty()) << result.outcome;
    const json funded = fake_->control_get("/tx/" + funding);
    ASSERT_EQ(funded["outputs"].size(), std::size_t(kCoins));
    for (int i = 0; i < kCoins; ++i)
        EXPECT_EQ(funded["outputs"][i]["spentBy"], txid) << "coin " << i;
    EXPECT_EQ(paid(txid),
              (std::map<std::string, std::int64_t>{{target, result.total - result.fee}}));
}

TEST_F(WalletMoneyTest, MigrationSweepsTheSingleKeyIntoTheNewWallet) {
    const std::string priv = "1" + std::string(63, '7');
    const std::string old_address = import_legacy_wallet(priv);
    const std::string id = current_wallet_id();
    const json coin = fund(old_address, 1000);

    const CommandOutput out = run("trel migrate", true);
    const std::string longcode = trel_longcode();
    const std::string txid = spender(coin);
    ASSERT_FALSE(txid.empty()) << ::testing::PrintToString(out.lines);
    // One input and one output measure 192 bytes: 20 sats of fee.
    EXPECT_EQ(paid(txid), (std::map<std::string, std::int64_t>{{longcode, 980}}));
    auto printed = [&](const std::string& line) {
        return std::find(out.lines.begin(), out.lines.end(), line) != out.lines.end();
    };
    EXPECT_TRUE(printed("Swept 980 sats from " + old_address + " to HD longcode."));
    EXPECT_TRUE(printed("Legacy backup: " + legacy_backup_path()));

    expect_sealed_backup_of(priv);
    // Same registry entry, same binding; its file now holds the HD wallet.
    ASSERT_EQ(list_registry_wallets().size(), 1u);
    EXPECT_EQ(list_registry_wallets()[0].id, id);
    EXPECT_EQ(bound_wallet_id(), id);
    SecretJson now;
    ASSERT_TRUE(read_wallet_json(wallet_file_path(id), now));
    EXPECT_TRUE(now.value.contains("mnemonic"));
    EXPECT_FALSE(now.value.contains("priv"));

    EXPECT_EQ(trel_events(run("trel migrate"), "address-hd"),
              (std::vector<std::vector<std::string>>{{"[VN-TREL]", "address-hd", longcode}}));
}

// A single-key keystore still in clear (as an older version left it, moved
// into the wallet folder at start-up, and not sealed in place because its
// file cannot be replaced) is backed up sealed: the migration leaves the
// old key in no new file in clear, even when it then fails to save.
TEST_F(WalletMoneyTest, MigrationSealsTheBackupOfAPlainKeystore) {
    const std::string priv = "a" + std::string(63, '7');
    std::string pub;
    ASSERT_TRUE(pubkey_from_priv(priv, pub));
    ASSERT_TRUE(make_private_dirs(data_dir()));
    ASSERT_TRUE(write_file_text(
        data_path("velkonode_trel.json"),
        json({{"priv", priv}, {"pub", pub}, {"address", address_from_pubkey(pub)}}).dump()));
    open_wallet_registry("/opt/VelkoNode", "VelkoNode");
    ASSERT_NE(current_wallet_id(), "");
    ASSERT_EQ(parse_json_bounded(file_text(keystore_path()))["priv"], priv) << "moved in as it was";

    {
        ::vn::testing::ScopedFailingReplace failing(keystore_path());
        run("trel migrate", true);
    }
    expect_sealed_backup_of(priv);
}

// After the migration the wallet's own name is published for the new keys:
// the names file and the operator answer for it with the new longcode.
TEST_F(WalletMoneyTest, MigrationPublishesTheOwnNameForTheNewKeys) {
    ASSERT_TRUE(make_private_dirs(data_dir()));
    ASSERT_TRUE(
        write_file_text(data_path("velkonode_paymail.json"), R"({"self": "dora", "names": {}})"));
    load_paymail_names();
    import_legacy_wallet("b" + std::string(63, '7'));
    run("trel migrate");
    const std::string longcode = trel_longcode();
    EXPECT_EQ(paymail_address_for_alias("dora"), longcode);
    const json claims = fake_->control_get("/paymail/claims")["claims"];
    ASSERT_FALSE(claims.empty());
    EXPECT_EQ(claims.back()["verdict"], "ok");
    EXPECT_EQ(claims.back()["body"]["alias"], "dora");
    EXPECT_EQ(claims.back()["body"]["address"], longcode);
}

// A migration whose HD wallet cannot be saved shows the words it drew (they
// are in no file) and goes back to the single key in memory too, so nothing
// is paid to or from keys of the unsaved seed; the coin stays.
TEST_F(WalletMoneyTest, MigrationThatCannotSaveStaysSingleKeyAndShowsTheSeed) {
    const std::string old_address = import_legacy_wallet("9" + std::string(63, '7'));
    const json coin = fund(old_address, 1000);
    const std::string stored = file_text(keystore_path());
    CommandOutput out;
    {
        ::vn::testing::ScopedFailingReplace failing(keystore_path());
        out = run("trel migrate", true);
    }
    EXPECT_EQ(trel_events(out, "error"),
              (std::vector<std::vector<std::string>>{
                  {"[VN-TREL]", "error",
                   "error: could not write velkonode_trel.json. SAVE THIS SEED if shown."}}));
    const std::string prefix = "Seed (backup now, not shown again): ";
    const auto seed = std::find_if(out.lines.begin(), out.lines.end(),
                                   [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    ASSERT_NE(seed, out.lines.end()) << ::testing::PrintToString(out.lines);
    EXPECT_TRUE(mnemonic_is_valid(seed->substr(prefix.size())));
    EXPECT_EQ(file_text(keystore_path()), stored);
    EXPECT_EQ(run("trel address").lines,
              std::vector<std::string>{trel_line({"address", old_address})});
    EXPECT_EQ(spender(coin), "");
}

// The migration shows the words of the new wallet once (as text on a console,
// as the mnemonic line on the pipe) and marks them as not yet backed up: the
// coins it moves are reachable through those words only. Every coin of the
// old address moves in one transaction.
TEST_F(WalletMoneyTest, MigrationShowsTheNewSeedOnceAndMovesEveryCoin) {
    for (bool console : {false, true}) {
        SCOPED_TRACE(console ? "console" : "pipe");
        const std::string old_address =
            import_legacy_wallet((console ? "5" : "6") + std::string(63, '7'));
        const json first = fund(old_address, 1000);
        const json second = fund(old_address, 1000);

        const CommandOutput out = run("trel migrate", console);
        SecretJson file;
        ASSERT_TRUE(read_wallet_json(keystore_path(), file));
        ASSERT_TRUE(file.value["mnemonic"].is_string());
        const std::string words = file.value["mnemonic"];
        EXPECT_NE(file.value["backup"], true);
        const std::string shown = console ? "Seed (backup now, not shown again): " + words
                                          : trel_line({"mnemonic", words});
        EXPECT_EQ(std::count(out.lines.begin(), out.lines.end(), shown), 1)
            << ::testing::PrintToString(out.lines);

        const std::string txid = spender(first);
        ASSERT_FALSE(txid.empty()) << ::testing::PrintToString(out.lines);
        EXPECT_EQ(spender(second), txid);
        // Two inputs and one output measure 340 bytes: 34 sats of fee.
        EXPECT_EQ(paid(txid), (std::map<std::string, std::int64_t>{{trel_longcode(), 1966}}));
    }
}

// A source address that holds only inscribed coins: the sweep of an outside
// key refuses, the migration reports nothing to sweep, and the inscription
// stays where it is.
TEST_F(WalletMoneyTest, InscribedCoinsAloneAreNeverSwept) {
    restore_abandon();
    struct Case {
        const char* name;
        std::string priv;
        std::function<CommandOutput(const std::string& priv)> command;
        std::function<std::string(const std::string& address)> printed;
        std::string address;
        json inscribed;  // {"txid","vout"}
    };
    Case cases[] = {
        {"sweep-wif", "7" + std::string(63, '7'),
         [&](const std::string& priv) { return run("trel sweep-wif " + priv); },
         [](const std::string& address) {
             return trel_line({"error", "error: only inscribed 1-sat coins on " + address +
                                            " - left untouched."});
         }},
        {"migrate", "8" + std::string(63, '7'),
         [&](const std::string& priv) {
             import_legacy_wallet(priv);
             return run("trel migrate", true);
         },
         [](const std::string&) {
             return std::string(
                 "Legacy balance too small to sweep after fee (0 sats). HD keystore is ready.");
         }},
    };
    // One inscription of 1 sat per source address, all in one transaction
    // that the ordinals index lists.
    json outputs = json::array();
    for (Case& c : cases) {
        std::string pub;
        ASSERT_TRUE(pubkey_from_priv(c.priv, pub));
        c.address = address_from_pubkey(pub);
        outputs.push_back({{"script", test::inscription_script(c.address)}, {"sats", 1}});
    }
    const json made = fake_->make_txs(json::array({{{"outputs", outputs}}}));
    ASSERT_TRUE(made.is_array() && made.size() == 1) << made.dump();
    for (std::size_t i = 0; i < std::size(cases); ++i)
        cases[i].inscribed = {{"txid", made[0]["txid"]}, {"vout", i}};

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t txs_before = fake_->control_get("/txs").size();
        const CommandOutput out = c.command(c.priv);
        EXPECT_NE(std::find(out.lines.begin(), out.lines.end(), c.printed(c.address)),
                  out.lines.end())
            << ::testing::PrintToString(out.lines);
        EXPECT_TRUE(trel_events(out, "sweep").empty());
        EXPECT_EQ(spender(c.inscribed), "");
        EXPECT_EQ(fake_->control_get("/txs").size(), txs_before);
    }
}

TEST_F(WalletMoneyTest, PayGoesExactlyWhereTheCommandSaysWithoutAQuestion) {
    restore_abandon();
    const std::string longcode = address_at("m/44'/236'/1'/0/0");
    fund(longcode, 20000);
    const std::string plain = address_at("m/44'/236'/3'/0/0");  // not one of the wallet's own
    const std::string opal = address_at("m/44'/236'/4'/0/0");
    ASSERT_FALSE(
        fake_->control_post("/paymail/operator-name", {{"alias", "opal"}, {"address", opal}})
            .is_null());
    const std::string bob = "bob@shop.paymail.test";
    const std::string bob_address =
        fake_->control_get("/paymail/foreign-address?paymail=bob%40shop.paymail.test")["address"];

    struct Case {
        std::string destination;
        std::int64_t sats;
        std::string paid_to;  // empty: nothing may be paid
        std::string error_prefix;
    };
    const Case cases[] = {
        {plain, 1500, plain, ""},
        {"opal", 700, opal, ""},
        {bob, 800, bob_address, ""},
        {plain, 100000, "", "error: insufficient funds."},
    };
    for (const Case& c : cases) {
        const std::size_t txs_before = fake_->control_get("/txs").size();
        // No answer is waiting: a question would read the end of input and
        // refuse, so a payment shows that none was asked.
        ScopedAnswers answers("");
        const CommandOutput out = run("trel pay " + c.destination + " " + std::to_string(c.sats));
        const auto confirms = std::count_if(out.lines.begin(), out.lines.end(), [](const auto& l) {
            return l.rfind("[VN-CONFIRM]", 0) == 0;
        });
        EXPECT_EQ(confirms, 0) << c.destination;
        const auto sent = trel_events(out, "sent");
        if (c.paid_to.empty()) {
            EXPECT_TRUE(sent.empty()) << c.destination;
            const auto errors = trel_events(out, "error");
            ASSERT_EQ(errors.size(), 1u) << ::testing::PrintToString(out.lines);
            EXPECT_EQ(errors[0][2].rfind(c.error_prefix, 0), 0u) << errors[0][2];
            EXPECT_EQ(fake_->control_get("/txs").size(), txs_before) << c.destination;
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << ::testing::PrintToString(out.lines);
        EXPECT_EQ(sent[0][3], std::to_string(c.sats));
        const auto outputs = paid(sent[0][2]);
        EXPECT_EQ(outputs.at(c.paid_to), c.sats) << c.destination;
        // Everything else comes back to the wallet as change.
        EXPECT_EQ(outputs.size(), 2u) << c.destination;
    }
}

// "trel sweep" returns the longcode's free coins to the sweep destination.
// An inscribed coin, a coin on another longcode and a coin reserved by each
// companion app stay where they are; a destination that is the longcode
// itself is refused before any request.
TEST_F(WalletMoneyTest, SweepReturnsOnlyTheLongcodesFreeCoins) {
    restore_abandon();
    const std::string longcode = address_at("m/44'/236'/1'/0/0");
    const std::string dest = setting_address("sweep_destination");
    EXPECT_EQ(run("trel sweep").lines,
              std::vector<std::string>{trel_line({"error", "error: no coins on " + longcode})});
    const json free_coin = fund(longcode, 1500);
    const json elsewhere = fund(messenger_longcode(1), 700);
    const json made = fake_->make_txs(json::array(
        {{{"outputs", {{{"script", test::inscription_script(longcode)}, {"sats", 700}}}}}}));
    ASSERT_TRUE(made.is_array() && made.size() == 1) << made.dump();
    const json inscribed = {{"txid", made[0]["txid"]}, {"vout", 0}};
    // One coin per companion app, each written in its file as that app does.
    const auto key_of = [](const json& coin) {
        return coin.value("txid", "") + "_" + std::to_string(coin.value("vout", 0));
    };
    struct Reserve {
        std::string (*path)();
        const char* top;
        std::function<json(const std::string&)> entry;
        json coin;
    };
    std::vector<Reserve> reserves = {
        {emporium_reserves_path, "reserves",
         [](const std::string& k) {
             return json{{"utxo", k}};
         }},
        {gallery_reserves_path, "reserves",
         [](const std::string& k) {
             return json{{"pic_utxo", k}, {"exp", 0}};
         }},
        {veltrade_reserves_path, "holds",
         [](const std::string& k) {
             return json{{"utxo", k}, {"sats", 900}};
         }},
        {vbutton_uses_path, "uses",
         [](const std::string& k) {
             return json{{"id", "u1"}, {"raw", "0100"}, {"inputs", {k}}};
         }},
    };
    for (Reserve& r : reserves) {
        r.coin = fund(longcode, 900);
        ASSERT_TRUE(write_file_text(r.path(), json{{r.top, {r.entry(key_of(r.coin))}}}.dump()));
    }

    const CommandOutput out = run("trel sweep");
    const auto sweeps = trel_events(out, "sweep");
    ASSERT_EQ(sweeps.size(), 1u) << ::testing::PrintToString(out.lines);
    const std::string txid = sweeps[0][2];
    EXPECT_EQ(spender(free_coin), txid);
    EXPECT_EQ(spender(elsewhere), "");
    EXPECT_EQ(spender(inscribed), "");
    for (const Reserve& r : reserves)
        EXPECT_EQ(spender(r.coin), "") << r.path();
    // One input and one output measure 192 bytes: 20 sats of fee.
    EXPECT_EQ(paid(txid), (std::map<std::string, std::int64_t>{{dest, 1480}}));

    std::string why;
    ASSERT_TRUE(
        apply_settings_json(json({{"addresses", {{"sweep_destination", longcode}}}}).dump(), why))
        << why;
    fake_->reset("requests");
    EXPECT_EQ(
        run("trel sweep").lines,
        std::vector<std::string>{trel_line({"error", "error: sweep dest is the Trel address."})});
    EXPECT_EQ(fake_->control_get("/counts")["total"], 0);
}

// What "trel sweep" sent away is no longer the wallet's: the books count
// neither the swept coin nor the destination's new coin, so the balance is
// what stayed and no later payment picks a coin the wallet cannot sign.
TEST_F(WalletMoneyTest, SweptCoinsLeaveTheWalletsBooks) {
    restore_abandon();
    run("trel address new");  // the swept longcode; the first one stays the wallet's
    fund(messenger_longcode(1), 1500);
    fund(address_at("m/44'/236'/1'/0/0"), 700);
    {
        WalletGuard guard(wallet_lock());
        std::string error;
        ASSERT_TRUE(refresh_hd_coins(guard, error)) << error;
    }
    ASSERT_EQ(trel_events(run("trel sweep"), "sweep").size(), 1u);
    EXPECT_EQ(run("trel balance").lines,
              std::vector<std::string>{trel_line({"balance", "700", "VN longcodes"})});
}

// A migration that cannot finish: without a wallet nothing happens; without
// room for the backup the wallet stays single-key; a refused broadcast or a
// coin too small for the fee leaves the coins on the old address while the
// new HD wallet is saved.
TEST_F(WalletMoneyTest, MigrationThatCannotFinishLeavesTheCoinsOnTheOldAddress) {
    EXPECT_EQ(run("trel migrate").lines,
              std::vector<std::string>{trel_line(
                  {"error", "error: no Trel wallet. Use trel create or restore first."})});
    struct Case {
        const char* name;
        std::string priv;
        std::int64_t sats;
        std::function<void()> spoil;
        bool becomes_hd;
        std::function<std::vector<std::string>(const std::string& old_address)> printed;
    };
    const std::string backup = legacy_backup_path();
    const Case cases[] = {
        {"no room for the backup", "2" + std::string(63, '7'), 1000,
         [&] { std::filesystem::create_directories(backup + "/blocked"); }, false,
         [&](const std::string&) {
             return std::vector<std::string>{
                 trel_line({"error", "error: could not write " + backup + " backup."})};
         }},
        {"the broadcast is refused", "3" + std::string(63, '7'), 1000,
         [] {
             for (const char* route : {"arc.broadcast", "woc.broadcast", "operator.submit"})
                 fake_->control_post("/fail", {{"route", route}, {"status", 500}, {"count", 100}});
         },
         true,
         [&](const std::string& old_address) {
             return std::vector<std::string>{"Coins may still be on " + old_address + " (backup " +
                                             backup + ")."};
         }},
        {"a coin too small for the fee", "4" + std::string(63, '7'), 20, [] {}, true,
         [&](const std::string&) {
             return std::vector<std::string>{
                 "Legacy balance too small to sweep after fee (20 sats). HD keystore is ready.",
                 "Old key backup: " + backup};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(backup);
        const std::string old_address = import_legacy_wallet(c.priv);
        const json coin = fund(old_address, c.sats);
        c.spoil();
        const CommandOutput out = run("trel migrate", true);
        fake_->reset("requests");
        for (const std::string& line : c.printed(old_address))
            EXPECT_NE(std::find(out.lines.begin(), out.lines.end(), line), out.lines.end())
                << line << "\n"
                << ::testing::PrintToString(out.lines);
        EXPECT_EQ(spender(coin), "") << "the coin stays on the old address";
        SecretJson file;
        ASSERT_TRUE(read_wallet_json(keystore_path(), file));
        EXPECT_EQ(file.value.contains("mnemonic"), c.becomes_hd);
        EXPECT_EQ(file.value.contains("priv"), !c.becomes_hd);
    }
}

}  // namespace
}  // namespace vn::test
