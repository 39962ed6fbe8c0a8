// A selected HD wallet (the standard test words) whose paymail alias is the
// user's handle, for the governance commands that ask who the user is. Use it
// after the GovernanceWorld, which provides the data folder the file goes in;
// the seal key's folder is a private one of its own.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "node/core/data_dir.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_state.h"
#include "node/walletcmd/wallet_registry.h"
#include "platform/durable_file.h"
#include "support/test_files.h"

namespace vn::test {

class GovernanceWallet {
  public:
    GovernanceWallet() { select(""); }
    ~GovernanceWallet() { select(""); }
    GovernanceWallet(const GovernanceWallet&) = delete;
    GovernanceWallet& operator=(const GovernanceWallet&) = delete;

    // Selects a wallet whose handle is alias; an empty alias: no wallet at all.
    void use_handle(const std::string& alias) {
        if (alias.empty()) {
            select("");
            return;
        }
        const std::string id = "gov-" + alias;
        const std::string path = wallet_file_path(id);
        ASSERT_TRUE(make_private_dirs(path.substr(0, path.rfind('/'))));
        const nlohmann::json file{
            {"version", 2},
            {"mnemonic", read_test_json("wallet/hd_paths_abandon.json")["words"]},
            {"paymail", alias}};
        ASSERT_TRUE(write_file_text(path, file.dump()));
        select(id);
    }

  private:
    static void select(const std::string& id) {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        wipe_wallet_secrets();
        trel_wallet().wallet_id = id;
    }

    TempDir config_dir_;
    ScopedEnv config_{"XDG_CONFIG_HOME", config_dir_.path().c_str()};
};

}  // namespace vn::test
