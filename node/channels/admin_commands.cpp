// The admin commands: claim a free channel (1 BSV to the admin address), set
// its join fee, list the channels the user administers, leave the role or
// hand it to another handle. Each paid one asks once, posts one admin record
// through the payment gate and leaves the pending record reset.
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "node/channels/admin_records.h"
#include "node/channels/channel_commands.h"
#include "node/channels/channel_lock.h"
#include "node/channels/channel_state.h"
#include "node/channels/governance_notices.h"
#include "node/channels/governance_steps.h"
#include "node/channels/join_channel.h"
#include "node/channels/record_source.h"
#include "node/core/command_list.h"
#include "node/core/program_state.h"
#include "node/core/tagged_output.h"
#include "node/core/text_helpers.h"
#include "node/paymail/own_handle.h"
#include "node/wallet/payment_gate.h"
#include "node/wallet/pending_record.h"

namespace vn {
namespace {

constexpr const char* kNotNamedChannelText =
    "You are not in a named channel. Join a channel first.\n";
constexpr const char* kNoAdminChannelText = "That channel cannot have an admin.\n";

// Posts one admin record (claim or leave) through the gate with the one-use
// approval, then resets what it set whatever the outcome.
std::string post_admin_record(bool claim, const std::string& channel, const std::string& handle,
                              double fee, std::int64_t sats, const std::string& memo) {
    PendingChannelRecord& slots = pending_channel_record();
    // 2 posts a claim and 3 a leave. A join fee change and an assignment also go out as claims,
    // with their own fee or handle filled in.
    slots.admin_mode = claim ? 2 : 3;
    slots.admin_channel = channel;
    slots.admin_handle = handle;
    slots.join_fee = fee;
    // The approval covers just the gate call below and is switched off right after it. Each
    // command has already asked its question by the time it gets here.
    set_one_use_approval(kModeOn);
    // The answer is held in a local so that the shared record is reset before a caller looks at
    // the outcome.
    const std::string answer = payment_gate(role_addresses("admin").current, sats, memo, "");
    slots.admin_mode = 1;
    slots.admin_channel.clear();
    slots.admin_handle.clear();
    set_one_use_approval(kModeOff);
    return answer;
}

// Posts the record; on success resets the admin scan cache, else prints the
// failure head and the gate's answer.
bool admin_record_posted(bool claim, const std::string& channel, const std::string& handle,
                         double fee, std::int64_t sats, const std::string& memo,
                         const std::string& failure_head) {
    const std::string result = post_admin_record(claim, channel, handle, fee, sats, memo);
    if (!gate_answer_ok(result)) {
        print_not_posted(failure_head, result);
        return false;
    }
    // Later lookups must not be answered from a scan taken before this record was posted. A failed
    // post changes nothing on the chain side of that cache, so it is left alone.
    reset_admin_scan_cache();
    return true;
}

// The admin of a channel by a fresh scan; -1 when it cannot tell.
int scanned_admin_of(const std::string& channel, std::string& admin, double& fee) {
    AdminScan scan;
    const bool ok = admin_scan_cached(false, kAdminScanLimit, scan);
    // Set before the early return, so the caller's fee holds the minimum even when the scan cannot
    // tell.
    fee = kMinJoinFeeBsv;
    // Only a failed scan without a single record counts as unknown here. One that failed but still
    // brought records is judged by those records.
    if (!ok && scan.records.empty())
        return -1;
    return scanned_channel_admin(scan, channel, admin, fee);
}

// The current channel, trimmed and made current, when it is a named one.
bool named_current_channel(std::string& channel) {
    channel = trim_spaces(current_channel());
    if (is_unnamed_channel(channel)) {
        write_out_locked(kNotNamedChannelText);
        return false;
    }
    // The trimmed name is written back so that the current channel and the name the command goes
    // on to post are the same text.
    set_current_channel(channel);
    return true;
}

std::string bsv8(double amount) {
    return join_fee_text(amount);
}

// Accepts upper and lower case digits, and exactly 64 of them; the channel listing uses it to
// leave out names of that form.
bool is_hex64(const std::string& text) {
    return text.size() == 64 &&
           text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// "leave admin <channel>" / "assign admin <rest>": the rest after the prefix,
// trimmed; false (usage printed) when the line is the bare words or empty.
bool command_rest(const std::string& line, Command command, const std::string& usage,
                  std::string& rest, bool& mine) {
    // Set before any return: both a line for another command and a usage error give false, and
    // this flag tells them apart.
    mine = command_matches(line, command);
    if (!mine)
        return false;
    const std::string_view words = command_words(command);
    // The bare words are tested first because substr would throw when asked to start one past the
    // end of the line. For "leave admin lobby" the cut starts at 12 and gives "lobby".
    rest = line == words ? std::string() : trim_spaces(line.substr(words.size() + 1));
    if (rest.empty()) {
        write_out_locked(usage);
        return false;
    }
    return true;
}

}  // namespace

// Runs the checks that cost nothing first, then the scan for an existing admin, then the question,
// and pays only after a yes. A line that isn't this command returns without output, as in the
// other commands here.
void claim_admin_command() {
    if (!command_matches(command_line(), Command::claim_channel_admin))
        return;
    std::string channel;
    // The order matters: the first call fills in the channel that the rest of the command works
    // with, and a failed check stops the ones after it.
    if (!named_current_channel(channel) || !governance_autopay_on() ||
        !governance_wallet_connected() || !governance_handle_known())
        return;
    const std::string handle = current_handle();
    write_out_locked("Checking whether channel \"" + channel + "\" already has an admin...\n");
    std::string admin;
    double fee = kMinJoinFeeBsv;
    const int found = scanned_admin_of(channel, admin, fee);
    // An unreadable scan must not pass for a free channel, or the user would pay to claim one that
    // may already have an admin.
    if (found < 0) {
        write_out_locked("Could not check existing admin claims. Try again in a moment.\n");
        return;
    }
    if (found == 1) {
        if (same_handle(admin, handle)) {
            write_out_locked("You are already admin of channel \"" + channel + "\".\n");
        } else {
            std::string text = "Channel \"" + channel + "\" is already claimed";
            // The handle comes from a scanned record, so it is cleaned for the console before
            // printing. If cleaning leaves nothing, the refusal names no owner.
            if (!clean_handle(admin).empty())
                text += " by @" + clean_console_text(clean_handle(admin));
            write_out_locked(text + ". Claim rejected.\n");
        }
        return;
    }
    // Formatted from the same constant that is handed to the gate below, so the price shown and
    // the amount paid cannot drift apart.
    const std::string price = format_bsv_from_sats(kAdminClaimSats);
    write_out_locked("Claiming admin of \"" + channel + "\" costs " + price + " BSV.\n");
    // A console user sees a prompt, while another reader of the output gets the channel and price
    // as a tag line. Both answer through standard input.
    if (stdout_is_console())
        write_out_locked("Proceed with admin claim? (yes / no): ");
    else
        emit_tag_line(tag_line("[VN-CLAIM-ADMIN]", {channel, price}));
    std::string answer;
    // A closed input counts as an empty answer and therefore cancels the claim; nothing is paid
    // without a yes.
    if (!std::getline(std::cin, answer))
        answer.clear();
    answer = to_lower_copy(answer);
    if (answer != "yes" && answer != "y") {
        write_out_locked("Admin claim cancelled.\n");
        return;
    }
    // The handle is left empty because the user claims for their own handle; only an assignment
    // names another one.
    if (!admin_record_posted(true, channel, "", kMinJoinFeeBsv, kAdminClaimSats, "Admin claim",
                             "Admin claim was not posted.\n"))
        return;
    write_out_locked("You claimed admin of channel \"" + channel + "\" as @" + handle + ".\n");
    if (!stdout_is_console())
        emit_tag_line(tag_line("[VN-ADMIN-ADD]", {channel}));
    emit_channel_fee(channel, kMinJoinFeeBsv);
}

void set_join_fee_command() {
    const std::string& line = command_line();
    // Two spellings lead here. If the longer one doesn't match, the shorter is assumed and tested
    // just below; the one chosen also decides how many characters are cut off before the amount.
    const Command command =
        command_matches(line, Command::set_join_fee) ? Command::set_join_fee : Command::join_fee;
    if (!command_matches(line, command))
        return;
    const std::string_view words = command_words(command);
    // Besides printing the usage, this keeps the substr below from starting past the end of the
    // line.
    if (line == words) {
        write_out_locked("Usage: set join fee <amount in BSV>  (min 0.00001, max 1)\n");
        return;
    }
    const std::string text = line.substr(words.size() + 1);
    double fee = 0;
    if (!parse_bsv_amount(trim_spaces(text), fee))
        return;  // not an amount: the operator lookup's "join fee <channel>"
    // Both bounds are themselves allowed. The check comes before any scan or question, so a fee
    // out of range costs no lookup.
    if (fee < kMinJoinFeeBsv || fee > kMaxJoinFeeBsv) {
        write_out_locked("Join fee must be between 0.00001 and 1 BSV.\n");
        return;
    }
    std::string channel;
    if (!named_current_channel(channel) || !governance_autopay_on() ||
        !governance_wallet_connected())
        return;
    write_out_locked("Checking admin status for \"" + channel + "\"...\n");
    std::string admin;
    const int is_admin = is_admin_of(channel, admin);
    // The result has three cases: negative means the lookup could not tell, zero that someone else
    // or nobody is admin, positive that the user is. The first two stop the command with different
    // texts.
    if (is_admin <= 0) {
        write_out_locked(is_admin < 0 ? kVerifyAdminUnknownText
                                      : "Only the channel admin can set a join fee.\n");
        return;
    }
    if (!posts_as_admin(channel, admin))
        return;
    const std::string question = "Posting join fee " + bsv8(fee) + " BSV for \"" + channel +
                                 "\" costs " + governance_fee_text() + " BSV to record on-chain.";
    if (!confirm_prompt("Set join fee", question, question + "\nProceed? (yes / no): ")) {
        write_out_locked("Join fee update cancelled.\n");
        return;
    }
    // Two amounts are in play: the join fee is only written into the record, while the payment is
    // the fixed governance fee. The record goes out as a claim of the same channel carrying the
    // new fee.
    if (!admin_record_posted(true, channel, "", fee, kGovernanceFeeSats, "Admin join fee",
                             "Join fee was not posted.\n"))
        return;
    write_out_locked("Join fee for \"" + channel + "\" is now " + bsv8(fee) + " BSV.\n");
    emit_channel_fee(channel, fee);
}

// Scans the admin records, builds the table of current admins from them and prints the channels
// whose entry is one of the user's own handles.
void list_admin_channels_command() {
    const std::string& line = command_line();
    if (!command_matches(line, Command::list_admin_channels) &&
        !command_matches(line, Command::admin_channels))
        return;
    if (!governance_handle_known())
        return;
    if (stdout_is_console())
        write_out_locked("Looking up channels you admin as @" + current_handle() + "...\n");
    AdminScan scan;
    // A scan that missed a listing or a record is no answer: a list made of
    // the rest would read as complete, and the GUI would drop from its saved
    // list the channels whose claims were not read.
    if (!admin_scan_cached(true, kAdminScanLimit, scan) || !admin_scan_whole(scan)) {
        write_out_locked("Could not look up admin claims. Try again in a moment.\n");
        if (!stdout_is_console())
            emit_tag_line("[VN-ADMIN-FAIL]");
        return;
    }
    const AdminTable table = build_admin_table(scan.records, chain_end());
    std::vector<std::pair<std::string, double>> mine;
    std::set<std::string> listed;
    // Walked from the last record back, so a channel is shown as its last record spells it: with
    // "Lobby" followed by "lobby", the list shows "lobby" once.
    for (auto r = scan.records.rbegin(); r != scan.records.rend(); ++r) {
        const std::string name = trim_spaces(r->channel);
        const std::string key = to_lower_copy(name);
        auto entry = table.find(key);
        // The table entry decides who is admin, not the record at hand, so a claim that has since
        // been superseded adds nothing. The insert stands last so that only channels passing the
        // other tests are marked as listed.
        if (entry == table.end() || !is_own_handle(entry->second.handle) || is_hex64(key) ||
            is_hex64(name) || !listed.insert(key).second)
            continue;
        mine.emplace_back(name, entry->second.join_fee);
    }
    if (stdout_is_console()) {
        std::string text =
            mine.empty() ? "You are not admin of any channels.\n" : "Channels you admin:\n";
        for (const auto& [name, fee] : mine)
            text += "  " + clean_console_text(name) + "\n";
        write_out_locked(text);
        return;
    }
    // With no channels the block still has its begin and end lines, which sets an empty answer
    // apart from the failure tag above. It is built whole and emitted in one call.
    std::string block = "[VN-ADMIN-BEGIN]\n";
    for (const auto& [name, fee] : mine)
        block += tag_line("[VN-ADMIN-CH]", {name, join_fee_text(fee)}) + "\n";
    block += "[VN-ADMIN-END]\n";
    emit_tag_block(block);
}

// Checks the role, asks, deals with the channel's lock, posts the leave record and only then
// reports the channel as dropped.
void leave_admin_command() {
    std::string channel;
    bool mine = false;
    if (!command_rest(command_line(), Command::leave_admin, "Usage: leave admin <channel>\n",
                      channel, mine))
        return;
    if (is_unnamed_channel(channel)) {
        write_out_locked(kNoAdminChannelText);
        return;
    }
    if (!governance_autopay_on() || !governance_wallet_connected() || !governance_handle_known())
        return;
    if (stdout_is_console())
        write_out_locked("Checking admin status for \"" + channel + "\"...\n");
    std::string admin;
    const int is_admin = is_admin_of(channel, admin);
    if (is_admin <= 0) {
        write_out_locked(is_admin < 0 ? std::string(kVerifyAdminUnknownText)
                                      : "You are not the admin of \"" + channel + "\".\n");
        return;
    }
    if (!posts_as_admin(channel, admin))
        return;
    const std::string question = "Leaving admin of \"" + channel +
                                 "\" posts to the admin address and costs " +
                                 governance_fee_text() + " BSV.";
    if (!confirm_prompt("Leave admin", question, question + "\nProceed? (yes / no): ")) {
        write_out_locked("Leave admin cancelled.\n");
        return;
    }
    // Comes after the yes and before the leave record, while the user still holds the role. When
    // it returns false, the leave is neither posted nor paid.
    if (!remove_lock_on_admin_change(channel))
        return;
    if (!admin_record_posted(false, channel, "", kMinJoinFeeBsv, kGovernanceFeeSats, "Admin leave",
                             "Admin leave was not posted.\n"))
        return;
    write_out_locked("You left admin of channel \"" + channel + "\".\n");
    emit_admin_drop(channel);
}

// Hands the role over by posting a claim that names the new handle and carries the channel's
// present join fee.
void assign_admin_command() {
    constexpr const char* kUsage = "Usage: assign admin <channel> <handle>\n";
    std::string rest;
    bool mine = false;
    if (!command_rest(command_line(), Command::assign_admin, kUsage, rest, mine))
        return;
    // Split at the last blank, so a channel name may contain spaces: "my room @bob" gives the
    // channel "my room" and the handle part "@bob".
    const std::size_t cut = rest.find_last_of(" \t");
    if (cut == std::string::npos) {
        write_out_locked(kUsage);
        return;
    }
    const std::string channel = trim_spaces(rest.substr(0, cut));
    const std::string new_admin = clean_handle(trim_spaces(rest.substr(cut + 1)));
    // Checked after cleaning, since a handle part that cleans down to nothing would otherwise be
    // posted as an empty handle, which is how a claim for oneself looks.
    if (channel.empty() || new_admin.empty()) {
        write_out_locked(kUsage);
        return;
    }
    if (is_unnamed_channel(channel)) {
        write_out_locked(kNoAdminChannelText);
        return;
    }
    if (!governance_autopay_on() || !governance_wallet_connected() || !governance_handle_known())
        return;
    if (same_handle(new_admin, current_handle())) {
        write_out_locked("You are already admin of \"" + channel + "\".\n");
        return;
    }
    if (stdout_is_console())
        write_out_locked("Checking admin status for \"" + channel + "\"...\n");
    std::string admin;
    double fee = kMinJoinFeeBsv;
    // This scan is used because it also yields the channel's join fee, which the new record has to
    // repeat.
    const int found = scanned_admin_of(channel, admin, fee);
    if (found < 0) {
        write_out_locked(kVerifyAdminUnknownText);
        return;
    }
    // Zero means the channel has no admin at all; otherwise the admin found must be one of the
    // user's own handles.
    if (found == 0 || !is_own_handle(admin)) {
        write_out_locked("You are not the admin of \"" + channel + "\".\n");
        return;
    }
    if (!posts_as_admin(channel, admin))
        return;
    const std::string question = "Assigning admin of \"" + channel + "\" to @" + new_admin +
                                 " posts to the admin address and costs " + governance_fee_text() +
                                 " BSV.";
    if (!confirm_prompt("Assign admin", question, question + "\nProceed? (yes / no): ")) {
        write_out_locked("Assign admin cancelled.\n");
        return;
    }
    // As with leaving, the lock is handled while the role is still the user's, and a false result
    // stops the handover before anything is paid.
    if (!remove_lock_on_admin_change(channel))
        return;
    // Passing the scanned fee keeps the channel's price through the handover; the minimum here
    // would reset a fee of 0.5 BSV to 0.00001.
    if (!admin_record_posted(true, channel, new_admin, fee, kGovernanceFeeSats, "Admin assign",
                             "Admin assign was not posted.\n"))
        return;
    write_out_locked("You assigned admin of \"" + channel + "\" to @" + new_admin + ".\n");
    // Reached only once the record is posted, so neither the dropped channel nor the notice to the
    // new admin can announce a handover that the gate refused.
    emit_admin_drop(channel);
    notify_admin_assigned(channel, new_admin, current_handle());
}

}  // namespace vn
