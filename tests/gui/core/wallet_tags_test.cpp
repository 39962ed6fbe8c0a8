// The handlers of the node's wallet and settings lines, fed lines as VNS
// prints them: the balance, the wallet commands' events and their copy boxes
// (a key only ever reaches the clipboard by the user's copy, marked secret,
// and is wiped 30 s later), Auto Pay, the indexer and channel fees.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <memory>

#include "gui/dialogs/tool_windows.h"
#include "gui/shell/gui_channel_state.h"
#include "gui/shell/line_pipeline.h"
#include "gui/shell/main_procedure.h"
#include "gui/shell/node_commands.h"
#include "gui/shell/secret_clipboard.h"
#include "gui/shell/tag_handlers.h"
#include "gui/shell/ui_flows.h"
#include "gui/shell/ui_settings.h"
#include "gui/views/look.h"
#include "tests/gui/support/gui_test_support.h"

namespace vn {
namespace {

using test::tagged;

class WalletTagsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::reset_gui_core();
        recorder_ = std::make_unique<test::PostRecorder>();
        clock_.install();
        QGuiApplication::clipboard()->clear();
        GuiHooks& hooks = gui_hooks();
        hooks.show_balance = [this](const QString& text) { balance_label_ = text; };
        hooks.show_copy_line = [this](const CopyLineRequest& r) { boxes_.push_back(r); };
        hooks.show_warning_box = [this](QObject*, const QString& title, const QString& text) {
            warnings_.append(title + QStringLiteral(" | ") + text);
        };
        hooks.show_question_box = [this](QuestionBoxKind, const QString&, const QString& text) {
            questions_.append(text);
            return answer_yes_;
        };
        hooks.open_url = [this](const QString& url) { opened_.append(url); };
    }
    void TearDown() override {
        recorder_.reset();
        test::reset_gui_core();
    }

    std::unique_ptr<test::PostRecorder> recorder_;
    test::ManualClock clock_;
    QString balance_label_;
    std::vector<CopyLineRequest> boxes_;
    QStringList warnings_, questions_, opened_;
    bool answer_yes_ = false;
};

TEST_F(WalletTagsTest, BalanceReportsSetOnlyRealAmounts) {
    struct Case {
        QString line;
        qint64 balance;  // after the line, starting from 777
        QString label;   // empty: the label was not touched
    } cases[] = {
        {tagged("[VN-BALANCE]", {"123456789"}), 123456789, QStringLiteral("1.23456789 BSV")},
        {tagged("[VN-BALANCE]", {"1000", "wallet-1"}), 1000, QStringLiteral("0.00001000 BSV")},
        {QStringLiteral("> x") + tagged("[VN-BALANCE]", {" 42 "}), 42,
         QStringLiteral("0.00000042 BSV")},
        {tagged("[VN-BALANCE]", {"0"}), 0, QStringLiteral("0.00000000 BSV")},
        {tagged("[VN-BALANCE]", {"00"}), 777, QString()},
        {tagged("[VN-BALANCE]", {"-"}), 777, QString()},
        {tagged("[VN-BALANCE]", {"many"}), 777, QString()},
        {tagged("[VN-BALANCE]", {""}), 777, QString()},
    };
    for (const Case& c : cases) {
        gui_channel_state().balance = 777;
        balance_label_.clear();
        EXPECT_TRUE(on_tag_balance(c.line)) << c.line.toStdString();
        EXPECT_EQ(gui_channel_state().balance, c.balance) << c.line.toStdString();
        EXPECT_EQ(balance_label_, c.label) << c.line.toStdString();
    }
    EXPECT_FALSE(on_tag_balance(QStringLiteral("balance 5")));
    gui_channel_state().balance = -1;
    refresh_balance_label();
    EXPECT_EQ(balance_label_, QStringLiteral("-"));
}

