// Recall cache: keys, stored forms, puts, skips, trims and DM owners. The file
// reader and writer live in recall_cache_file.cpp.
#include "node/messaging/recall_cache.h"

#include <algorithm>
#include <vector>

#include "node/core/text_helpers.h"
#include "node/messaging/contact_table.h"
#include "node/paymail/own_handle.h"

namespace vn {
namespace {

using nlohmann::json;

// Holds the process-wide store of channel messages, direct messages and reactions, and the rules
// for filling and trimming it. Channel and direct messages have separate maps, each with a skip
// set of ids that were looked at and not kept; a put moves an id out of the skip set and into the
// map. Direct messages belong to one owner at a time, and dm_owner_switch parks the current
// owner's set as JSON before it loads another. Functions given a RecallCache take no lock and
// leave that to the caller. Those that fetch the cache themselves lock it, so calling them with
// the lock held would deadlock.
std::optional<std::string>& own_key_override() {
    static std::optional<std::string> key;
    return key;
}

// A missing member and one of another type both give "", so the readers below check which fields
// they can't do without.
std::string string_member(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Any JSON number as a signed 64-bit integer, a floating one truncated.
std::int64_t number_member(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end())
        return 0;
    if (it->is_number_integer())
        return it->get<std::int64_t>();
    if (it->is_number_unsigned())
        return static_cast<std::int64_t>(it->get<std::uint64_t>());
    if (it->is_number_float()) {
        const double d = it->get<double>();
        // The bound lies just inside the 64-bit range (about 9.22e18), because converting a double
        // outside it is undefined. Written as a negated test, it also catches NaN, which fails
        // both comparisons. So 12.9 becomes 12 and 1e19 becomes 0.
        if (!(d > -9.2e18 && d < 9.2e18))
            return 0;
        return static_cast<std::int64_t>(d);
    }
    return 0;
}

std::string cleaned_key(std::string_view handle) {
    return to_lower_copy(strip_handle(handle));
}

// The entries of the map that satisfy the predicate; when more than the
// limit, every one after the newest kRecallCacheLimit is erased.
template <typename Predicate>
void recall_cache_trim(std::unordered_map<std::string, ParloChat>& map, Predicate keep_in_scope) {
    // No key can be over the limit while the whole map is not.
    if (map.size() <= kRecallCacheLimit)
        return;
    // The pointers refer to elements inside the map and hold as long as nothing is erased.
    std::vector<const ParloChat*> scope;
    for (const auto& [id, chat] : map) {
        if (keep_in_scope(chat))
            scope.push_back(&chat);
    }
    if (scope.size() <= kRecallCacheLimit)
        return;
    // Newest first: the kept ones are the first kRecallCacheLimit.
    std::nth_element(
        scope.begin(), scope.begin() + kRecallCacheLimit, scope.end(),
        [](const ParloChat* a, const ParloChat* b) { return chat_recall_before(*b, *a); });
    // The ids are copied before anything is erased, since each erase destroys the chat its pointer
    // refers to. Erasing by chat.id works because the puts and dm_owner_load use that id as the
    // map key.
    std::vector<std::string> gone;
    for (auto it = scope.begin() + kRecallCacheLimit; it != scope.end(); ++it)
        gone.push_back((*it)->id);
    for (const std::string& id : gone)
        map.erase(id);
}

}  // namespace

RecallCache& recall_cache() {
    static RecallCache cache;
    return cache;
}

std::string chat_channel_key(const std::string& location) {
    return to_lower_copy(location);
}

std::string own_handle_key() {
    // An override that is set wins even when it is an empty string; only an unset one falls
    // through to the current handle.
    if (own_key_override())
        return *own_key_override();
    return cleaned_key(current_handle());
}

bool handles_match(std::string_view a, std::string_view b) {
    return cleaned_key(a) == cleaned_key(b);
}

std::string dm_pair_key_of(std::string_view a, std::string_view b) {
    std::string left = cleaned_key(a);
    std::string right = cleaned_key(b);
    // Sorting the two names gives both directions of a conversation one key: "bob" to "alice" and
    // "alice" to "bob" both give "alice|bob".
    if (right < left)
        std::swap(left, right);
    return left + "|" + right;
}

std::string dm_pair_key(const ParloChat& chat) {
    return dm_pair_key_of(chat.handle, chat.to_handle);
}

std::string dm_pair_key_for_peer(std::string_view peer) {
    return dm_pair_key_of(own_handle_key(), peer);
}

// Ids break ties between equal times, so the order is strict and trimming picks the same survivors
// whatever order the map yields.
bool chat_recall_before(const ParloChat& a, const ParloChat& b) {
    if (a.ts != b.ts)
        return a.ts < b.ts;
    return a.id < b.id;
}

// The short names must stay in step with chat_from_compact_json: a name changed on one side alone
// would read back as an empty field, and for "id" or "tx" the whole chat would be refused.
json chat_to_compact_json(const ParloChat& chat) {
    return json{{"id", chat.id},     {"ty", chat.type},      {"tx", chat.text},
                {"who", chat.name},  {"h", chat.handle},     {"loc", chat.location},
                {"root", chat.root}, {"to", chat.to_handle}, {"nt", chat.notice},
                {"ts", chat.ts}};
}

bool chat_from_compact_json(const json& value, ParloChat& chat) {
    // Cleared first so that a reused object carries nothing over from an earlier entry. On false
    // it may still be partly filled and should be ignored.
    chat = ParloChat{};
    if (!value.is_object())
        return false;
    auto id = value.find("id");
    if (id == value.end() || !id->is_string())
        return false;
    chat.id = id->get<std::string>();
    chat.type = string_member(value, "ty");
    chat.text = string_member(value, "tx");
    chat.name = string_member(value, "who");
    chat.handle = string_member(value, "h");
    chat.location = string_member(value, "loc");
    chat.root = string_member(value, "root");
    chat.to_handle = string_member(value, "to");
    chat.notice = string_member(value, "nt");
    chat.ts = number_member(value, "ts");
    return !chat.id.empty() && !chat.text.empty();
}

json reaction_to_json(const ChatReaction& r) {
    return json{{"txid", r.txid},     {"root", r.root},     {"emoji", r.emoji},
                {"handle", r.handle}, {"pubkey", r.pubkey}, {"location", r.location},
                {"ts", r.ts}};
}

bool reaction_from_json(const json& value, ChatReaction& r) {
    r = ChatReaction{};
    if (!value.is_object())
        return false;
    r.txid = string_member(value, "txid");
    r.root = string_member(value, "root");
    r.emoji = string_member(value, "emoji");
    r.handle = string_member(value, "handle");
    r.pubkey = string_member(value, "pubkey");
    r.location = string_member(value, "location");
    r.ts = number_member(value, "ts");
    // Handle and key may be empty here, a looser rule than the one for reactions fresh from a
    // transaction.
    return !r.txid.empty() && !r.root.empty() && !r.emoji.empty();
}

// Direct messages are not consulted: a whisper offered to recall_cache_put_channel lands in skip,
// and its place in dm is tracked separately.
bool recall_cache_known(const RecallCache& cache, const std::string& txid) {
    return cache.msg.count(txid) != 0 || cache.skip.count(txid) != 0 ||
           cache.react.count(txid) != 0;
}

void recall_cache_skip_channel(RecallCache& cache, const std::string& txid) {
    // An id already stored as a message is left alone, so a message is not also listed as skipped.
    if (txid.empty() || cache.msg.count(txid) != 0)
        return;
    // insert reports whether the id was new; a repeated skip does not mark the cache as changed.
    if (cache.skip.insert(txid).second)
        cache.dirty = true;
}

void recall_cache_skip_dm(RecallCache& cache, const std::string& txid) {
    if (txid.empty() || cache.dm.count(txid) != 0)
        return;
    if (cache.dm_skip.insert(txid).second)
        cache.dirty = true;
}

void recall_cache_put_channel(RecallCache& cache, const ParloChat& chat) {
    if (chat.id.empty())
        return;
    const std::string key = chat_channel_key(chat.location);
    // A whisper or a chat without a location has no channel to be kept under, so its id is
    // remembered as skipped instead.
    if (chat.type == "whisper" || key.empty()) {
        recall_cache_skip_channel(cache, chat.id);
        return;
    }
    cache.skip.erase(chat.id);
    // A second put with the same id replaces the stored chat, unlike a reaction, where the first
    // one stays.
    cache.msg[chat.id] = chat;
    // Trimming this one channel is enough, as the put could not make any other channel larger.
    recall_cache_trim_channel(cache, key);
    cache.dirty = true;
}

void recall_cache_put_dm(RecallCache& cache, const ParloChat& chat) {
    if (chat.id.empty())
        return;
    if (chat.type != "whisper") {
        recall_cache_skip_dm(cache, chat.id);
        return;
    }
    cache.dm_skip.erase(chat.id);
    cache.dm[chat.id] = chat;
    // The limit counts for each pair of handles, so a busy conversation does not push out messages
    // of another.
    recall_cache_trim_dm_pair(cache, dm_pair_key(chat));
    cache.dirty = true;
}

bool recall_cache_put_reaction(RecallCache& cache, const ChatReaction& reaction) {
    // The false answer for a known txid is what keeps callers from printing a reaction twice.
    if (reaction.txid.empty() || cache.react.count(reaction.txid) != 0)
        return false;
    cache.skip.erase(reaction.txid);
    cache.react.emplace(reaction.txid, reaction);
    cache.dirty = true;
    return true;
}

void recall_cache_trim_channel(RecallCache& cache, const std::string& channel_key) {
    recall_cache_trim(cache.msg, [&](const ParloChat& chat) {
        return chat_channel_key(chat.location) == channel_key;
    });
}

void recall_cache_trim_dm_pair(RecallCache& cache, const std::string& pair_key) {
    recall_cache_trim(cache.dm,
                      [&](const ParloChat& chat) { return dm_pair_key(chat) == pair_key; });
}

json dm_owner_snapshot(const RecallCache& cache) {
    json skip = json::array();
    for (const std::string& txid : cache.dm_skip) {
        // Past the limit, which ids are saved depends on the set's own order, not on age.
        if (skip.size() >= kRecallCacheLimit)
            break;
        skip.push_back(txid);
    }
    json dm = json::array();
    for (const auto& [id, chat] : cache.dm)
        dm.push_back(chat_to_compact_json(chat));
    return json{{"dm_skip", std::move(skip)}, {"dm", std::move(dm)}};
}

void dm_owner_stash(RecallCache& cache) {
    // With no owner named there is no key to file the direct messages under, so nothing is
    // stashed.
    if (!cache.dm_owner.empty())
        cache.dm_owners[cache.dm_owner] = dm_owner_snapshot(cache);
}

void dm_owner_load(RecallCache& cache, const json& entry) {
    // The current direct messages go before the entry is even checked, so a malformed entry leaves
    // both containers empty. Whoever still needs them must call dm_owner_stash first.
    cache.dm.clear();
    cache.dm_skip.clear();
    if (!entry.is_object())
        return;
    auto skip = entry.find("dm_skip");
    if (skip != entry.end() && skip->is_array()) {
        for (const json& txid : *skip) {
            if (txid.is_string())
                cache.dm_skip.insert(txid.get<std::string>());
        }
    }
    auto dm = entry.find("dm");
    if (dm != entry.end() && dm->is_array()) {
        for (const json& value : *dm) {
            ParloChat chat;
            // Entries that can't be read or are not whispers are dropped one by one; the rest of
            // the list still loads.
            if (!chat_from_compact_json(value, chat) || chat.type != "whisper")
                continue;
            cache.dm_skip.erase(chat.id);
            // std::move is only a cast, so the id is still intact when the subscript uses it as
            // the key; the chat's contents move in the assignment that follows.
            cache.dm[chat.id] = std::move(chat);
        }
    }
}

void dm_owner_switch(RecallCache& cache, const std::string& key) {
    // An empty key is ignored, so the present owner's messages stay in place while no handle is
    // known.
    if (key.empty() || key == cache.dm_owner)
        return;
    // The stash has to come first: it files the messages under the old dm_owner, and the lines
    // below empty the containers and change that name.
    dm_owner_stash(cache);
    cache.dm.clear();
    cache.dm_skip.clear();
    cache.dm_owner = key;
    auto entry = cache.dm_owners.find(key);
    if (entry != cache.dm_owners.end() && entry->is_object())
        dm_owner_load(cache, *entry);
}

// The loaded, dirty and save_blocked flags are left as they are; a caller that wants a fresh start
// resets them too, as reset_recall_cache_for_tests does.
void recall_cache_clear(RecallCache& cache) {
    cache.msg.clear();
    cache.skip.clear();
    cache.react.clear();
    cache.dm.clear();
    cache.dm_skip.clear();
    cache.dm_owner.clear();
    cache.dm_owners = json::object();
}

// Walks all stored messages under the lock, so the cost grows with the whole cache and not just
// this channel. The key must already be in the lower-case form chat_channel_key gives.
std::size_t recall_cache_count_channel(const std::string& channel_key) {
    RecallCache& cache = recall_cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    return static_cast<std::size_t>(std::count_if(
        cache.msg.begin(), cache.msg.end(),
        [&](const auto& e) { return chat_channel_key(e.second.location) == channel_key; }));
}

std::size_t recall_cache_count_dm_pair(const std::string& pair_key) {
    RecallCache& cache = recall_cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    return static_cast<std::size_t>(
        std::count_if(cache.dm.begin(), cache.dm.end(),
                      [&](const auto& e) { return dm_pair_key(e.second) == pair_key; }));
}

// The id is looked up exactly as given, and a message stored under another channel answers false.
bool recall_cache_has_message(const std::string& id, const std::string& channel_key) {
    RecallCache& cache = recall_cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    auto it = cache.msg.find(id);
    return it != cache.msg.end() && chat_channel_key(it->second.location) == channel_key;
}

namespace testing {

void reset_recall_cache_for_tests() {
    RecallCache& cache = recall_cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    recall_cache_clear(cache);
    cache.loaded = false;
    cache.dirty = false;
    cache.save_blocked = false;
}

// Passing std::nullopt removes the override, and own_handle_key goes back to the current handle.
void set_own_handle_key_for_tests(std::optional<std::string> key) {
    own_key_override() = std::move(key);
}

}  // namespace testing

}  // namespace vn
