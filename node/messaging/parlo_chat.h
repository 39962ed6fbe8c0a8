// One chat message as the chain intake, the display, the recall cache and the
// send path hand it around: nine texts and the message time. A plain value,
// copied and never shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vn {

// Received texts longer than this are finished with unshown (and not stored).
// Our own sends stop at 250 bytes; the bound leaves other clients far more
// room than any chat line needs, while one record can no longer push
// megabytes through the display, the pipe and the GUI's line reader.
inline constexpr std::size_t kMaxReceivedTextBytes = 64 * 1024;

// The notice that marks a message taken from a channel snapshot file: no
// signature or chain check stands behind it, and every display says so.
inline constexpr std::string_view kUnverifiedSnapshotNotice = "unverified-snapshot";

// What the display puts before the text of such a message.
inline constexpr std::string_view kUnverifiedTextMark = "[unverified] ";

struct ParloChat {
    std::string id;         // txid of the transaction that carries the message
    std::string type;       // "message", "whisper" or "thread_reply"
    std::string text;       // decrypted or unsealed where needed
    std::string name;       // display name of the sender
    std::string handle;     // the sender's handle as the record writes it
    std::string location;   // the channel (empty for most direct messages)
    std::string to_handle;  // addressee of a direct message
    std::string root;       // id of the thread's first message, for replies
    std::string notice;     // a notice kind; never shown
    std::int64_t ts = 0;    // message time, Unix seconds
};

// Every text empty and ts 0.
inline void parlo_chat_init(ParloChat& chat) {
    chat = ParloChat{};
}

}  // namespace vn