TEST_F(WalletTagsTest, AnAddressIsCopiedAndShown) {
    relay_node_line(tagged("[VN-TREL]", {"address", "1BoatSLRHtKNngkdXEeobR76b53LETtpyT"}));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].title, QStringLiteral("VelkoNode Trel"));
    EXPECT_EQ(boxes_[0].text, QStringLiteral("1BoatSLRHtKNngkdXEeobR76b53LETtpyT"));
    EXPECT_FALSE(boxes_[0].secret);
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("1BoatSLRHtKNngkdXEeobR76b53LETtpyT"));
    EXPECT_FALSE(secret_clipboard_armed());
}

TEST_F(WalletTagsTest, AKeyIsShownButCopiedOnlyOnRequestAndWipedAfter30Seconds) {
    const QString wif = QStringLiteral("L1aW4aubDFB7yfras2S1mN3bqg9nwySY8nkoLmJebSLD5BWv3ENZ");
    relay_node_line(tagged("[VN-TREL]", {"wif", wif}));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_TRUE(boxes_[0].secret);
    EXPECT_EQ(boxes_[0].title, QStringLiteral("VelkoNode Trel backup"));
    // Nothing copied, stored or drawn on sight.
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    EXPECT_TRUE(pipeline_state().scrollback.isEmpty());
    EXPECT_FALSE(recorder_->log.text().contains(wif));

    // The box's copy button.
    copy_secret_to_clipboard(wif);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), wif);
    EXPECT_EQ(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));

    clock_.advance_ms(kSecretClipboardMs - 80);
    frame_timer_tick(clock_.ms);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), wif);
    clock_.advance_ms(80);
    frame_timer_tick(clock_.ms);
    EXPECT_TRUE(QGuiApplication::clipboard()->text().isEmpty());
    EXPECT_FALSE(secret_clipboard_armed());
}

TEST_F(WalletTagsTest, TheWipeLeavesWhatTheUserCopiedSince) {
    copy_secret_to_clipboard(QStringLiteral("abandon ability able"));
    QGuiApplication::clipboard()->setText(QStringLiteral("my own note"));
    clock_.advance_ms(kSecretClipboardMs);
    frame_timer_tick(clock_.ms);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("my own note"));
    EXPECT_FALSE(secret_clipboard_armed());
}

TEST_F(WalletTagsTest, ASpikeOffersTheExplorerPage) {
    const QString txid = QStringLiteral("cd").repeated(32);
    for (bool yes : {false, true}) {
        answer_yes_ = yes;
        opened_.clear();
        relay_node_line(tagged("[VN-TREL]", {"spike", txid}));
        EXPECT_EQ(opened_.isEmpty(), !yes);
    }
    EXPECT_EQ(opened_, QStringList{QStringLiteral("https://whatsonchain.com/tx/") + txid});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), txid);
    EXPECT_EQ(questions_.value(0), QStringLiteral("Open this txid on WhatsOnChain?"));
}

TEST_F(WalletTagsTest, EventNamesCompareExactly) {
    gui_channel_state().balance = 5;
    for (const char* event : {"Balance", "ERROR", "Address", "mnemonic", "sent"})
        EXPECT_TRUE(on_tag_trel(tagged("[VN-TREL]", {event, "900"}))) << event;
    EXPECT_EQ(gui_channel_state().balance, 5);
    EXPECT_TRUE(boxes_.empty());
    EXPECT_TRUE(warnings_.isEmpty());
    EXPECT_TRUE(on_tag_trel(tagged("[VN-TREL]", {"balance", "900"})));
    EXPECT_EQ(gui_channel_state().balance, 900);
    EXPECT_TRUE(on_tag_trel(tagged("[VN-TREL]", {"error", "  wallet locked  "})));
    EXPECT_EQ(warnings_, QStringList{QStringLiteral("VelkoNode Trel | wallet locked")});
    EXPECT_TRUE(on_tag_trel(QStringLiteral("[VN-TREL]")));
}

