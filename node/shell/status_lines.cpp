// The small console commands of the chain.
#include "node/shell/status_lines.h"

#include <sstream>
#include <string>
#include <vector>

#include "node/channels/channel_state.h"
#include "node/core/command_list.h"
#include "node/core/console_colours.h"
#include "node/core/program_state.h"
#include "node/core/tagged_output.h"
#include "node/core/text_helpers.h"
#include "node/messaging/contacts.h"
#include "node/messaging/peer_keys.h"
#include "node/paymail/paymail_names.h"
#include "node/wallet/balances.h"
#include "node/wallet/payment_gate.h"
#include "node/wallet/wallet_state.h"
#include "node/walletcmd/profile_status.h"
#include "node/walletcmd/wallet_registry.h"

namespace vn {

// Answers the small console commands by matching the shared command line, calling the wallet,
// contact or channel code and printing the outcome. The handlers that return a number give 2 for a
// line they took, even when they refused it, and 1 for one they did not claim. The other two
// return nothing and simply do nothing on a foreign line.
void profile_query_command() {
    if (!command_matches(command_line(), Command::profile_query)) return;
    std::string text = "Current channel: " + current_channel() + "\n";
    std::string handle = trel_paymail_alias();
    if (!handle.empty()) text += "Current handle: " + handle + "\n";
    text += autopay_mode() == kModeOn ? "Auto payments enabled.\n" : "Auto payments disabled.\n";
    write_out_locked(text);
}

void avatars_command() {
    const std::string& line = command_line();
    if (!command_matches(line, Command::avatars) || stdout_is_console()) return;
    std::istringstream words(line.substr(command_words(Command::avatars).size()));
    std::vector<std::string> handles;
    std::string word;
    // The count is tested before the read, so at most 20 handles are collected and later words are
    // ignored. A word that is nothing but handle marks does not use up a place.
    while (handles.size() < 20 && words >> word) {
        const std::string_view handle = without_handle_marks(word);
        if (!handle.empty())
            handles.emplace_back(handle);
    }
    emit_avatar_lines(handles);
}

int wallet_word_commands() {
    const std::string& line = command_line();
    if (command_matches(line, Command::link_wallet)) {
        write_out_locked("Use Trel to create or restore a wallet, then Connect in this app.\n");
        trel_connect();
        return 2;
    }
    if (command_matches(line, Command::unlink_wallet)) {
        trel_unbind();
        // The cached keys and the handle belong to the wallet just unbound, so both are cleared
        // before the profile status is reported.
        clear_own_key_cache();
        set_my_handle("");
        emit_profile_status();
        write_out_locked("Trel unbound.\n");
        return 2;
    }
    if (command_matches(line, Command::wallet_balance)) {
        if (!trel_hd_connected()) {
            write_out_locked("Connect Trel first.\n");
            return 2;
        }
        write_out_locked("Checking Trel balance...\n");
        std::int64_t sats = spendable_balance_sats();
        // Only a negative amount means the lookup failed; zero is a real balance and is printed as
        // one.
        if (sats < 0) {
            write_out_locked("Could not retrieve balance. Try again in a moment.\n");
        } else {
            write_out_locked("Spendable balance: " + format_bsv_from_sats(sats) + " BSV (" +
                             std::to_string(sats) + " sats)\n");
        }
        return 2;
    }
    return 1;
}

int contacts_commands() {
    const std::string& line = command_line();
    struct Word {
        Command command;
        void (*run)(const std::string&);
    };
    // Each contact word is paired with its handler, so a new word that takes an argument needs
    // only a new row. The first match wins.
    static constexpr Word kWords[] = {{Command::block_handle, cmd_block},
                                      {Command::unblock_handle, cmd_unblock},
                                      {Command::friend_handle, cmd_friend},
                                      {Command::unfriend_handle, cmd_unfriend}};
    for (const Word& w : kWords) {
        if (command_matches(line, w.command)) {
            // The handler receives everything after the command words, not trimmed here.
            w.run(line.substr(command_words(w.command).size()));
            return 2;
        }
    }
    if (command_matches(line, Command::list_contacts)) {
        cmd_list_contacts();
        return 2;
    }
    return 1;
}

}  // namespace vn
