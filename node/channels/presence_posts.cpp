// Presence posts and the "users present" answer. Everything here runs on the
// command thread; the switch is a plain flag for that reason.
#include "node/channels/presence_posts.h"

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include "node/channels/channel_state.h"
#include "node/channels/presence_records.h"
#include "node/channels/presence_seen.h"
#include "node/channels/record_source.h"
#include "node/core/command_list.h"
#include "node/core/program_state.h"
#include "node/core/tagged_output.h"
#include "node/core/text_helpers.h"
#include "node/paymail/own_handle.h"
#include "node/wallet/coin_count.h"
#include "node/wallet/payment_gate.h"
#include "node/wallet/pending_record.h"
#include "node/wallet/wallet_state.h"

namespace vn {
namespace {

// Read by enforce_pending_ban, which the payment gate may run on another thread.
std::atomic<bool> lookup_flag{false};

constexpr std::int64_t kPresencePostSats = 1000;
constexpr int kPresenceJoin = 2;
constexpr int kPresenceLeave = 3;

using PresentList = std::vector<std::pair<std::string, std::int64_t>>;

// A human line on a console, the tagged form on the pipe.
void answer_console_or_pipe(const std::string& console_text, const std::string& pipe_line) {
    if (stdout_is_console())
        write_out_locked(console_text);
    else
        emit_tag_line(pipe_line);
}

// Within the 48-hour window: above 0 and not older than now - 48 h (a time in
// the future counts too).
bool within_window(std::int64_t t, std::int64_t now) {
    return t > 0 && (t >= now || now - t <= kPresenceWindowSeconds);
}

void sort_present(PresentList& list) {
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
}

// Leaves newer than a join (or seen time) take the handle out.
bool left_after(const PresenceMap& leaves, const std::string& handle, std::int64_t t) {
    auto it = leaves.find(handle);
    return it != leaves.end() && it->second >= t;
}

// The joins and leaves of a channel; false when either could not be read.
bool scan_joins_and_leaves(const std::string& channel, PresenceMap& joins, PresenceMap& leaves) {
    const bool joined = scan_presence(role_addresses("join").current, "channel_join", channel,
                                      joins, nullptr, kPresenceScanLimit);
    const bool left = scan_presence(role_addresses("leave").current, "channel_leave", channel,
                                    leaves, nullptr, kPresenceScanLimit);
    return joined && left;
}

// Who is present: joins not followed by a leave within 48 hours, merged with
// who was seen speaking since their last leave.
PresentList present_in(const std::string& channel, const PresenceMap& joins,
                       const PresenceMap& leaves, std::int64_t now) {
    PresentList list;
    for (const auto& [handle, t] : joins)
        if (!left_after(leaves, handle, t) && within_window(t, now))
            list.emplace_back(handle, t);
    for (const auto& [handle, seen] : presence_seen_in(channel)) {
        if (!within_window(seen, now) || left_after(leaves, handle, seen))
            continue;
        // Named, not captured: clang 14 cannot capture a structured binding.
        const std::string& seen_handle = handle;
        auto it = std::find_if(list.begin(), list.end(),
                               [&](const auto& entry) { return entry.first == seen_handle; });
        if (it == list.end())
            list.emplace_back(handle, seen);
        else
            it->second = std::max(it->second, seen);
    }
    sort_present(list);
    return list;
}

void write_present_list(const std::string& channel, const PresentList& list) {
    if (stdout_is_console()) {
        if (list.empty()) {
            write_out_locked("No one is listed as present in \"" + channel + "\".\n");
            return;
        }
        std::string text = "Present in \"" + channel + "\":\n";
        for (const auto& entry : list)
            text += "  @" + clean_console_text(entry.first) + "\n";
        write_out_locked(text);
        return;
    }
    std::string block = "[VN-PRESENT-BEGIN]\n";
    for (const auto& [handle, t] : list)
        block += tag_line("[VN-PRESENT]", {handle, std::to_string(t)}) + "\n";
    block += "[VN-PRESENT-END]\n";
    emit_tag_block(block);
}

void users_present_command() {
    if (!lookup_flag) {
        answer_console_or_pipe("Channel lookup is off.\n", "[VN-PRESENT-OFF]");
        return;
    }
    const std::string channel = trim_spaces(current_channel());
    if (is_unnamed_channel(channel)) {
        if (stdout_is_console())
            write_out_locked("Join a channel first.\n");
        else
            emit_tag_block("[VN-PRESENT-BEGIN]\n[VN-PRESENT-END]\n");
        return;
    }
    PresenceMap joins, leaves;
    if (!scan_joins_and_leaves(channel, joins, leaves)) {
        answer_console_or_pipe("Could not look up who is present. Try again in a moment.\n",
                               "[VN-PRESENT-FAIL]");
        return;
    }
    write_present_list(channel, present_in(channel, joins, leaves, record_source().now()));
}

void set_lookup(bool on) {
    lookup_flag = on;
    answer_console_or_pipe(on ? "Channel lookup is on.\n" : "Channel lookup is off.\n",
                           tag_line("[VN-LOOKUP]", {on ? "on" : "off"}));
}

// Pays the presence record with only its own slots filled. A system leave
// post may run inside another payment (a ban enforced by the payment gate):
// that payment's slots and approval are set aside meanwhile and come back
// as they were, so neither record is built from the other's slots.
std::string pay_presence_record(bool join, const std::string& channel, const std::string& handle) {
    PendingSlotsAside aside;
    PendingChannelRecord& slots = pending_channel_record();
    slots.presence_channel = channel;
    slots.presence_handle = (!join && !handle.empty()) ? clean_handle(handle) : "";
    slots.presence_mode = join ? kPresenceJoin : kPresenceLeave;
    set_one_use_approval(kModeOn);
    return payment_gate(role_addresses(join ? "join" : "leave").current, kPresencePostSats,
                        join ? "Channel join" : "Channel leave", "");
}

}  // namespace

bool channel_lookup_on() {
    return lookup_flag;
}

void presence_command() {
    const std::string& line = command_line();
    if (command_matches(line, Command::channel_lookup_on))
        set_lookup(true);
    else if (command_matches(line, Command::channel_lookup_off))
        set_lookup(false);
    else if (command_matches(line, Command::users_present))
        users_present_command();
}

bool post_presence(bool join, const std::string& channel, const std::string& handle, bool system) {
    const std::string ch = trim_spaces(channel);
    if (is_unnamed_channel(ch) || !trel_hd_connected() || (join && !handle.empty()))
        return false;
    if (autopay_mode() != kModeOn) {
        if (!system && stdout_is_console())
            write_out_locked("Channel lookup post skipped (auto pay is off).\n");
        return false;
    }
    if (!system && current_handle().empty())
        return false;
    const std::string answer = pay_presence_record(join, ch, system ? handle : std::string());
    const bool paid = answer.rfind("success", 0) == 0;
    if (!system && stdout_is_console()) {
        if (paid)
            write_out_locked(join ? "Posted channel join.\n" : "Posted channel leave.\n");
        else if (!answer.empty())
            write_out_locked(answer + "\n");
    } else if (!system && is_coin_hold_answer(answer)) {
        // Coins held back are worth telling on a pipe too: a later try may
        // succeed, which the generic failure line after this does not say.
        write_out_locked(answer + "\n");
    }
    return paid;
}

void post_join_presence(const std::string& old_channel, const std::string& new_channel) {
    if (!lookup_flag)
        return;
    const std::string from = trim_spaces(old_channel);
    const std::string to = trim_spaces(new_channel);
    const bool same = to_lower_copy(from) == to_lower_copy(to);
    if (!is_unnamed_channel(from) && !same && !post_presence(false, from, "", false))
        write_out_locked("Joined, but the leave post for the previous channel failed.\n");
    if (!is_unnamed_channel(to) && !same && !post_presence(true, to, "", false))
        write_out_locked(
            "Joined the channel, but the presence post failed. You may not appear in Users "
            "present.\n");
}

int is_present_in(const std::string& channel, const std::string& handle) {
    const std::string key = to_lower_copy(clean_handle(handle));
    const std::string ch = trim_spaces(channel);
    if (key.empty() || ch.empty())
        return 0;
    PresenceMap joins, leaves;
    if (!scan_joins_and_leaves(ch, joins, leaves))
        return -1;
    auto joined = joins.find(key);
    if (joined == joins.end() || left_after(leaves, key, joined->second))
        return 0;
    return within_window(joined->second, record_source().now()) ? 1 : 0;
}

namespace testing {

void set_channel_lookup_for_tests(bool on) {
    lookup_flag = on;
}

}  // namespace testing

}  // namespace vn
