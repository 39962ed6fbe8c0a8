// Select, unbind, detach and the parked folder.
#include "node/walletcmd/wallet_selection.h"

#include <unistd.h>

#include <mutex>

#include "node/core/data_dir.h"
#include "node/core/tagged_output.h"
#include "node/wallet/keystore.h"
#include "node/wallet/trel_lines.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_state.h"
#include "node/walletcmd/app_binding.h"
#include "node/walletcmd/wallet_registry.h"

namespace vn {
namespace {

// Moves the process from one registry wallet to another, or cuts it loose from the one it has.
// Both paths wipe the loaded secrets under the wallet lock; selecting first checks that the target
// keystore can be read, while unbinding also deletes the bind file. Detaching is plain unbinding
// under another command.
bool readable_file(const std::string& path) {
    return !path.empty() && ::access(path.c_str(), R_OK) == 0;
}

}  // namespace

std::string trel_select(const std::string& id) {
    if (id.empty())
        return trel_error_line("error: no wallet id.");
    // An id that is not a single folder name, such as "..", yields an empty path, which counts as
    // unreadable, so it is turned away while the current wallet is still loaded.
    if (!readable_file(wallet_file_path(id))) {
        return trel_error_line("error: that wallet would not load.");
    }
    // Before the lock: a background scan holding results for the old wallet
    // drops them when it next takes the lock.
    trel_wallet().generation.fetch_add(1);
    std::lock_guard<std::recursive_mutex> hold(wallet_lock());
    wipe_wallet_secrets();
    set_active_wallet(id);
    if (!readable_file(keystore_path()))
        return trel_error_line("error: that wallet would not load.");
    return "success";
}

std::string trel_unbind() {
    std::lock_guard<std::recursive_mutex> hold(wallet_lock());
    ::unlink(bind_file_path().c_str());
    set_bound_wallet_id("");
    wipe_wallet_secrets();
    emit_fields_line("[VN-TREL]", "status");
    console_print("This app is no longer connected to a Trel wallet.\n");
    return "success";
}

std::string trel_detach(const std::string& /*name*/) {
    return trel_unbind();
}

std::string parked_dir() {
    const std::string path = data_dir() + "/parked";
    make_private_dirs(path);
    return path;
}

}  // namespace vn