TEST_F(WalletTagsTest, StatusMarksTheWalletAndKeepsAnUnknownBalance) {
    gui_channel_state().balance = 321;
    on_tag_trel(tagged("[VN-TREL]", {"status", "1Addr", "-", "hd"}));
    EXPECT_TRUE(gui_channel_state().wallet_connected);
    EXPECT_EQ(gui_channel_state().balance, 321);
    on_tag_trel(tagged("[VN-TREL]", {"status", "1Addr", "4500", "hd"}));
    EXPECT_EQ(gui_channel_state().balance, 4500);
    on_tag_trel(QStringLiteral("[VN-TREL]") + QChar(0x1f) + QStringLiteral("status"));
    EXPECT_FALSE(gui_channel_state().wallet_connected);
}

TEST_F(WalletTagsTest, IndexerAndLoadFollowTheNode) {
    struct Case {
        const char* value;
        int choice;
    } cases[] = {{"junglebus", 1},   {"ORACLE", 2}, {"oi", 2},
                 {"OracleIndex", 2}, {"woc", 0},    {"anything", 0}};
    for (const Case& c : cases) {
        EXPECT_TRUE(on_tag_indexer(tagged("[VN-INDEXER]", {c.value})));
        EXPECT_EQ(ui_settings().indexer, c.choice) << c.value;
    }
    loading_bar() = LoadingBar{};
    loading_bar().visible = false;  // the bar had gone after an earlier 100
    on_tag_load(tagged("[VN-LOAD]", {"250"}));
    EXPECT_EQ(loading_bar().target, 100);
    EXPECT_FALSE(loading_bar().visible);
    on_tag_load(tagged("[VN-LOAD]", {"-4"}));
    EXPECT_EQ(loading_bar().target, 0);
    on_tag_load(tagged("[VN-LOAD]", {" 40 "}));
    EXPECT_EQ(loading_bar().target, 40);
    EXPECT_TRUE(loading_bar().visible);
}

TEST_F(WalletTagsTest, SettingsTheNodeReportsAreKeptForTheNextStart) {
    // The first Auto Pay report, the indexer and channel lookup are the
    // node's to tell; what the GUI adopts from them is read back at its next
    // start, before the node has said anything.
    test::TempDataFolder data;
    on_tag_autopay(tagged("[VN-AUTOPAY]", {"on"}));
    on_tag_indexer(tagged("[VN-INDEXER]", {"junglebus"}));
    on_tag_lookup(tagged("[VN-LOOKUP]", {"on"}));
    ui_settings() = UiSettings{};
    load_ui_settings();
    EXPECT_TRUE(ui_settings().autopay_known);
    EXPECT_TRUE(ui_settings().autopay);
    EXPECT_EQ(ui_settings().indexer, 1);
    EXPECT_TRUE(ui_settings().lookup);
    // And back again.
    on_tag_indexer(tagged("[VN-INDEXER]", {"woc"}));
    on_tag_lookup(tagged("[VN-LOOKUP]", {"off"}));
    ui_settings() = UiSettings{};
    load_ui_settings();
    EXPECT_EQ(ui_settings().indexer, 0);
    EXPECT_FALSE(ui_settings().lookup);
}

