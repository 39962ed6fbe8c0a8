// The small console commands of the chain.
#include "node/shell/status_lines.h"

#include <sstream>
#include <string>
#include <vector>

#include "node/channels/channel_state.h"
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
namespace {

bool starts_with(const std::string& s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

void profile_query_command() {
    if (command_line() != "?profile") return;
    std::string text = "Current channel: " + current_channel() + "\n";
    std::string handle = trel_paymail_alias();
    if (!handle.empty()) text += "Current handle: " + handle + "\n";
    text += autopay_mode() == kModeOn ? "Auto payments enabled.\n" : "Auto payments disabled.\n";
    write_out_locked(text);
}

void avatars_command() {
    const std::string& line = command_line();
    if (line.size() < 8 || !starts_with(line, "avatars ") || stdout_is_console()) return;
    std::istringstream words(line.substr(8));
    std::vector<std::string> handles;
    std::string word;
    while (handles.size() < 20 && words >> word) {
        std::size_t start = word.find_first_not_of("@$");
        if (start != std::string::npos) handles.push_back(word.substr(start));
    }
    emit_avatar_lines(handles);
}

int wallet_word_commands() {
    const std::string& line = command_line();
    if (line == "link wallet") {
        write_out_locked("Use Trel to create or restore a wallet, then Connect in this app.\n");
        trel_connect();
        return 2;
    }
    if (line == "unlink wallet") {
        trel_unbind();
        clear_own_key_cache();
        set_my_handle("");
        emit_profile_status();
        write_out_locked("Trel unbound.\n");
        return 2;
    }
    if (line == "wallet balance") {
        if (!trel_hd_connected()) {
            write_out_locked("Connect Trel first.\n");
            return 2;
        }
        write_out_locked("Checking Trel balance...\n");
        std::int64_t sats = spendable_balance_sats();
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
        std::string_view prefix;
        void (*run)(const std::string&);
    };
    static constexpr Word kWords[] = {{"block ", cmd_block},
                                      {"unblock ", cmd_unblock},
                                      {"friend ", cmd_friend},
                                      {"unfriend ", cmd_unfriend}};
    for (const Word& w : kWords) {
        if (starts_with(line, w.prefix)) {
            w.run(line.substr(w.prefix.size()));
            return 2;
        }
    }
    if (line == "list contacts") {
        cmd_list_contacts();
        return 2;
    }
    return 1;
}

}  // namespace vn
