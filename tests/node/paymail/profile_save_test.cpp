// The profile text and file, the paid save (through the payment gate with its
// outside operations replaced) and the start-up load with its chain check
// against a canned WhatsOnChain: tampering, the older form, the paid saves
// that report no txid or whose file cannot be written.
#include "node/paymail/profile_save.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "node/channels/channel_state.h"
#include "node/core/data_dir.h"
#include "node/core/profile_key.h"
#include "node/core/program_state.h"
#include "node/core/settings.h"
#include "node/core/tagged_output.h"
#include "node/wallet/broadcast.h"
#include "node/wallet/payment_gate.h"
#include "node/wallet/pending_record.h"
#include "platform/durable_file.h"
#include "support/canned_http_server.h"
#include "support/test_files.h"

namespace vn {
namespace {

// 64 hex digits, thus 32 bytes, which the fixture hands to the code through SAVE_HMAC_KEY.
const char kKeyHex[] = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
const std::string kTxid(64, 'b');
const char kFeeAddress[] = "1Ma2u3CbBC6RQNLxqGqnZcHtUGqgYtAdG3";

TEST(ProfileFile, TextAndFileForm) {
    // Alias and channel take a line each, then come eight numbers, each four times its value. The
    // first is the third argument and the other seven repeat the fourth; the second call shows
    // this, with 1 giving a single 4 and -3 giving seven times -12.
    EXPECT_EQ(build_profile_text("alice", "lobby", 2, 2), "alice\nlobby\n8\n8\n8\n8\n8\n8\n8\n8\n");
    EXPECT_EQ(build_profile_text("", "x", 1, -3), "\nx\n4\n-12\n-12\n-12\n-12\n-12\n-12\n-12\n");
    EXPECT_EQ(profile_file_contents("t", "h", "d"),
              "VNPROFILE1\r\n#HMAC_VER:2\r\n#TRANSACTION_ID:t\r\n#HMAC:h\r\n#DATA:d\r\n");
}

TEST(ProfileFile, ReadingBothForms) {
    // Here "current" tells whether the text begins with the VNPROFILE1 line, and "clear" is the
    // profile text expected from the older form, which keeps it unencrypted in front of the tags.
    struct Case {
        std::string text;
        ProfileFileRead read;
        bool current;
        std::string txid, hmac, data, clear;
    };
    // In the current form the tags may come in another order, lines may end in LF or CR LF, and
    // the last of two #DATA lines wins. In the older form the two tags must be the last lines, in
    // either order, and the text before them is returned with plain LF. An empty value counts as
    // missing, and then txid, HMAC, data and text are expected empty.
    const Case cases[] = {
        {"VNPROFILE1\r\n#HMAC_VER:2\r\n#TRANSACTION_ID:t\r\n#HMAC:h\r\n#DATA:d\r\n",
         ProfileFileRead::ok, true, "t", "h", "d", ""},
        {"VNPROFILE1\n#DATA:d1\n#HMAC:h\n#TRANSACTION_ID:t\n#DATA:d2", ProfileFileRead::ok, true,
         "t", "h", "d2", ""},
        {"VNPROFILE1\n#HMAC:h\n#DATA:d\n", ProfileFileRead::missing_metadata, true, "", "", "", ""},
        {"VNPROFILE1\n#HMAC:\n#DATA:d\n#TRANSACTION_ID:t\n", ProfileFileRead::missing_metadata,
         true, "", "", "", ""},
        {"a\nb\n#TRANSACTION_ID:t\n#HMAC:h\n", ProfileFileRead::ok, false, "t", "h", "", "a\nb\n"},
        {"a\r\nb\r\n#HMAC:h\r\n#TRANSACTION_ID:t\r\n", ProfileFileRead::ok, false, "t", "h", "",
         "a\nb\n"},
        {"a\n#HMAC:h\n#TRANSACTION_ID:t\nextra\n", ProfileFileRead::missing_metadata, false, "", "",
         "", ""},
        {"a\n#HMAC:h\n#TRANSACTION_ID:\n", ProfileFileRead::missing_metadata, false, "", "", "",
         ""},
        {"a\n#TRANSACTION_ID:t\n#HMAC:\n", ProfileFileRead::missing_metadata, false, "", "", "",
         ""},
        {"VNPROFILE1\n", ProfileFileRead::malformed, true, "", "", "", ""},
        {"", ProfileFileRead::malformed, false, "", "", "", ""},
    };
    for (const Case& c : cases) {
        ProfileFileParts parts;
        EXPECT_EQ(read_profile_file(c.text, parts), c.read) << c.text;
        // For a malformed file only the result is fixed; what the parts hold is left open.
        if (c.read == ProfileFileRead::malformed)
            continue;
        EXPECT_EQ(parts.current_form, c.current) << c.text;
        EXPECT_EQ(parts.txid, c.txid) << c.text;
        EXPECT_EQ(parts.hmac, c.hmac) << c.text;
        EXPECT_EQ(parts.data, c.data) << c.text;
        EXPECT_EQ(parts.text, c.clear) << c.text;
    }
}

TEST(ProfileFile, Values) {
    ProfileValues v;
    // The numbers are divided by four again on reading: 8 gives Auto Pay 2, and -13 gives -3.
    // Exactly ten lines are accepted, so nine and eleven both fail, as do a number with a letter
    // in front, one beyond the range of int, and an Auto Pay value of 3.
    ASSERT_TRUE(parse_profile_values("a\nlobby\n8\n8\n8\n8\n8\n8\n8\n-13\n", v));
    EXPECT_EQ(v.channel, "lobby");
    EXPECT_EQ(v.autopay_mode, 2);
    EXPECT_EQ(v.reserved_counter, -3);  // truncated toward zero; the last line counts
    for (const char* bad :
         {"a\nlobby\n8\n8\n8\n8\n8\n8\n8\n",  // nine lines
          "a\nlobby\n8\n8\n8\n8\n8\n8\n8\n8\n8\n", "a\nlobby\nx8\n8\n8\n8\n8\n8\n8\n8\n",
          "a\nlobby\n8\n8\n8\n8\n8\n8\n8\n99999999999\n",
          "a\nlobby\n12\n8\n8\n8\n8\n8\n8\n8\n"}) {  // Auto Pay 3
        EXPECT_FALSE(parse_profile_values(bad, v)) << bad;
    }
}

// Runs the real save and load code in a temporary folder, with the payment operations, the waiting
// and the WhatsOnChain server replaced. Settings, mode, channel and hooks belong to the whole
// process, so the constructor sets them for each test and the destructor puts back defaults for
// most of them.
class ProfileSaveTest : public ::testing::Test {
  protected:
    ProfileSaveTest() {
        // Settings are reset first and then pointed at the canned server, so chain requests of a
        // load arrive at woc_.
        vn::testing::reset_settings_for_tests();
        std::string error;
        EXPECT_TRUE(apply_settings_json(
            R"({"whatsonchain": {"api_base": ")" + woc_.url("/v1/bsv/main") + R"("}})", error))
            << error;
        vn::testing::reset_profile_key_for_tests();
        vn::testing::reset_profile_state_for_tests();
        // Waits are noted and not slept, so a test can check the number and length of the pauses
        // without spending the time.
        vn::testing::set_profile_sleeper_for_tests([this](int ms) { slept_.push_back(ms); });
        set_autopay_mode(kModeOn);
        set_current_channel("lobby");
        pending_channel_record() = PendingChannelRecord{};
        set_last_broadcast_txid("");
        // The payment gate itself still runs; only what it asks of the outside is replaced. The
        // defaults let a payment through: wallet connected, no pending ban, and a balance of
        // 100000.
        vn::testing::set_payment_gate_hooks_for_tests({
            .wallet_connected = [] { return true; },
            .enforce_pending_ban = [] { return false; },
            .spendable_balance = [] { return std::int64_t{100000}; },
            .compose_and_pay =
                [this](const std::string& dest, double bsv, const std::string& data) {
                    // The profile_save mark is read at the moment of payment, because a look at
                    // the pending record after the call could not show what was selected while
                    // paying.
                    paid_.push_back({dest, std::to_string(bsv), data,
                                     std::to_string(pending_channel_record().profile_save)});
                    // Only a result that begins with "success" sets the broadcast txid. The text
                    // and the txid are separate members, so a test can have a payment succeed
                    // while no txid is reported.
                    if (pay_result_.rfind("success", 0) == 0)
                        set_last_broadcast_txid(pay_txid_);
                    return pay_result_;
                },
        });
    }
    ~ProfileSaveTest() override {
        // The hooks and the sleeper hold a pointer to this fixture, so they must be removed here,
        // before paid_ and slept_ are destroyed.
        vn::testing::reset_payment_gate_hooks_for_tests();
        vn::testing::set_profile_sleeper_for_tests(nullptr);
        vn::testing::reset_profile_state_for_tests();
        vn::testing::reset_profile_key_for_tests();
        vn::testing::reset_settings_for_tests();
        set_autopay_mode(kModeOff);
        set_last_broadcast_txid("");
    }

