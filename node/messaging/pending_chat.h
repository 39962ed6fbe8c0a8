// The pending chat record: the process-wide slots a chat command fills before
// it pays, and send_pending_chat, which pays the message fee (the record
// builder turns the slots into the signed record) and echoes the own message.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vn {

// One instance for the process, touched only on the command-loop thread.
// Flags are 1 (off) or 2 (on).
struct PendingChat {
    int chat_pending = 1;     // 2 while the payment runs: the builder attaches a chat record
    int whisper = 1;          // the pending line is a direct message
    int thread = 1;           // the pending line is a thread reply
    std::string thread_root;  // txid of the message replied to
    std::string text;         // at most 250 bytes
    std::string channel;      // the current channel when the text was staged
    std::string recipient;    // handle a whisper goes to
    std::string notice;       // notice tag of a whisper record; the builder empties it
};

PendingChat& pending_chat();

// The current address of a protocol kind ("parlo": channel messages and
// reactions, "dm": direct messages); empty when the settings name none.
std::string chat_protocol_address(std::string_view kind);

// Longest chat text, in bytes.
inline constexpr std::size_t kMaxChatTextBytes = 250;

// Fee of one chat record, in sats, and the memo the gate is given.
inline constexpr std::int64_t kChatFeeSats = 1000;
inline constexpr char kChatMemo[] = "Parlo Message";

// Pays the pending record to the DM address (whisper) or the channel address,
// then echoes it as the user's own message, or prints why nothing was sent.
// Every path leaves the flags, the thread root and the channel-lock staging
// cleared (reset_send_state); text, channel and recipient stay.
void send_pending_chat();

// The outside operations send_pending_chat uses; tests replace them.
struct ChatSendHooks {
    std::function<bool()> enforce_pending_ban;
    std::function<bool()> wallet_connected;
    std::function<std::string(const std::string& destination, std::int64_t sats,
                              const std::string& memo, const std::string& data)>
        pay;
    std::function<std::string()> own_alias;
    std::function<std::string()> broadcast_txid;
};

namespace testing {
// Replaces the hooks; members left empty keep their real operation.
void set_chat_send_hooks_for_tests(ChatSendHooks hooks);
void reset_chat_send_hooks_for_tests();
}  // namespace testing

// Puts a text of at most 250 bytes and the current channel into the pending
// chat record; a longer text prints "message too long" and changes nothing.
void stage_say_text(const std::string& text);

}  // namespace vn
