// Ban list, admin tags and the admin-assigned notice.
#include "node/channels/governance_notices.h"

#include <algorithm>
#include <map>

#include "node/channels/admin_records.h"
#include "node/channels/ban_records.h"
#include "node/channels/channel_state.h"
#include "node/channels/governance_record.h"
#include "node/channels/governance_steps.h"
#include "node/channels/join_channel.h"
#include "node/core/tagged_output.h"
#include "node/core/text_helpers.h"
#include "node/messaging/chat_display.h"
#include "node/messaging/pending_chat.h"
#include "node/paymail/own_handle.h"
#include "node/wallet/broadcast.h"
#include "node/wallet/payment_gate.h"
#include "node/wallet/wallet_state.h"

namespace vn {
namespace {

// Answers an admin's request for the ban list and tells a handle that it was made admin. The list
// command checks the channel, the wallet and the admin right in that order, collects the handles
// from the ban history, and writes plain text on a console or a framed tag block on the pipe. The
// drop and fee emitters write nothing on a console or for an empty channel name. The notice
// travels through the shared pending chat: it is filled in, the payment gate runs under a one-use
// approval, and the mode flags are reset whether or not the gate succeeded.
constexpr long kBanListLimit = 1000;

// The refusal text, and on the GUI pipe the failure tag after it.
void ban_list_refused(const std::string& text) {
    write_out_locked(text);
    if (!stdout_is_console())
        emit_tag_line("[VN-BANLIST-FAIL]");
}

}  // namespace

// Flattens the handle lists of ban_history into one. The output is emptied first, so a caller that
// gets -1 holds no stale handles. A return of 0 with capped set means the list may be short.
int banned_handles_of(const std::string& channel, std::vector<std::string>& handles, bool& capped) {
    handles.clear();
    std::map<std::string, std::vector<std::string>> banned;
    if (ban_history(channel, kBanListLimit, capped, banned) < 0)
        return -1;
    for (auto& [name, list] : banned)
        handles.insert(handles.end(), list.begin(), list.end());
    const auto lower_less = [](const std::string& a, const std::string& b) {
        return to_lower_copy(a) < to_lower_copy(b);
    };
    // std::unique drops only neighbours, so the sort has to fold case just as the comparison below
    // does. Bob, al, BOB sorts to al, Bob, BOB and ends as al, Bob: the stable sort keeps equal
    // names in their gathered order, and the first spelling survives.
    std::stable_sort(handles.begin(), handles.end(), lower_less);
    handles.erase(std::unique(handles.begin(), handles.end(),
                              [](const std::string& a, const std::string& b) {
                                  return to_lower_copy(a) == to_lower_copy(b);
                              }),
                  handles.end());
    return 0;
}

void ban_list_command() {
    const std::string channel = trim_spaces(current_channel());
    if (is_unnamed_channel(channel))
        return ban_list_refused("You are not in a named channel. Join a channel first.\n");
    if (!trel_hd_connected())
        return ban_list_refused("error: wallet not treled.\n");
    std::string admin;
    const int is_admin = is_admin_of(channel, admin);
    // A negative answer means the admin could not be determined, so it gets a try-again text and
    // is kept apart from 0, a definite no.
    if (is_admin < 0)
        return ban_list_refused("Could not verify channel admin. Try again in a moment.\n");
    if (is_admin == 0)
        return ban_list_refused("You are not the admin of this channel.\n");
    std::vector<std::string> handles;
    bool capped = false;
    if (banned_handles_of(channel, handles, capped) < 0)
        return ban_list_refused("Could not look up banned handles. Try again in a moment.\n");

    if (stdout_is_console()) {
        std::string text;
        // Written ahead of the empty case as well, because a capped scan that found nothing does
        // not prove that nobody is banned.
        if (capped)
            text += "Ban history scan hit the cap; this list may be incomplete.\n";
        if (handles.empty()) {
            text += "No banned handles in \"" + channel + "\".\n";
        } else {
            text += "Banned from \"" + channel + "\":\n";
            for (const std::string& h : handles)
                text += "  @" + clean_console_text(h) + "\n";
        }
        write_out_locked(text);
        return;
    }
    emit_tag_block(ban_list_block(handles, capped));
}

// An empty list still gives BEGIN and END, which keeps it distinct from a refusal, where the fail
// tag is sent and no block.
std::string ban_list_block(const std::vector<std::string>& handles, bool capped) {
    std::string block = "[VN-BANLIST-BEGIN]\n";
    if (capped)
        block += "[VN-BANLIST-TRUNC]\n";
    for (const std::string& h : handles)
        block += tag_line("[VN-BANLIST-H]", {h}) + "\n";
    return block + "[VN-BANLIST-END]\n";
}

void emit_admin_drop(const std::string& channel) {
    if (!stdout_is_console() && !channel.empty())
        emit_tag_line(tag_line("[VN-ADMIN-DROP]", {channel}));
}

void emit_channel_fee(const std::string& channel, double fee) {
    if (!stdout_is_console() && !channel.empty())
        emit_tag_line(tag_line("[VN-CHANNEL-FEE]", {channel, join_fee_text(fee)}));
}

std::string admin_assigned_text(const std::string& channel, const std::string& assigner) {
    std::string text = "You have been made admin of " + channel;
    const std::string by = clean_handle(assigner);
    if (!by.empty())
        text += " by @" + by;
    text += ".";
    // The cut takes bytes from the end, so a long channel name costs the full stop and the
    // assigner first.
    if (text.size() > kMaxChatTextBytes)
        text.resize(kMaxChatTextBytes);
    return text;
}

void notify_admin_assigned(const std::string& channel, const std::string& new_admin,
                           const std::string& assigner) {
    const std::string to = clean_handle(new_admin);
    if (channel.empty() || to.empty())
        return;
    const std::string text = admin_assigned_text(channel, assigner);
    PendingChat& chat = pending_chat();
    chat.whisper = 2;
    chat.recipient = to;
    chat.text = text;
    chat.channel = channel;
    chat.notice = "admin_assign";
    chat.chat_pending = 2;
    // The approval is on for this one gate call only; left on, it would still be set when the next
    // payment comes.
    set_one_use_approval(kModeOn);
    const std::string answer =
        payment_gate(chat_protocol_address("dm"), kGovernanceFeeSats, "Admin notice", "");
    // Reset before the answer is examined, so a failed send leaves no pending notice behind
    // either.
    chat.chat_pending = 1;
    chat.notice.clear();
    set_one_use_approval(kModeOff);
    if (gate_answer_ok(answer)) {
        ParloChat copy;
        copy.id = last_broadcast_txid();
        copy.type = "whisper";
        copy.text = text;
        copy.name = "You";
        copy.handle = clean_handle(assigner);
        // The local copy needs a sender even when the assigner cleans to nothing, a case in which
        // the sent text names nobody.
        if (copy.handle.empty())
            copy.handle = current_handle();
        copy.location = channel;
        copy.to_handle = to;
        copy.ts = unix_seconds_now();
        print_chat_message(copy, false);
        write_out_locked("Notified @" + to + " by direct message.\n");
    } else {
        print_not_posted(
            "Admin was assigned, but the direct message to @" + to + " was not sent.\n", answer);
    }
    chat.whisper = 1;
}

}  // namespace vn
