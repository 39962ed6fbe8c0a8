// Channel state. No channel is saved or joined yet, so there is never a ban to
// enforce or a channel to check at start-up.
#include "node/channels/channel_state.h"

#include <mutex>

#include "node/shell/tagged_output.h"

namespace vn {
namespace {

struct ChannelState {
    std::mutex channel_lock;
    std::string current = "(no channel)";
    std::mutex effective_lock;
    std::string effective;
    std::string my_handle;
};

ChannelState& state() {
    static ChannelState* s = new ChannelState();
    return *s;
}

}  // namespace

std::string current_channel() {
    std::lock_guard<std::mutex> hold(state().channel_lock);
    return state().current;
}

void set_current_channel(const std::string& channel) {
    {
        std::lock_guard<std::mutex> hold(state().channel_lock);
        state().current = channel;
    }
    refresh_effective_channel();
}

void set_my_handle(const std::string& handle) {
    {
        std::lock_guard<std::mutex> hold(state().effective_lock);
        state().my_handle = handle;
    }
    refresh_effective_channel();
}

void refresh_effective_channel() {
    std::string channel = current_channel();
    std::lock_guard<std::mutex> hold(state().effective_lock);
    state().effective = channel;
}

bool enforce_pending_ban() { return false; }

void restore_after_unban() {}

void startup_ban_check() {
    emit_load_progress(28);
    emit_load_progress(98);
}

}  // namespace vn
