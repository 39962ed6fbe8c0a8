// Recall commands: sync, gather, filter by contacts, keep the newest, print.
#include "node/messaging/recall_commands.h"

#include <algorithm>
#include <optional>

#include "node/channels/admin_records.h"
#include "node/channels/channel_state.h"
#include "node/core/console_colours.h"
#include "node/core/tagged_output.h"
#include "node/core/text_helpers.h"
#include "node/messaging/chat_commands.h"
#include "node/messaging/chat_display.h"
#include "node/messaging/contact_table.h"
#include "node/messaging/contacts.h"
#include "node/messaging/history_sync.h"
#include "node/messaging/reactions.h"
#include "node/messaging/recall_cache.h"
#include "node/paymail/own_handle.h"

namespace vn {
namespace {

// Call it only with count >= 0, as the callers here check first: -1 would turn into the largest
// size_t and look like a request no cache can meet.
std::size_t wanted_size(int count) {
    return static_cast<std::size_t>(count);
}

// "[VN] Loaded <n> message(s).", the reactions (channel lists only), each
// message, and on a console the prompt.
void print_recalled(const std::vector<ParloChat>& list, const std::string* reactions_channel) {
    write_out_locked("[VN] Loaded " + std::to_string(list.size()) + " message(s).\n");
    // Only the ids of the listed messages are handed over, so a message cut off by the count
    // brings no reactions along.
    if (reactions_channel != nullptr) {
        std::vector<std::string> ids;
        for (const ParloChat& chat : list)
            ids.push_back(chat.id);
        print_cached_reactions(*reactions_channel, ids);
    }
    for (const ParloChat& chat : list)
        print_chat_message(chat, false);
    if (stdout_is_console())
        write_out_locked(std::string(kPromptColour) + ">" + std::string(kReset));
}

// remove_if moves the kept messages forward in their order and erase cuts the leftover tail, so a
// sorted list stays sorted.
void drop_if(std::vector<ParloChat>& list, auto predicate) {
    list.erase(std::remove_if(list.begin(), list.end(), predicate), list.end());
}

// With a non-friend only the "admin_assign" notices are kept, and of those
// only the ones the admin records confirm, as the live intake checks them:
// the notice lies outside the signed text, so it counts only when the
// (signed) sender handed the named channel to the recipient. The records are
// read fresh, once, and only when such a notice is there.
void keep_confirmed_admin_notices(std::vector<ParloChat>& list) {
    drop_if(list, [](const ParloChat& chat) { return chat.notice != "admin_assign"; });
    if (list.empty())
        return;
    AdminScan scan;
    // A failed scan that still returned records is used for what it has. With no records at all
    // nothing can be confirmed, so the notices are dropped rather than shown.
    if (!admin_scan_cached(false, kAdminScanLimit, scan) && scan.records.empty()) {
        list.clear();
        return;
    }
    drop_if(list, [&scan](const ParloChat& chat) {
        return !admin_handed_over(scan.records, chat.location, chat.handle, chat.to_handle);
    });
}

}  // namespace

// Recall order puts the newest last, so the surplus goes from the front: five messages with count
// 2 lose the first three. Count 0 empties the list, and a negative count only sorts it.
void keep_newest(std::vector<ParloChat>& list, int count) {
    std::sort(list.begin(), list.end(), chat_recall_before);
    // The size test must come before the erase: with fewer messages than count, end() - count
    // would point before the first element.
    if (count >= 0 && list.size() > wanted_size(count))
        list.erase(list.begin(), list.end() - count);
}

// Walks the whole message map and copies the matches under the lock, so callers can filter, sort
// and print without holding it. The map has no useful order, so the callers sort.
std::vector<ParloChat> recall_gather_channel(const std::string& channel_key) {
    std::vector<ParloChat> list;
    RecallCache& cache = recall_cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    for (const auto& [id, chat] : cache.msg) {
        // Messages keep the location as it was written, so its key is built here for the
        // comparison: "News" and "news" both match the key "news".
        if (chat_channel_key(chat.location) == channel_key)
            list.push_back(chat);
    }
    return list;
}

std::vector<ParloChat> recall_gather_dm(const std::string& pair_key) {
    std::string left, right;
    const std::size_t bar = pair_key.find('|');
    // A key without a bar leaves both sides empty, and then only the exact comparison below can
    // match.
    if (bar != std::string::npos) {
        left = pair_key.substr(0, bar);
        right = pair_key.substr(bar + 1);
    }
    std::vector<ParloChat> list;
    RecallCache& cache = recall_cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    for (const auto& [id, chat] : cache.dm) {
        bool take = dm_pair_key(chat) == pair_key;
        // The second test ignores the order of the sides: the key "bob|ann" is not the pair key
        // "ann|bob", yet it still takes whispers between the two in either direction.
        if (!take && !left.empty() && !right.empty()) {
            const std::string from = to_lower_copy(strip_handle(chat.handle));
            const std::string to = to_lower_copy(strip_handle(chat.to_handle));
            take = (left == from || left == to) && (right == from || right == to);
        }
        if (take)
            list.push_back(chat);
    }
    return list;
}

void cmd_recall(int count) {
    if (no_channel_selected()) {
        write_out_locked("Join a channel first.\n");
        return;
    }
    const std::string channel = current_channel();
    const std::string key = chat_channel_key(channel);
    write_out_locked("[VN] Recalling messages from channel \"" + channel + "\"...\n");
    // Tells recall_fetch_limit whether the cache already holds count messages of this channel. A
    // negative count asks for all of them, so no cached number is ever enough.
    const bool enough = count >= 0 && recall_cache_count_channel(key) >= wanted_size(count);
    // The sync must come before the gathering, which copies the cache as it stands. The cache lock
    // is not held here, because the count and gather helpers each take it themselves and it is not
    // recursive.
    sync_channel_history(recall_fetch_limit(count, enough));
    std::vector<ParloChat> list = recall_gather_channel(key);
    // Blocked senders go before the list is cut, so their messages do not use up places in the
    // count.
    drop_if(list, [](const ParloChat& chat) { return contact_is_blocked(chat.handle); });
    keep_newest(list, count);
    // Saved before the empty check, so changes in the cache reach the file even when there is
    // nothing to list.
    recall_cache_save();
    if (list.empty()) {
        write_out_locked("[VN] No stored messages found for this channel.\n");
        return;
    }
    print_recalled(list, &key);
}

void cmd_dm_recall(const std::string& handle, int count) {
    const std::string peer = strip_handle(handle);
    // A conversation is looked up by two handles, so without an own handle there is nothing to
    // search for.
    if (peer.empty() || current_handle().empty()) {
        write_out_locked("Usage: dm_recall <handle>\n");
        return;
    }
    const std::string key = dm_pair_key_for_peer(peer);
    write_out_locked("[VN] Recalling direct messages with @" + peer + "...\n");
    const bool enough = count >= 0 && recall_cache_count_dm_pair(key) >= wanted_size(count);
    sync_dm_history(recall_fetch_limit(count, enough));
    std::vector<ParloChat> list = recall_gather_dm(key);
    // Whispers run both ways, so the blocked peer may be the sender or the recipient; both are
    // checked.
    drop_if(list, [](const ParloChat& chat) {
        return contact_is_blocked(chat.handle) || contact_is_blocked(chat.to_handle);
    });
    // Has to run before the cut to count, otherwise newer messages that are about to be dropped
    // could push out a confirmed notice.
    if (!contact_is_friend(peer))
        keep_confirmed_admin_notices(list);
    keep_newest(list, count);
    recall_cache_save();
    if (list.empty()) {
        write_out_locked("[VN] No stored direct messages found with @" + peer + ".\n");
        return;
    }
    print_recalled(list, nullptr);
}

void cmd_thread_recall(const std::string& message_id, int count) {
    if (no_channel_selected()) {
        write_out_locked("Join a channel first.\n");
        return;
    }
    const std::string root_key = to_lower_copy(trim_copy(message_id));
    if (root_key.empty()) {
        write_out_locked("Usage: thread_recall <message-id>\n");
        return;
    }
    const std::string key = chat_channel_key(current_channel());
    write_out_locked("[VN] Recalling thread...\n");
    // For a thread, having the root message in the cache counts as enough; the number of cached
    // replies is not looked at.
    const bool enough = count >= 0 && recall_cache_has_message(root_key, key);
    sync_channel_history(recall_fetch_limit(count, enough));

    std::optional<ParloChat> root;
    std::vector<ParloChat> replies;
    std::vector<ParloChat> gathered = recall_gather_channel(key);
    std::sort(gathered.begin(), gathered.end(), chat_recall_before);
    for (ParloChat& chat : gathered) {
        // The root is matched by id alone, whatever its type. A blocked author's root stays in the
        // list with its text replaced, so the replies keep their starting point; this changes the
        // copy, not the cache. Blocked replies are left out entirely.
        if (!root && to_lower_copy(chat.id) == root_key) {
            if (contact_is_blocked(chat.handle))
                chat.text = "[blocked]";
            root = std::move(chat);
        } else if (chat.type == "thread_reply" && to_lower_copy(chat.root) == root_key &&
                   !contact_is_blocked(chat.handle)) {
            replies.push_back(std::move(chat));
        }
    }
    // The root takes one of the count places: count 5 keeps the four newest replies plus the root.
    // The max stops count 0 from becoming -1, which would mean all replies. Without a root the
    // replies get the full count.
    keep_newest(replies, count >= 0 && root ? std::max(count - 1, 0) : count);
    if (root)
        replies.push_back(*root);
    // The root was appended at the end, so a second sort puts it in its place by time.
    std::sort(replies.begin(), replies.end(), chat_recall_before);
    recall_cache_save();
    if (replies.empty()) {
        write_out_locked("[VN] No stored messages found for this thread.\n");
        return;
    }
    print_recalled(replies, &key);
}

}  // namespace vn
