// Registry binding and wallet commands. The registry is not read yet: no
// wallet is ever selected, and the trel commands are not claimed.
#include "node/walletcmd/wallet_registry.h"

#include <mutex>

#include "node/shell/data_dir.h"
#include "node/shell/tagged_output.h"

namespace vn {
namespace {
struct AppBinding {
    std::mutex lock;
    std::string instance;
    std::string app_name;
};
AppBinding& binding() {
    static AppBinding* b = new AppBinding();
    return *b;
}
}  // namespace

void open_wallet_registry(const std::string& instance, const std::string& app_name) {
    std::lock_guard<std::mutex> hold(binding().lock);
    binding().instance = instance;
    binding().app_name = app_name;
}

int trel_command() { return 1; }

std::string trel_connect() {
    emit_tag_line(tag_line("[VN-TREL]", {"connect-denied", "denied"}));
    return "error: connecting to Trel is not available.";
}

std::string trel_unbind() {
    write_out_locked("This app is no longer connected to a Trel wallet.\n");
    emit_tag_line(tag_line("[VN-TREL]", {"status"}));
    return "success";
}

std::string wallet_file_path(const std::string& wallet_id) {
    if (wallet_id.empty()) return {};
    return data_dir() + "/wallets/" + wallet_id + "/wallet.json";
}

}  // namespace vn