    std::string profile_path() const { return userinfo_path("profile_info.sav"); }

    std::string file_text(const std::string& path) const {
        std::string text;
        EXPECT_TRUE(read_file_text(path, text)) << path;
        return text;
    }

    // The start of a file in the current (encrypted) form, paid by kTxid.
    static std::string current_form_head(const std::string& hmac) {
        // Ends at "#DATA:", so a test can compare the start of a file without knowing the
        // encrypted bytes that follow.
        return "VNPROFILE1\r\n#HMAC_VER:2\r\n#TRANSACTION_ID:" + kTxid + "\r\n#HMAC:" + hmac +
               "\r\n#DATA:";
    }

    // A WhatsOnChain transaction whose first OP_RETURN part carries the HMAC.
    static std::string woc_tx_with(const std::string& hmac) {
        // The record is JSON dumped to a string inside the transaction's JSON, so the loader has
        // to parse twice. Output 0 has no opReturn member, which makes the loader go on to output
        // 1 to find the HMAC.
        nlohmann::json record = {{"hmac", hmac}, {"protocol", "Zeqo"}};
        nlohmann::json tx = {
            {"txid", kTxid},
            {"vout",
             {{{"n", 0}, {"scriptPubKey", {{"hex", "76a9"}}}},
              {{"n", 1}, {"scriptPubKey", {{"opReturn", {{"parts", {record.dump(), "x"}}}}}}}}}};
        return tx.dump();
    }

