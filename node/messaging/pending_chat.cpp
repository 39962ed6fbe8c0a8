// Chat sending: the pending chat record and the one routine that pays it.
#include "node/messaging/pending_chat.h"

#include <ctime>
#include <utility>

#include "node/channels/channel_state.h"
#include "node/core/autopay_notice.h"
#include "node/core/program_state.h"
#include "node/core/settings.h"
#include "node/core/tagged_output.h"
#include "node/messaging/chat_display.h"
#include "node/messaging/parlo_chat.h"
#include "node/wallet/broadcast.h"
#include "node/wallet/payment_gate.h"
#include "node/wallet/pending_record.h"  // reset_send_state: the flags, root and lock staging
#include "node/wallet/wallet_state.h"

namespace vn {
namespace {

ChatSendHooks real_hooks() {
    return ChatSendHooks{
        .enforce_pending_ban = [] { return enforce_pending_ban(); },
        .wallet_connected = [] { return trel_hd_connected(); },
        .pay = payment_gate,
        .own_alias = [] { return trel_paymail_alias(); },
        .broadcast_txid = [] { return last_broadcast_txid(); },
    };
}

// The set is built on first use and handed out by reference, so the test functions below swap
// hooks by assigning to it.
ChatSendHooks& hooks() {
    static ChatSendHooks h = real_hooks();
    return h;
}

// The user's own message as the chain would show it, from the slots as they
// were when the payment started.
ParloChat own_echo(const PendingChat& sent) {
    // Call this only after a successful payment: the id is whatever txid was broadcast last. The
    // flags must come from a copy taken before paying.
    ParloChat echo;
    echo.id = hooks().broadcast_txid();
    // Whisper is tested before thread, so a record with both flags at 2 is echoed as a whisper, in
    // line with the "dm" address send_pending_chat picks for it.
    if (sent.whisper == 2) {
        echo.type = "whisper";
        echo.to_handle = sent.recipient;
    } else if (sent.thread == 2) {
        echo.type = "thread_reply";
        echo.root = sent.thread_root;
    } else {
        echo.type = "message";
    }
    echo.text = sent.text;
    echo.name = "You";
    echo.handle = hooks().own_alias();
    echo.location = sent.channel;
    // Local clock at the time of the echo, not a time taken from the chain.
    echo.ts = static_cast<std::int64_t>(std::time(nullptr));
    return echo;
}

}  // namespace

std::string chat_protocol_address(std::string_view kind) {
    const auto& pairs = settings().protocol_addresses;
    auto it = pairs.find(kind);
    return it == pairs.end() ? std::string() : it->second.current;
}

PendingChat& pending_chat() {
    static PendingChat record;
    return record;
}

void send_pending_chat() {
    PendingChat& p = pending_chat();
    // The ban check runs for whispers too, but its result stops only channel messages and thread
    // replies, since a whisper does not go to a channel.
    bool moved = hooks().enforce_pending_ban();
    if (moved && p.whisper != 2) {
        write_out_locked("You have been banned from your previous channel.\n");
        reset_send_state();
        return;
    }
    // Set before the payment because the record builder reads it during pay. Each exit from here
    // on passes through reset_send_state, so the flag cannot leak into a later payment.
    p.chat_pending = 2;
    if (!hooks().wallet_connected()) {
        write_out_locked("error: wallet not linked.\n");
        reset_send_state();
        return;
    }
    if (autopay_mode() != kModeOn) {
        show_autopay_reminder(false);
        reset_send_state();
        return;
    }
    std::string destination = chat_protocol_address(p.whisper == 2 ? "dm" : "parlo");
    PendingChat sent = p;  // the echo needs the flags the builder resets
    std::string result = hooks().pay(destination, kChatFeeSats, kChatMemo, std::string());
    // Runs before the result is looked at, so success and failure both leave the flags cleared;
    // the echo works from the copy.
    reset_send_state();
    // Only the first seven characters count, so text may follow "success"; a shorter or empty
    // result counts as failure.
    if (result.compare(0, 7, "success") == 0) {
        print_chat_message(own_echo(sent), true);
        return;
    }
    if (!result.empty())
        write_out_locked(result + "\n");
    write_out_locked("\nNo message was sent.\n");
}

namespace testing {

void set_chat_send_hooks_for_tests(ChatSendHooks replacement) {
    // Starts from the real operations, not the installed ones: a second call drops earlier
    // replacements it does not repeat.
    ChatSendHooks h = real_hooks();
    if (replacement.enforce_pending_ban)
        h.enforce_pending_ban = std::move(replacement.enforce_pending_ban);
    if (replacement.wallet_connected)
        h.wallet_connected = std::move(replacement.wallet_connected);
    if (replacement.pay)
        h.pay = std::move(replacement.pay);
    if (replacement.own_alias)
        h.own_alias = std::move(replacement.own_alias);
    if (replacement.broadcast_txid)
        h.broadcast_txid = std::move(replacement.broadcast_txid);
    hooks() = std::move(h);
}

void reset_chat_send_hooks_for_tests() {
    hooks() = real_hooks();
}

}  // namespace testing

void stage_say_text(const std::string& text) {
    // Counts bytes, not characters: 83 three-byte UTF-8 characters (249 bytes) pass, 84 (252) are
    // refused.
    if (text.size() > kMaxChatTextBytes) {
        write_out_locked("message too long\n");
        return;
    }
    pending_chat().text = text;
    // Kept with the text because own_echo takes its location from this slot, not from the current
    // channel at sending.
    pending_chat().channel = current_channel();
}

}  // namespace vn