TEST_F(WalletTagsTest, ChannelFeesAreRememberedWithinTheirRange) {
    struct Case {
        QStringList fields;
        double fee;  // negative: nothing remembered
    } cases[] = {
        {{"Lobby", "0.00100000"}, 0.001},
        {{"tiny", "0.000000001"}, 0.00001},
        {{"huge", "5"}, 1.0},
        {{"partial", "0.5xyz"}, 0.5},
        {{"neg", "-0.1"}, -1},
        {{"word", "free"}, -1},
        {{"", "0.1"}, -1},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(on_tag_channel_fee(tagged("[VN-CHANNEL-FEE]", c.fields)));
        EXPECT_DOUBLE_EQ(remembered_join_fee(c.fields.at(0)), c.fee)
            << c.fields.join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_DOUBLE_EQ(remembered_join_fee(QStringLiteral("LOBBY")), 0.001);
    EXPECT_TRUE(on_tag_channel_fee(tagged("[VN-CHANNEL-FEE]", {"nosep"})));
    EXPECT_LT(remembered_join_fee(QStringLiteral("nosep")), 0);
}

// Auto Pay: adopted from the node once, then the GUI's choice is sent back.
class AutoPayTagTest : public test::NodeBackedTest {};

TEST_F(AutoPayTagTest, TheNodeIsAdoptedOnceThenCorrected) {
    on_tag_autopay(tagged("[VN-AUTOPAY]", {"on"}));
    EXPECT_TRUE(ui_settings().autopay);
    EXPECT_TRUE(ui_settings().autopay_known);
    // The wallet is not connected: an "off" report only relabels.
    on_tag_autopay(tagged("[VN-AUTOPAY]", {"off"}));
    EXPECT_TRUE(ui_settings().autopay);
    EXPECT_TRUE(sent_lines().isEmpty());
    // Once it is, the GUI's "on" is sent back.
    on_tag_trel(tagged("[VN-TREL]", {"status", "1Addr", "10", "hd"}));
    on_tag_autopay(tagged("[VN-AUTOPAY]", {"OFF"}));
    EXPECT_EQ(sent_lines(),
              (QStringList{QStringLiteral("auto pay on"), QStringLiteral("auto pay on")}));
    // Not while the node waits for an answer, even once the node had agreed
    // (an agreement clears the last correction).
    on_tag_autopay(tagged("[VN-AUTOPAY]", {"on"}));
    set_command_hold(true);
    on_tag_autopay(tagged("[VN-AUTOPAY]", {"off"}));
    EXPECT_TRUE(held_commands().isEmpty());
    set_command_hold(false);
    EXPECT_EQ(sent_lines().size(), 2);
    // The GUI's "off" wins over the node's "on".
    ui_settings().autopay = false;
    on_tag_autopay(tagged("[VN-AUTOPAY]", {"on"}));
    EXPECT_EQ(sent_lines().last(), QStringLiteral("auto pay off"));
}

TEST_F(AutoPayTagTest, AStatusWithoutAWalletDoesNotTurnAutoPayOn) {
    // Auto Pay is on in the GUI, but the status names no wallet: the node has
    // nothing to pay with, so it is not asked to.
    on_tag_autopay(tagged("[VN-AUTOPAY]", {"on"}));
    on_tag_trel(tagged("[VN-TREL]", {"status", "", "-", ""}));
    EXPECT_FALSE(gui_channel_state().wallet_connected);
    EXPECT_TRUE(sent_lines().isEmpty());
    on_tag_trel(tagged("[VN-TREL]", {"status", "1Addr", "10", "hd"}));
    EXPECT_EQ(sent_lines(), QStringList{QStringLiteral("auto pay on")});
}

// A node that refuses Auto Pay (a wallet without HD keys is connected) keeps
// answering "off": the GUI asks again once, then leaves it, instead of the
// two sending each other the same lines for ever.
TEST_F(AutoPayTagTest, ARefusedCorrectionIsNotRepeated) {
    fake_.add_reply(QStringLiteral("auto pay on"), tagged("[VN-AUTOPAY]", {"off"}));
    int reports = 0;
    recorder_->forward = [&reports](AppPost& post) {
        reports += post.texts.value(0).startsWith(QLatin1String("[VN-AUTOPAY]")) ? 1 : 0;
        main_wnd_proc(post);
    };
    on_tag_autopay(tagged("[VN-AUTOPAY]", {"on"}));
    on_tag_trel(tagged("[VN-TREL]", {"status", "1Legacy", "10", "legacy"}));
    // The status asks for "on", the refusal is corrected once; the answer to
    // the correction is the node's last word.
    ASSERT_TRUE(test::wait_until([&] { return reports >= 2; }));
    const QStringList sent = sent_lines();
    EXPECT_EQ(sent.count(QStringLiteral("auto pay on")), 2)
        << sent.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(ui_settings().autopay);
    // Once the node agrees, a later refusal is corrected again.
    on_tag_autopay(tagged("[VN-AUTOPAY]", {"on"}));
    on_tag_autopay(tagged("[VN-AUTOPAY]", {"off"}));
    ASSERT_TRUE(test::wait_until([&] { return reports >= 3; }));
    EXPECT_EQ(sent_lines().count(QStringLiteral("auto pay on")), 3);
}

}  // namespace
}  // namespace vn
