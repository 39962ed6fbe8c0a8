// Shared set-up of the wallet command tests: a fresh data folder and seal
// key per test, this process as the app "VelkoNode" of one instance, and a
// runner that feeds one command line and returns what it printed.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "node/core/data_dir.h"
#include "node/core/settings.h"
#include "node/paymail/paymail_stub_view.h"
#include "node/wallet/balances.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_state.h"
#include "node/walletcmd/wallet_registry.h"
#include "platform/durable_file.h"
#include "support/test_files.h"

namespace vn::test {

inline constexpr char kAbandonWords[] =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
    "about";

// Output of one command: the lines it printed (empty lines dropped) and
// trel_command's result.
struct CommandOutput {
    int result = 0;
    std::vector<std::string> lines;
};

inline std::vector<std::string> output_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty())
            lines.push_back(line);
    }
    return lines;
}

// "[VN-TREL]" and its fields joined by the separator.
inline std::string trel_line(std::initializer_list<std::string> fields) {
    std::string line = "[VN-TREL]";
    for (const std::string& f : fields)
        line += '\x1f' + f;
    return line;
}

// Lines for the yes/no questions the commands read from standard input.
class ScopedAnswers {
  public:
    explicit ScopedAnswers(const std::string& lines)
        : in_(lines), old_(std::cin.rdbuf(in_.rdbuf())) {}
    ~ScopedAnswers() {
        std::cin.rdbuf(old_);
        std::cin.clear();
    }
    ScopedAnswers(const ScopedAnswers&) = delete;
    ScopedAnswers& operator=(const ScopedAnswers&) = delete;

  private:
    std::istringstream in_;
    std::streambuf* old_;
};

// The "[VN-TREL]" lines of one event, split into their fields.
inline std::vector<std::vector<std::string>> trel_events(const CommandOutput& out,
                                                         const std::string& event) {
    std::vector<std::vector<std::string>> found;
    for (const std::string& line : out.lines) {
        const std::vector<std::string> fields = split_tag_fields(line);
        if (fields.size() >= 2 && fields[0] == "[VN-TREL]" && fields[1] == event)
            found.push_back(fields);
    }
    return found;
}

class WalletCommandTest : public ::testing::Test {
  protected:
    TempDir dir_;
    ScopedEnv data_{"LOCALAPPDATA", dir_.path().c_str()};
    ScopedEnv config_{"XDG_CONFIG_HOME", (dir_.path() + "/config").c_str()};
    nlohmann::json accounts_ = read_test_json("walletcmd/abandon_accounts.json")["keys"];

    void SetUp() override {
        vn::testing::reset_settings_for_tests();
        point_services_at_closed_port();
        forget_everything();
        open_wallet_registry("/opt/VelkoNode", "VelkoNode");
    }

    // A command that reaches for a service with no fake set up (the status
    // refresh, the paymail claim a restore publishes) meets a closed loopback
    // port, never the built-in hosts. A test with a fake applies the fake's
    // settings after this.
    static void point_services_at_closed_port() {
        const std::string closed = "http://127.0.0.1:1";
        const nlohmann::json overrides = {
            {"whatsonchain", {{"api_base", closed}}},
            {"arc", {{"api_base", closed}}},
            {"junglebus", {{"origin", closed}, {"websocket_url", "ws://127.0.0.1:1"}}},
            {"ordinals", {{"api_base", closed}}},
            {"operator", {{"origin", closed}}}};
        std::string why;
        ASSERT_TRUE(apply_settings_json(overrides.dump(), why)) << why;
    }
    void TearDown() override {
        // "trel peek" and the payment gate start a background status refresh.
        vn::wait_for_status_refresh();
        forget_everything();
        vn::testing::reset_settings_for_tests();
    }

    static void forget_everything() {
        vn::testing::reset_app_binding_for_tests();
        // The local host's copy of the names file: its "self" names the
        // alias a restored wallet claims.
        vn::testing::reset_stub_view_for_tests();
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        wipe_wallet_secrets();
    }

    // Runs one line through the dispatcher on a console or on the GUI pipe.
    static CommandOutput run(const std::string& line, bool console = false) {
        CommandOutput out;
        CapturedStdout captured(console);
        out.result = trel_command_line(line);
        out.lines = output_lines(captured.text());
        return out;
    }

    static std::string data_path(const std::string& name) { return data_dir() + "/" + name; }

    static std::string file_text(const std::string& path) {
        std::string text;
        EXPECT_TRUE(read_file_text(path, text)) << path;
        return text;
    }

    static nlohmann::json file_json(const std::string& path) {
        return nlohmann::json::parse(file_text(path), nullptr, false);
    }

    std::string address_at(const std::string& path) { return accounts_.at(path).at("address"); }
    std::string wif_at(const std::string& path) { return accounts_.at(path).at("wif"); }

    // Restores the standard words into a new bound wallet; its longcode.
    std::string restore_abandon() {
        CommandOutput out = run(std::string("trel restore ") + kAbandonWords);
        EXPECT_EQ(out.lines, std::vector<std::string>{
                                 trel_line({"address-hd", address_at("m/44'/236'/1'/0/0")})});
        return current_wallet_id();
    }
};

}  // namespace vn::test
