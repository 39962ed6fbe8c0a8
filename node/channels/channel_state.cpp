// Channel state under three locks (channel, ban-state, effective-channel). No
// two of them are ever held together: each step copies what it needs and
// releases before the next lock is taken, always in that order.
#include "node/channels/channel_state.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <unordered_set>

#include "node/channels/presence_posts.h"
#include "node/core/text_helpers.h"

namespace vn {
namespace {

// Each mutex guards the fields listed below it, up to the next mutex. A key is never in both
// pending_bans and restores, because adding it to one removes it from the other under the same
// hold of ban_lock.
struct ChannelState {
    std::mutex channel_lock;
    std::string current = "(no channel)";

    std::mutex ban_lock;
    std::unordered_set<std::string> pending_bans;               // channel keys
    std::vector<std::pair<std::string, std::string>> restores;  // (key, name), keys unique
    std::string parked_from;

    std::mutex effective_lock;
    // Empty until the first update_effective call, which copies the shown name here so that
    // readers need only effective_lock.
    std::string effective;
    std::string my_handle;
    // Written under effective_lock together with my_handle, but atomic so that my_handle_known can
    // read it without locking.
    std::atomic<bool> handle_known{false};
};

ChannelState& state() {
    // Never destroyed: detached feed threads may read it until the end.
    static ChannelState* s = new ChannelState();
    return *s;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// The restore-list entry of a key; end() when none. Caller holds the ban lock.
auto find_restore(ChannelState& s, const std::string& key) {
    return std::find_if(s.restores.begin(), s.restores.end(),
                        [&](const auto& entry) { return entry.first == key; });
}

// Steps 2 to 4 of a channel change: what the intake shows for `current`.
// Entering the parking channel shows the channel the user was parked from
// (under its restore-list name once an unban is queued); any other channel
// forgets parked-from unless `keep_parked_from`.
void update_effective(const std::string& current, bool keep_parked_from) {
    ChannelState& s = state();
    std::string effective = current;
    {
        std::lock_guard<std::mutex> hold(s.ban_lock);
        // Example: parked from "news" with ("news", "News") queued for restore, the shown channel
        // is "News"; with nothing queued it stays "news", and with no parked-from it is the
        // parking channel itself.
        if (channel_key(current) == kParkingChannel) {
            std::string from = trim_blanks(s.parked_from);
            if (!from.empty()) {
                effective = from;
                auto it = find_restore(s, channel_key(from));
                if (it != s.restores.end() && !it->second.empty())
                    effective = it->second;
            }
        } else if (!keep_parked_from) {
            s.parked_from.clear();
        }
    }
    // The ban-state scope has closed by now, which keeps the rule that no two locks are held
    // together.
    std::lock_guard<std::mutex> hold(s.effective_lock);
    s.effective = effective;
}

// Shared body of the peek and the pop. The lookup and the removal happen under one hold of the ban
// lock, so two callers cannot both pop the same entry. A pop also forgets parked-from, since that
// channel's restore has been handed out.
bool take_restore_of_parked(std::string& name, bool pop) {
    ChannelState& s = state();
    std::lock_guard<std::mutex> hold(s.ban_lock);
    name.clear();
    const std::string key = channel_key(s.parked_from);
    if (key.empty())
        return false;
    auto it = find_restore(s, key);
    if (it == s.restores.end())
        return false;
    name = it->second;
    if (pop) {
        s.restores.erase(it);
        s.parked_from.clear();
    }
    return !name.empty();
}

}  // namespace

// Line ends are cut only at the back: "\t Lobby \r\n" gives "Lobby", while a leading newline
// stays. Text of blanks alone gives an empty string.
std::string trim_blanks(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size() && is_blank(text[begin]))
        ++begin;
    std::size_t end = text.size();
    while (end > begin &&
           (is_blank(text[end - 1]) || text[end - 1] == '\r' || text[end - 1] == '\n'))
        --end;
    return std::string(text.substr(begin, end - begin));
}

// Two names are the same channel when their keys match, so " News " and "news" both give "news".
// Only A to Z are folded; other bytes, such as accented letters in UTF-8, stay as they are.
std::string channel_key(std::string_view name) {
    std::string key = trim_blanks(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

std::string current_channel() {
    std::lock_guard<std::mutex> hold(state().channel_lock);
    return state().current;
}

void set_current_channel(const std::string& channel) {
    {
        std::lock_guard<std::mutex> hold(state().channel_lock);
        state().current = channel;
    }
    // Runs after channel_lock is released, because it takes the other two locks. Any channel but
    // the parking one also clears parked-from here.
    update_effective(channel, false);
}

// Recomputes the shown name without forgetting parked-from. add_restore_channel and
// set_parked_from change only the ban state, so their effect shows after this or the next channel
// change.
void refresh_effective_channel() {
    update_effective(current_channel(), true);
}

void set_my_handle(const std::string& handle) {
    {
        std::lock_guard<std::mutex> hold(state().effective_lock);
        state().my_handle = handle;
        state().handle_known.store(!handle.empty());
    }
    // Must stay outside the block above: update_effective takes effective_lock again, and a
    // std::mutex cannot be locked twice by one thread.
    refresh_effective_channel();
}

// Both values are copied under one hold, so the pair comes from a single moment.
void effective_channel_and_handle(std::string& channel, std::string& handle) {
    std::lock_guard<std::mutex> hold(state().effective_lock);
    channel = state().effective;
    handle = state().my_handle;
}

bool my_handle_known() {
    return state().handle_known.load();
}

// Only queues the ban; the user is moved when enforce_pending_ban next finds this key to be the
// current channel.
void add_pending_ban(const std::string& channel) {
    const std::string key = channel_key(channel);
    if (key.empty())
        return;
    ChannelState& s = state();
    std::lock_guard<std::mutex> hold(s.ban_lock);
    s.pending_bans.insert(key);
    // A new ban cancels a queued restore of the same channel.
    std::erase_if(s.restores, [&](const auto& entry) { return entry.first == key; });
}

bool is_pending_ban(const std::string& channel) {
    const std::string key = channel_key(channel);
    if (key.empty())
        return false;
    std::lock_guard<std::mutex> hold(state().ban_lock);
    return state().pending_bans.count(key) != 0;
}

// Takes a finished key and does not fold it: passing "News" leaves a stored "news" in place.
void pending_ban_erase(const std::string& key) {
    std::lock_guard<std::mutex> hold(state().ban_lock);
    state().pending_bans.erase(key);
}

void add_restore_channel(const std::string& channel) {
    const std::string name = trim_blanks(channel);
    const std::string key = channel_key(name);
    if (key.empty())
        return;
    ChannelState& s = state();
    std::lock_guard<std::mutex> hold(s.ban_lock);
    s.pending_bans.erase(key);
    // The first queued spelling wins: "News" followed by "NEWS" keeps "News".
    if (find_restore(s, key) == s.restores.end())
        s.restores.emplace_back(key, name);
}

void set_parked_from(const std::string& channel) {
    const std::string name = trim_blanks(channel);
    const std::string key = channel_key(name);
    if (key.empty())
        return;
    // Read before ban_lock is taken, since current_channel takes channel_lock.
    const std::string current_key = channel_key(current_channel());
    ChannelState& s = state();
    std::lock_guard<std::mutex> hold(s.ban_lock);
    // Accepted while the user is still in that channel, or is already parked with no origin or the
    // same one. Parked from "news", a call for "sports" changes nothing.
    if (key == current_key) {
        s.parked_from = name;
    } else if (current_key == kParkingChannel &&
               (s.parked_from.empty() || channel_key(s.parked_from) == key)) {
        s.parked_from = name;
    }
}

bool restore_name_of_parked(std::string& name) {
    return take_restore_of_parked(name, false);
}

bool pop_restore_of_parked(std::string& name) {
    return take_restore_of_parked(name, true);
}

bool enforce_pending_ban() {
    const std::string channel = trim_blanks(current_channel());
    const std::string key = channel_key(channel);
    if (key.empty())
        return false;
    {
        ChannelState& s = state();
        std::lock_guard<std::mutex> hold(s.ban_lock);
        // The erase both tests and claims the ban, so when two threads get here only one goes on
        // to post and park.
        if (s.pending_bans.erase(key) == 0)
            return false;
        // Has to be set before the switch below, where update_effective reads it to keep showing
        // the channel the user was banned from.
        s.parked_from = channel;
    }
    // Other nodes learn that the user left (a system post: silent, result
    // ignored) while channel lookup is on.
    if (channel_lookup_on() && !is_unnamed_channel(trim_spaces(channel)))
        post_presence(false, channel, "", true);
    set_current_channel(std::string(kParkingChannel));
    return true;
}

namespace testing {

void reset_channel_state_for_tests() {
    ChannelState& s = state();
    {
        std::lock_guard<std::mutex> hold(s.channel_lock);
        s.current = "(no channel)";
    }
    {
        std::lock_guard<std::mutex> hold(s.ban_lock);
        s.pending_bans.clear();
        s.restores.clear();
        s.parked_from.clear();
    }
    std::lock_guard<std::mutex> hold(s.effective_lock);
    s.effective = "(no channel)";
    s.my_handle.clear();
    s.handle_known.store(false);
}

std::string parked_from_for_tests() {
    std::lock_guard<std::mutex> hold(state().ban_lock);
    return state().parked_from;
}

std::vector<std::pair<std::string, std::string>> restore_list_for_tests() {
    std::lock_guard<std::mutex> hold(state().ban_lock);
    return state().restores;
}

}  // namespace testing

}  // namespace vn