    // The order of these members matters: the environment entries take their values from dir_, so
    // it must be built first. They are also in place before the constructor body runs and the
    // first profile is saved.
    test::TempDir dir_;
    test::ScopedEnv data_{"LOCALAPPDATA", dir_.path().c_str()};
    test::ScopedEnv config_{"XDG_CONFIG_HOME", (dir_.path() + "/config").c_str()};
    test::ScopedEnv key_{"SAVE_HMAC_KEY", kKeyHex};
    test::CannedHttpServer woc_;
    std::vector<int> slept_;
    // One entry for each payment: destination, amount as text, data, and the profile_save mark at
    // that moment.
    std::vector<std::array<std::string, 4>> paid_;
    std::string pay_result_ = "success: " + kTxid;
    std::string pay_txid_ = kTxid;
};

TEST_F(ProfileSaveTest, PaidSaveWritesTheFileAndTheNextStartLoadsIt) {
    std::string out;
    {
        test::CapturedStdout captured(true);
        // A result of 2 tells that the profile is paid for, not that its file was written: a paid
        // save without a txid or with a failed write returns 2 as well. A save that pays nothing
        // because it was refused returns 1.
        EXPECT_EQ(pay_and_save_profile(kFeeAddress), 2);
        out = captured.text();
    }
    ASSERT_EQ(paid_.size(), 1u);
    EXPECT_EQ(paid_[0][0], kFeeAddress);
    // Both sides go through std::to_string, which keeps six decimals, so the amounts are compared
    // as "0.000010" and not as raw doubles.
    EXPECT_EQ(paid_[0][1], std::to_string(0.00001));
    EXPECT_EQ(paid_[0][3], "2");  // the game record is selected for this payment
    // The data paid for is the HMAC itself, 64 characters. The same value stands in the file's
    // #HMAC line, and this pair is what a later load compares.
    const std::string hmac = paid_[0][2];
    EXPECT_EQ(hmac.size(), 64u);
    EXPECT_NE(out.find("Profile saved."), std::string::npos) << out;
    // The save uses up the broadcast txid, so a later payment that reports none can't pick up this
    // one.
    EXPECT_TRUE(last_broadcast_txid().empty());
    const std::string saved = file_text(profile_path());
    EXPECT_EQ(saved.rfind(current_form_head(hmac), 0), 0u) << saved;
    struct stat st {};
    ASSERT_EQ(::stat(profile_path().c_str(), &st), 0);
    // The mask leaves the permission bits: only the owner may read and write the file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The next start: Auto Pay off and another channel until the load applies the file.
    set_autopay_mode(kModeOff);
    set_current_channel("elsewhere");
    vn::testing::reset_profile_state_for_tests();
    // The answer has to be queued before the load, which asks the server during the call. Its HMAC
    // is the one just paid, so the first try matches and no wait is noted.
    woc_.push({200, woc_tx_with(hmac), {}});
    {
        test::CapturedStdout captured(true);
        EXPECT_EQ(load_profile(), 0) << captured.text();
    }
    EXPECT_EQ(autopay_mode(), kModeOn);
    EXPECT_EQ(current_channel(), "lobby");
    EXPECT_EQ(vn::testing::profile_save_txid_for_tests(), kTxid);
    ASSERT_EQ(woc_.requests().size(), 1u);
    // The request path is the configured base with "/tx/" and the txid from the file; the closing
    // space makes sure that nothing follows the txid.
    EXPECT_EQ(woc_.requests()[0].rfind("GET /v1/bsv/main/tx/" + kTxid + " ", 0), 0u);
    EXPECT_TRUE(slept_.empty());
}

TEST_F(ProfileSaveTest, TamperedFilesAreRefusedBeforeTheChainIsAsked) {
    {
        test::CapturedStdout captured(true);
        ASSERT_EQ(pay_and_save_profile(kFeeAddress), 2);
    }
    const std::string good = file_text(profile_path());
    // The tag "#HMAC:" has six characters, so this is the first digit of the HMAC. The next offset
    // lies four characters into the data, after the six of "#DATA:".
    const std::size_t hmac_at = good.find("#HMAC:") + 6;
    const std::size_t iv_at = good.find("#DATA:") + 10;
    struct Case {
        std::size_t at;
        char to;
        const char* message;
    };
    for (const Case& c : {Case{hmac_at, 'x', "Profile integrity check failed."},
                          Case{iv_at, 'x', "Profile integrity check failed."},
                          Case{iv_at, 'z', "Could not decrypt profile. Load aborted."}}) {
        std::string bad = good;
        // One byte changed: another hex digit, or one that is no hex digit.
        bad[c.at] = c.to == 'z' ? 'z' : (bad[c.at] == '0' ? '1' : '0');
        ASSERT_TRUE(write_file_text(profile_path(), bad));
        set_autopay_mode(kModeOff);
        test::CapturedStdout captured(true);
        EXPECT_EQ(load_profile(), 1);
        EXPECT_NE(captured.text().find(c.message), std::string::npos) << captured.text();
        EXPECT_EQ(autopay_mode(), kModeOff);
        EXPECT_EQ(file_text(profile_path()), bad);  // a refused file is left as it is
    }
    // With no request made, the local checks must have come first and ended each load.
    EXPECT_TRUE(woc_.requests().empty());
}

TEST_F(ProfileSaveTest, ChainWithoutTheHmacFailsAfterSixTries) {
    {
        test::CapturedStdout captured(true);
        ASSERT_EQ(pay_and_save_profile(kFeeAddress), 2);
    }
    // The answers are well formed but carry another HMAC, and there is one for each of the six
    // tries.
    for (int i = 0; i < 6; ++i)
        woc_.push({200, woc_tx_with(std::string(64, 'f')), {}});
    set_autopay_mode(kModeOff);
    test::CapturedStdout captured(true);
    EXPECT_EQ(load_profile(), 1);
    EXPECT_NE(
        captured.text().find("On-chain integrity check failed.\n\x1b[0mThe HMAC in the profile "
                             "file does not match the On-Chain data\nin transaction " +
                             kTxid + ".\nLoad aborted.\n"),
        std::string::npos)
        << captured.text();
    EXPECT_EQ(woc_.requests().size(), 6u);
    // Six tries have five pauses between them and none after the last: 5 times 1500 ms, or 7.5
    // seconds in real use.
    EXPECT_EQ(slept_, std::vector<int>(5, 1500));
    EXPECT_EQ(autopay_mode(), kModeOff);
}

TEST_F(ProfileSaveTest, OlderFormInTheLegacyFileIsRewrittenInTheCurrentForm) {
    {
        test::CapturedStdout captured(true);
        ASSERT_EQ(pay_and_save_profile(kFeeAddress), 2);
    }
    const std::string hmac = paid_[0][2];
    // The current file has to go, so that the load turns to the older file name.
    ASSERT_EQ(std::remove(profile_path().c_str()), 0);
    const std::string legacy = userinfo_path("save_game1.sav");
    // The text opens with an empty line for the missing alias. The file has CR LF line ends while
    // the profile text is built with LF, so the HMAC matches only because the reader turns the
    // line ends into LF.
    ASSERT_TRUE(write_file_text(
        legacy, "\r\nlobby\r\n8\r\n8\r\n8\r\n8\r\n8\r\n8\r\n8\r\n8\r\n#HMAC:" + hmac +
                    "\r\n#TRANSACTION_ID:" + kTxid + "\r\n"));
    woc_.push({200, woc_tx_with(hmac), {}});
    test::CapturedStdout captured(true);
    // The profile text above (no wallet, so no alias) is what the save
    // prepared, so its HMAC matches.
    EXPECT_EQ(load_profile(), 0) << captured.text();
    // The older file is gone once its profile has been written under the current name, so the
    // clear text doesn't stay beside it.
    EXPECT_FALSE(path_exists(legacy));
    EXPECT_EQ(file_text(profile_path()).rfind("VNPROFILE1\r\n", 0), 0u);
}

// The older clear-text form found under the current name is also written
// back encrypted once it loaded: left as it was, the profile would stay in
// clear text on disk.
TEST_F(ProfileSaveTest, OlderFormUnderTheCurrentNameIsRewrittenInTheCurrentForm) {
    {
        test::CapturedStdout captured(true);
        ASSERT_EQ(pay_and_save_profile(kFeeAddress), 2);
    }
    const std::string hmac = paid_[0][2];
    const std::string clear = "\r\nlobby\r\n8\r\n8\r\n8\r\n8\r\n8\r\n8\r\n8\r\n8\r\n";
    ASSERT_TRUE(write_file_text(profile_path(),
                                clear + "#HMAC:" + hmac + "\r\n#TRANSACTION_ID:" + kTxid + "\r\n"));
    // Auto Pay is switched off so that finding it on afterwards proves the load applied the file
    // and didn't just rewrite it.
    set_autopay_mode(kModeOff);
    woc_.push({200, woc_tx_with(hmac), {}});
    test::CapturedStdout captured(true);
    EXPECT_EQ(load_profile(), 0) << captured.text();
    EXPECT_EQ(autopay_mode(), kModeOn);
    const std::string rewritten = file_text(profile_path());
    EXPECT_EQ(rewritten.rfind(current_form_head(hmac), 0), 0u) << rewritten;
    // The channel name was readable in the old text, so its absence shows that the profile is now
    // stored encrypted only.
    EXPECT_EQ(rewritten.find("lobby"), std::string::npos) << rewritten;
}

// Without a connected HD wallet the "save" command pays nothing, whatever Auto
// Pay says, says why, and gives the GUI its failure line.
TEST_F(ProfileSaveTest, SaveCommandWithoutAnHdWalletPaysNothingAndReportsTheFailure) {
    // The gate's wallet hook still answers true here, so the refusal comes from the command's own
    // check for an HD wallet. The failure line must stand on a line of its own, and the line for a
    // finished save must not appear as well.
    for (const int mode : {kModeOn, kModeOff}) {
        set_autopay_mode(mode);
        test::CapturedStdout captured(false);
        EXPECT_EQ(save_profile_command(), 1) << mode;
        const std::string out = captured.text();
        EXPECT_NE(out.find("You need to save via a connected Trel wallet.\n"), std::string::npos)
            << out;
        EXPECT_NE(out.find("\n[VN-SAVE-FAIL]\n"), std::string::npos) << out;
        EXPECT_EQ(out.find("[VN-SAVE-DONE]"), std::string::npos) << out;
    }
    EXPECT_TRUE(paid_.empty());
    EXPECT_FALSE(path_exists(profile_path()));
}

TEST_F(ProfileSaveTest, NoFileAndUnnamedChannel) {
    {
        test::CapturedStdout captured(true);
        EXPECT_EQ(load_profile(), 1);
        EXPECT_EQ(captured.text(), "No profile.\n");
    }
    // The names are trimmed before the test, so " Channel Ban " with its spaces is refused, and so
    // is a name of blanks. The refusal comes while the profile is prepared, before a payment is
    // tried.
    for (const char* channel : {"(no channel)", " Channel Ban ", "   "}) {
        set_current_channel(channel);
        test::CapturedStdout captured(true);
        EXPECT_EQ(pay_and_save_profile(kFeeAddress), 1);
        EXPECT_NE(captured.text().find("Profile save skipped: not in a named channel."),
                  std::string::npos);
        EXPECT_NE(captured.text().find("Failed to prepare profile data."), std::string::npos);
    }
    EXPECT_TRUE(paid_.empty());
}

TEST_F(ProfileSaveTest, RefusedPaymentLeavesTheOldFile) {
    {
        test::CapturedStdout captured(true);
        ASSERT_EQ(pay_and_save_profile(kFeeAddress), 2);
    }
    const std::string before = file_text(profile_path());
    pay_result_ = "error: insufficient funds.";
    // Another channel makes this profile differ from the saved one, so an unchanged file proves
    // that the refused save wrote nothing.
    set_current_channel("other");
    test::CapturedStdout captured(true);
    EXPECT_EQ(pay_and_save_profile(kFeeAddress), 1);
    EXPECT_NE(captured.text().find(
                  "\nResult: error: insufficient funds.\n\nFalling back to manual payment...\n"),
              std::string::npos);
    EXPECT_EQ(captured.text().find("Profile saved."), std::string::npos);
    EXPECT_EQ(file_text(profile_path()), before);
}

TEST_F(ProfileSaveTest, PaidSaveWithoutATxidWritesNothing) {
    // The payment still reports success, hence the result 2. No file is written, since the reader
    // treats an empty txid as missing metadata and could not load it.
    pay_txid_.clear();
    test::CapturedStdout captured(true);
    EXPECT_EQ(pay_and_save_profile(kFeeAddress), 2);
    EXPECT_FALSE(path_exists(profile_path()));
    EXPECT_EQ(captured.text().find("Profile saved."), std::string::npos);
    EXPECT_NE(captured.text().find("no transaction id was reported"), std::string::npos);
}

TEST_F(ProfileSaveTest, FailedWriteIsRetriedWithoutPayingAgain) {
    // A folder under the file's name makes the write fail without touching permissions, which
    // would not stop a privileged user.
    ASSERT_TRUE(make_private_dirs(profile_path()));  // a folder where the file goes
    {
        test::CapturedStdout captured(true);
        EXPECT_EQ(pay_and_save_profile(kFeeAddress), 2);
        EXPECT_EQ(captured.text().find("Profile saved."), std::string::npos);
        EXPECT_NE(captured.text().find("Type \"save\" again"), std::string::npos)
            << captured.text();
    }
    // Removing the folder clears the way for the second try; rmdir works only on an empty folder,
    // so the failed write can't have left a file in it.
    ASSERT_EQ(::rmdir(profile_path().c_str()), 0);
    {
        test::CapturedStdout captured(true);
        // The profile text is the same as in the paid save, so the txid of that payment is used
        // again and only the write is repeated: the result is 2, but paid_ stays at one entry.
        EXPECT_EQ(pay_and_save_profile(kFeeAddress), 2);
        EXPECT_NE(captured.text().find("Profile saved."), std::string::npos);
    }
    EXPECT_EQ(paid_.size(), 1u);
    EXPECT_NE(file_text(profile_path()).find("#TRANSACTION_ID:" + kTxid), std::string::npos);
    // A changed profile is a new save: it is paid for.
    set_current_channel("other");
    {
        test::CapturedStdout captured(true);
        EXPECT_EQ(pay_and_save_profile(kFeeAddress), 2);
    }
    EXPECT_EQ(paid_.size(), 2u);
}

}  // namespace
}  // namespace vn
