// Connect request and reply files, and the polling loop.
#include "node/walletcmd/connect_handshake.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

#include "node/core/data_dir.h"
#include "node/core/json_parse.h"
#include "node/core/settings.h"
#include "node/core/tagged_output.h"
#include "node/wallet/keystore.h"
#include "node/wallet/trel_lines.h"
#include "node/wallet/wallet_state.h"
#include "node/walletcmd/app_binding.h"
#include "node/walletcmd/crlf_json.h"
#include "node/walletcmd/paymail_sync.h"
#include "node/walletcmd/wallet_program.h"
#include "node/walletcmd/wallet_registry.h"
#include "platform/durable_file.h"

namespace vn {
namespace {

using nlohmann::json;

// Links an app to a wallet by leaving a request file in a shared folder and polling for a reply
// file with the same id. trel_connect first tries the wallet it already has; failing that it
// writes the request, raises the wallet program and calls read_connect_reply until the answer is
// final or the polls run out. An approving reply that names a wallet binds it during that read, so
// load_approved_wallet afterwards loads the newly bound one. The vault role is turned away at the
// start.
constexpr auto kPollInterval = std::chrono::milliseconds(500);
// A reply is two members; a larger file is not the wallet program's answer.
constexpr off_t kReplyFileMax = 64 * 1024;

// Number of 500 ms polls in the configured wait (at least one).
long long poll_count() {
    // Rounds up: a wait of 1200 ms gives 1699 / 500 = 3 polls, and a wait of 0 still gives one.
    return std::max<long long>(1, (settings().connect_wait_ms + 499) / 500);
}

// After approval: the approved (now bound) wallet is loaded afresh.
std::string load_approved_wallet() {
    // Held from the wipe to the end of the load, so no thread that takes this lock finds the
    // wallet wiped but not yet reloaded.
    std::lock_guard<std::recursive_mutex> hold(wallet_lock());
    wipe_wallet_secrets();
    if (load_wallet()) {
        announce_trel_paymail();
        console_print("Connected to Trel wallet " + wallet_display_name(current_wallet_id()) +
                      "\n");
        return "success";
    }
    // Asked only after a failed load, to tell a locked keystore from other causes.
    if (keystore_is_locked())
        return trel_error_line("error: This wallet is locked. Open it in Trel.");
    return trel_error_line("error: approved, but the wallet would not load.");
}

bool reply_file_text(const std::string& path, std::string& text) {
    struct stat info {};
    // The size is checked before the read, so an oversized file is not pulled into memory; exactly
    // 64 KiB still passes.
    if (::stat(path.c_str(), &info) != 0 || info.st_size > kReplyFileMax)
        return false;
    return read_file_text(path, text);
}

}  // namespace

std::string connect_folder() {
    const std::string folder = data_dir() + "/connect";
    make_private_dirs(folder);
    return folder;
}

// Separates a missing "ok" (false, well formed) from one of the wrong type, such as the text
// "true" (false, not well formed).
bool json_value_ok(const json& reply, bool& well_formed) {
    well_formed = true;
    auto it = reply.find("ok");
    if (it == reply.end())
        return false;
    if (!it->is_boolean()) {
        well_formed = false;
        return false;
    }
    return it->get<bool>();
}

std::string write_connect_request() {
    if (!registry_is_app())
        return {};
    const std::string folder = connect_folder();
    const std::string id = new_wallet_id();
    json request = {{"app", registry_app_name()},
                    {"id", id},
                    {"instance", registry_instance()},
                    {"ts", static_cast<std::int64_t>(std::time(nullptr))}};
    const std::string exe = executable_path();
    // Left out, not sent empty, when the path is unknown.
    if (!exe.empty())
        request["exe"] = exe;
    // Written whole under a temporary name, so the wallet program never
    // reads a half-written request.
    if (!write_file_atomic(folder + "/" + id + ".req.json", crlf_json_text(request, false)))
        return {};
    return id;
}

// "pending" asks the caller to poll again, while "ok" and "denied" are final. A reply that cannot
// be read, is too large or does not parse stays pending, so it ends in the timeout and not in a
// denial.
std::string read_connect_reply(const std::string& request_id) {
    if (request_id.empty())
        return "denied";
    const std::string path = connect_folder() + "/" + request_id + ".rep.json";
    if (!path_exists(path))
        return "pending";
    std::string text;
    if (!reply_file_text(path, text))
        return "pending";
    json reply = parse_json_bounded(text);
    if (reply.is_discarded())
        return "pending";  // perhaps still being written
    if (!reply.is_object())
        return "denied";
    bool well_formed = true;
    const bool ok = json_value_ok(reply, well_formed);
    auto wallet = reply.find("wallet_id");
    if (!well_formed || (wallet != reply.end() && !wallet->is_string()))
        return "denied";
    if (!ok)
        return "denied";
    // Binding is a side effect of reading an approval. Without a "wallet_id", or with an empty
    // one, the old binding stays and the answer is still "ok".
    if (wallet != reply.end())
        write_bind(wallet->get<std::string>());
    return "ok";
}

std::string trel_connect() {
    if (!registry_is_app()) {
        return trel_error_line("error: connect is for apps, not the Trel vault.");
    }
    {
        // The scope frees the wallet lock before the wait; otherwise other threads would be
        // blocked for the whole polling time.
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        // An id whose wallet does not load falls through to a new request.
        if (!current_wallet_id().empty() && load_wallet()) {
            announce_trel_paymail();
            return "success";
        }
    }
    const std::string id = write_connect_request();
    if (id.empty())
        return trel_error_line("error: could not write connect request.");
    // Comes after the write, so the request is already in the folder when the program is raised.
    raise_wallet_program();
    emit_fields_line("[VN-TREL]", "connect-pending", "Approve the connect in Trel.");
    console_print("Waiting for Trel to approve this app...\n");
    for (long long poll = poll_count(); poll > 0; --poll) {
        // Sleeps before each look, the first included, so three polls take at least 1.5 s.
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + kPollInterval);
        const std::string state = read_connect_reply(id);
        if (state == "ok")
            return load_approved_wallet();
        if (state == "denied") {
            emit_fields_line("[VN-TREL]", "connect-denied", "denied");
            return trel_error_line("error: connect denied in Trel.");
        }
    }
    // A timeout shares the tag of a denial; the last field tells them apart.
    emit_fields_line("[VN-TREL]", "connect-denied", "timeout");
    return trel_error_line(
        "error: Trel did not approve in time. Open Trel and try Connect again.");
}

}  // namespace vn
