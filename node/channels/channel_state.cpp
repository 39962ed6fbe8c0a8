// Channel state. No channel is saved or joined yet, so there is never a ban to
// enforce or a channel to check at start-up. Until the profile load restores
// the saved channel, the start-up channel may be given in VN_START_CHANNEL
// (the scenario tests use it to be in a channel).
#include "node/channels/channel_state.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "node/core/tagged_output.h"

namespace vn {
namespace {

struct ChannelState {
    std::mutex channel_lock;
    std::string current = "(no channel)";
    std::mutex effective_lock;
    std::string effective;
    std::string my_handle;
    std::atomic<bool> handle_known{false};
};

ChannelState& state() {
    static ChannelState* s = [] {
        auto* fresh = new ChannelState();
        const char* start = std::getenv("VN_START_CHANNEL");
        if (start != nullptr && *start != '\0')
            fresh->current = fresh->effective = start;
        return fresh;
    }();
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
        state().handle_known = !handle.empty();
    }
    refresh_effective_channel();
}

void effective_channel_and_handle(std::string& channel, std::string& handle) {
    std::lock_guard<std::mutex> hold(state().effective_lock);
    channel = state().effective;
    handle = state().my_handle;
}

bool my_handle_known() { return state().handle_known.load(); }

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
