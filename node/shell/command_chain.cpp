// The command chain. The order is part of the contract with VelkoNode: a line
// reaches later handlers unless an earlier one ends the chain for it.
#include "node/shell/command_chain.h"

#include <exception>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>

#include "node/chain/indexer_choice.h"
#include "node/channels/channel_commands.h"
#include "node/core/autopay_notice.h"
#include "node/core/command_list.h"
#include "node/core/console_colours.h"
#include "node/core/program_state.h"
#include "node/core/tagged_output.h"
#include "node/core/text_helpers.h"
#include "node/feed/indexer_switch.h"
#include "node/messaging/reports.h"
#include "node/paymail/own_handle.h"
#include "node/paymail/profile_save.h"
#include "node/shell/say_command.h"
#include "node/shell/status_lines.h"
#include "node/wallet/payment_gate.h"
#include "node/wallet/pending_record.h"
#include "node/wallet/wallet_state.h"
#include "node/walletcmd/profile_status.h"
#include "node/walletcmd/wallet_registry.h"

namespace vn {
namespace {

// Offers one input line to a fixed series of handlers and contains what they throw. The handlers
// share the line through command_line(), and one may rewrite it for those that follow. run_guarded
// settles the command's name before the work starts; after a throw it clears the staged payment
// and then reports, with the detail on standard error and only the command's name for the user.
// The Auto Pay functions change the mode and write out the result.
void report_failed_command(const std::string& command, const std::string& what) {
    {
        std::lock_guard<std::recursive_mutex> hold(output_lock());
        std::cerr << "error: " << command << " failed: " << what << "\n" << std::flush;
    }
    write_out_locked(std::string(kErrorColour) + "error: " + command + " failed.\n" +
                     std::string(kReset));
}

// A command that ended half-way may have left a record staged for a payment
// it never made; the next payment must not carry it.
void clear_staged_payment() {
    pending_channel_record() = PendingChannelRecord{};
    reset_send_state();
    set_one_use_approval(kModeOff);
}

}  // namespace

std::string command_name_of(const std::string& line) {
    std::string_view name;
    for (const CommandEntry& entry : command_list()) {
        // The length test comes first, so only longer entries are matched at all, and of two
        // equally long matches the earlier in the list stays.
        if (entry.words.size() > name.size() && command_matches(line, entry.id))
            name = entry.words;
    }
    const std::string words = trim_copy(name);
    return words.empty() ? std::string("command") : words;
}

bool run_guarded(const std::function<void()>& work) {
    // Taken before the work runs, because the work may rewrite the line, as a channel join does.
    const std::string command = command_name_of(command_line());
    std::string what;
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
        // Catches thrown values that do not derive from std::exception, which carry no text to
        // show.
        what = "unknown exception";
    }
    // Comes before the report, so the staged payment is gone even if writing the message throws.
    clear_staged_payment();
    report_failed_command(command, what);
    return false;
}

void autopay_on_command() {
    // Without a connection the mode is forced off, even if it was on. A console gets a sentence;
    // otherwise the state is emitted.
    if (!trel_hd_connected()) {
        set_autopay_mode(kModeOff);
        if (stdout_is_console()) {
            write_out_locked("Connect Trel before turning Auto Pay on.\n");
        } else {
            emit_autopay_state();
        }
        return;
    }
    // When already on, only the state is repeated: the confirmation text is not shown again and
    // the reminder is not reset.
    if (autopay_mode() == kModeOn) {
        emit_autopay_state();
        return;
    }
    set_autopay_mode(kModeOn);
    reset_autopay_reminder();
    write_out_locked(
        "Auto payments enabled.\n"
        "You have confirmed that all payments will be automatically accepted and processed.\n");
    emit_autopay_state();
}

void autopay_off_command() {
    if (autopay_mode() == kModeOn) {
        set_autopay_mode(kModeOff);
        write_out_locked("Auto payments disabled.\n");
    }
    // Runs even when the mode was already off, so each "off" command is answered with the current
    // state.
    emit_autopay_state();
}

void run_command_chain() {
    std::string& line = command_line();
    if (indexer_command()) return;
    if (command_matches(line, Command::auto_pay_on)) autopay_on_command();
    if (command_matches(line, Command::auto_pay_off)) autopay_off_command();
    // The order of the tests matters: the join is tried only for a matching line, and the handle
    // is looked at only after the join succeeded.
    if (command_matches(line, Command::join_channel) && join_channel_command() &&
        !current_handle().empty()) {
        // line is a reference to the shared command line, so the later handlers see this text
        // instead of the join command, down to say_command at the end.
        line = "say I have joined this channel.";
    }
    claim_admin_command();
    channel_lookup_command(line);
    set_join_fee_command();
    list_admin_channels_command();
    leave_admin_command();
    assign_admin_command();
    ban_command();
    channel_lock_command();
    if (cmd_send_report()) return;
    presence_command();
    profile_query_command();
    avatars_command();
    if (command_matches(line, Command::display_channels)) {
        write_out_locked("Displaying channels...\n");
        return;
    }
    if (command_matches(line, Command::save_profile)) save_profile_command();
    // Only the result 2 ends the chain here and for the contacts handler; any other value lets the
    // line go on.
    if (trel_command() == 2) return;
    wallet_word_commands();
    if (contacts_commands() == 2) return;
    // Comes last, so it sees only lines that no earlier handler ended.
    say_command();
}

}  // namespace vn
