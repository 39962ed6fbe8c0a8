// Start-up, the command loop and exit.
#include "node/shell/startup.h"

#include <curl/curl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>

#include "node/chain/indexer_choice.h"
#include "node/channels/ban_parking.h"
#include "node/channels/channel_state.h"
#include "node/core/autopay_notice.h"
#include "node/core/command_list.h"
#include "node/core/console_colours.h"
#include "node/core/program_state.h"
#include "node/core/tagged_output.h"
#include "node/feed/chain_feed.h"
#include "node/feed/indexer_switch.h"
#include "node/messaging/contacts.h"
#include "node/messaging/recall_cache.h"
#include "node/paymail/own_handle.h"
#include "node/paymail/paymail_host.h"
#include "node/paymail/profile_save.h"
#include "node/shell/command_chain.h"
#include "node/shell/status_lines.h"
#include "node/wallet/payment_gate.h"
#include "node/wallet/wallet_state.h"
#include "node/walletcmd/profile_status.h"
#include "node/walletcmd/wallet_registry.h"

namespace vn {
namespace {

void save_recall_at_exit() { recall_cache_save(); }

// The folder of the running executable: the registry instance of this app.
std::string executable_folder() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    std::string full(path, static_cast<std::size_t>(n));
    std::size_t cut = full.find_last_of('/');
    return cut == std::string::npos ? full : full.substr(0, cut);
}

}  // namespace

void process_setup(std::atomic<bool>* stop) {
    curl_global_init(CURL_GLOBAL_ALL);
    std::atexit(save_recall_at_exit);
    std::at_quick_exit(save_recall_at_exit);
    // A closed pipe from VelkoNode must end writes with an error, not the process.
    std::signal(SIGPIPE, SIG_IGN);
    if (!stdout_is_console()) install_locked_stdout();
    // The baseline reads wait on the indexer; the rest of the set-up runs
    // meanwhile.
    begin_baseline_reads();
    open_wallet_registry(executable_folder(), "VelkoNode");
    start_paymail_stub(stop);
    load_indexer_choice(stop);
}

void startup_sequence() {
    set_load_progress_enabled(true);
    emit_load_progress(4);
    write_out_locked(std::string(kSuccessColour) + "Loading profile.\n" + std::string(kReset));
    set_profile_slot(1);
    load_profile();
    reset_contact_slots();
    emit_load_progress(12);
    emit_profile_status();
    if (stdout_is_console()) {
        std::string text = "Current channel: " + current_channel() + "\n";
        std::string handle = trel_paymail_alias();
        if (!handle.empty()) text += "Current handle: " + handle + "\n";
        write_out_locked(text);
    }
    emit_autopay_state();
    emit_balance_line();
    emit_load_progress(22);
    startup_ban_check(trel_hd_connected() ? current_handle() : std::string());
    emit_load_progress(100);
    set_load_progress_enabled(false);
    write_out_locked(std::string(kWelcomeColour) + "Welcome to the Velko!\n" + std::string(kReset));
}

void command_loop() {
    std::string& line = command_line();
    for (;;) {
        if (stdout_is_console()) {
            write_out_locked(std::string(kPromptColour) + "\n>" + std::string(kReset));
        }
        // The end of input without "exit" (VelkoNode gone, or a closed
        // terminal) ends the program as "exit" does, so nothing is lost.
        if (!std::getline(std::cin, line)) return;
        run_guarded([] {
            enforce_pending_ban();
            restore_after_unban();
        });
        if (command_matches(line, Command::exit_program)) return;
        run_guarded(run_command_chain);
    }
}

void exit_program() {
    recall_cache_save();
    write_out_locked("Exiting program.\n");
    {
        std::lock_guard<std::recursive_mutex> hold(output_lock());
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
    }
    std::quick_exit(0);
}

}  // namespace vn
