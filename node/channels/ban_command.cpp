// "ban", "unban" and "list banned" for the admin of the current channel. A
// ban or unban is checked strictly against the chain before it is paid: a
// recent ban transaction that cannot be read refuses it rather than posting
// on partial data.
#include <string>

#include "node/channels/admin_records.h"
#include "node/channels/ban_records.h"
#include "node/channels/channel_commands.h"
#include "node/channels/channel_state.h"
#include "node/channels/governance_notices.h"
#include "node/channels/governance_steps.h"
#include "node/channels/presence_posts.h"
#include "node/channels/record_source.h"
#include "node/core/command_list.h"
#include "node/core/program_state.h"
#include "node/core/tagged_output.h"
#include "node/core/text_helpers.h"
#include "node/wallet/payment_gate.h"
#include "node/wallet/pending_record.h"

namespace vn {
namespace {

// Hands the record's details to the payment through the shared pending slots rather than as
// arguments: they are filled first, then the gate is called, and its answer is returned for the
// caller to judge with gate_answer_ok. ban_flag is 2 only while the gate runs.
std::string post_ban_record(bool ban, const std::string& channel, const std::string& handle) {
    PendingChannelRecord& slots = pending_channel_record();
    slots.ban_flag = 2;
    slots.ban_channel = channel;
    slots.ban_handle = handle;
    slots.ban_status = ban ? "banned" : "unbanned";
    // The user has already agreed at the prompt in ban_or_unban. The approval is on for this one
    // gate call and switched off whatever the answer, so that it cannot carry over to a later
    // payment.
    set_one_use_approval(kModeOn);
    const std::string answer = payment_gate(role_addresses("ban").current, kGovernanceFeeSats,
                                            ban ? "Channel ban" : "Channel unban", "");
    slots.ban_flag = 1;
    slots.ban_channel.clear();
    set_one_use_approval(kModeOff);
    return answer;
}

// The leave record that drops a banned handle from "Users present", tried twice.
void post_leave_for_banned(const std::string& channel, const std::string& handle) {
    // The second call runs only when the first returned false, so a leave that went through is not
    // posted again.
    if (post_presence(false, channel, handle, true) || post_presence(false, channel, handle, true))
        return;
    write_out_locked(
        "Banned, but the leave post failed. They may still appear in Users present.\n");
}

// Goes from the cheap local checks to the chain checks, then the prompt, then the payment. Each
// refusal returns before post_ban_record, so nothing is posted until the user has said yes.
void ban_or_unban(bool ban, const std::string& handle) {
    const std::string channel = trim_spaces(current_channel());
    if (is_unnamed_channel(channel)) {
        write_out_locked("You are not in a named channel. Join a channel first.\n");
        return;
    }
    set_current_channel(channel);
    if (!governance_autopay_on() || !governance_wallet_connected())
        return;
    write_out_locked("Checking admin status for \"" + channel + "\"...\n");
    std::string admin;
    // This scans afresh instead of using the 20-second cache, and unconfirmed admin records count
    // too. A negative answer is kept apart from 0 because an unread record may be the claim or
    // hand-over that decides the channel.
    const int is_admin = is_admin_of(channel, admin);
    if (is_admin < 0) {
        write_out_locked("Could not verify channel admin. Try again in a moment.\n");
        return;
    }
    if (is_admin == 0) {
        write_out_locked("You are not the admin of this channel.\n");
        return;
    }
    if (!posts_as_admin(channel, admin))
        return;
    if (ban && same_handle(admin, handle)) {
        write_out_locked("You cannot ban yourself from a channel you admin.\n");
        return;
    }
    write_out_locked("Checking whether @" + handle +
                     (ban ? " is already banned from \"" : " is banned from \"") + channel +
                     "\"...\n");
    bool complete = false;
    int recent_failures = 0;
    // Only the answer's sign and value decide here: below 0 is unknown and stops both commands,
    // while 1 stops a ban and 0 an unban, as the fee would buy no change.
    const int banned = is_banned_in(handle, channel, true, complete, recent_failures);
    if (banned < 0) {
        write_out_locked(kBanCheckUnknownText);
        return;
    }
    if (ban && banned == 1) {
        write_out_locked("@" + handle + " is already banned from \"" + channel + "\".\n");
        return;
    }
    if (!ban && banned == 0) {
        write_out_locked("@" + handle + " is not banned from \"" + channel + "\".\n");
        return;
    }
    const std::string fee = governance_fee_text();
    bool present = false;
    std::string question;
    if (ban) {
        // With channel lookup off, no lookup is made and no leave is posted. Otherwise any nonzero
        // answer counts as present. The same flag adds the second fee to the question and later
        // triggers the leave post, so the user is told of that cost beforehand.
        present = channel_lookup_on() && is_present_in(channel, handle) != 0;
        question = "Ban @" + handle + " from \"" + channel + "\" for " + fee + " BSV";
        if (present)
            question += " plus " + fee + " BSV to remove them from Users present";
        question += "?";
    } else {
        question = "Unban @" + handle + " from \"" + channel + "\" for " + fee + " BSV?";
    }
    if (!confirm_prompt(ban ? "Ban" : "Unban", question, question + "\nProceed? (yes / no): ")) {
        write_out_locked(ban ? "Ban cancelled.\n" : "Unban cancelled.\n");
        return;
    }
    const std::string answer = post_ban_record(ban, channel, handle);
    // Returning here also skips the leave post, so a handle whose ban was not posted stays in
    // "Users present".
    if (!gate_answer_ok(answer)) {
        print_not_posted(std::string(ban ? "Ban" : "Unban") + " was not posted.\n", answer);
        return;
    }
    write_out_locked("@" + handle +
                     (ban ? " has been banned from \"" : " has been unbanned from \"") + channel +
                     "\".\n");
    if (ban && present)
        post_leave_for_banned(channel, handle);
    // Reached after a ban or an unban, even when the leave post failed, since the ban itself
    // stands by then.
    if (!stdout_is_console())
        ban_list_command();
}

}  // namespace

void ban_command() {
    const std::string& line = command_line();
    if (command_matches(line, Command::list_banned)) {
        ban_list_command();
        return;
    }
    // For "ban $bob" the word has 3 characters, so the handle is read from index 4 and "$bob"
    // becomes "bob". A bare "ban" is handled apart, because substr(4) on 3 characters would throw;
    // its empty handle leads to the usage text.
    for (const bool ban : {true, false}) {
        const Command command = ban ? Command::ban : Command::unban;
        const std::string word(command_words(command));
        if (!command_matches(line, command))
            continue;
        // Without its marks, as readers compare handles: "$bob" would never
        // match bob.
        const std::string handle(
            line == word ? std::string_view()
                         : without_handle_marks(clean_handle(line.substr(word.size() + 1))));
        if (handle.empty()) {
            write_out_locked("Usage: " + word + " <handle>\n");
            return;
        }
        ban_or_unban(ban, handle);
        return;
    }
}

}  // namespace vn
