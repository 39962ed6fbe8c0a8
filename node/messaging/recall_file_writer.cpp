// The recall cache file writer and its size bound.
#include "node/messaging/recall_file_writer.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <queue>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vn {
namespace {

using nlohmann::json;

// --- Text --------------------------------------------------------------------

// A JSON string. Plain printable ASCII is copied as it is (nearly every txid,
// handle and text); anything else goes through the JSON library, which
// escapes control bytes and replaces bytes that are not UTF-8, so the reader
// always gets the file back.
void append_json_string(std::string& out, std::string_view text) {
    bool plain = true;
    for (unsigned char c : text) {
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
            plain = false;
            break;
        }
    }
    if (plain) {
        out += '"';
        out += text;
        out += '"';
        return;
    }
    out += json(std::string(text)).dump(-1, ' ', false, json::error_handler_t::replace);
}

void append_member(std::string& out, std::string_view key, std::string_view value,
                   bool first = false) {
    if (!first)
        out += ',';
    out += '"';
    out += key;
    out += "\":";
    append_json_string(out, value);
}

// The compact chat JSON, keys in sorted order, written without building a
// document (the file can hold hundreds of thousands of them).
void append_compact_chat(std::string& out, const ParloChat& chat) {
    out += '{';
    append_member(out, "h", chat.handle, true);
    append_member(out, "id", chat.id);
    append_member(out, "loc", chat.location);
    append_member(out, "nt", chat.notice);
    append_member(out, "root", chat.root);
    append_member(out, "to", chat.to_handle);
    out += ",\"ts\":";
    out += std::to_string(chat.ts);
    append_member(out, "tx", chat.text);
    append_member(out, "ty", chat.type);
    append_member(out, "who", chat.name);
    out += '}';
}

void append_reaction(std::string& out, const ChatReaction& r) {
    out += '{';
    append_member(out, "emoji", r.emoji, true);
    append_member(out, "handle", r.handle);
    append_member(out, "location", r.location);
    append_member(out, "pubkey", r.pubkey);
    append_member(out, "root", r.root);
    out += ",\"ts\":";
    out += std::to_string(r.ts);
    append_member(out, "txid", r.txid);
    out += '}';
}

void append_chats(std::string& out, const std::unordered_map<std::string, ParloChat>& chats) {
    out += '[';
    bool first = true;
    for (const auto& [id, chat] : chats) {
        if (!first)
            out += ',';
        first = false;
        append_compact_chat(out, chat);
    }
    out += ']';
}

void append_txids(std::string& out, const std::unordered_set<std::string>& txids) {
    out += '[';
    std::size_t written = 0;
    for (const std::string& txid : txids) {
        if (written == kRecallCacheLimit)
            break;
        if (written++ != 0)
            out += ',';
        append_json_string(out, txid);
    }
    out += ']';
}

std::string dump_json(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The root object of the file, members in sorted key order. Stashes the
// current DM owner's history into dm_owners first.
std::string unbounded_file_text(RecallCache& cache, const std::string& own_key) {
    dm_owner_stash(cache);
    std::string out;
    out.reserve(384 * (cache.msg.size() + cache.dm.size() + cache.react.size()) + 1024);
    out += "{\"dm\":";
    append_chats(out, cache.dm);
    out += ",\"dm_owners\":";
    out += dump_json(cache.dm_owners);
    out += ",\"dm_skip\":";
    append_txids(out, cache.dm_skip);
    if (!own_key.empty())
        append_member(out, "me", own_key);
    out += ",\"msg\":";
    append_chats(out, cache.msg);
    out += ",\"react\":[";
    bool first = true;
    for (const auto& [txid, reaction] : cache.react) {
        if (!first)
            out += ',';
        first = false;
        append_reaction(out, reaction);
    }
    out += "],\"skip\":";
    append_txids(out, cache.skip);
    out += ",\"v\":3}";
    return out;
}

// --- Bound -------------------------------------------------------------------

// One record of the file as the bound sees it.
struct FileRecord {
    enum class Kind { message, reaction, whisper, stashed_whisper };
    Kind kind;
    std::string conversation;  // channel key, or "\n" owner "\n" DM pair key
    std::int64_t ts;           // with id, the recall order: oldest first
    std::string id;            // message id or reaction txid
    std::string owner;         // the own handle of a stashed whisper
    std::size_t bytes;         // what the record adds to the text, its comma included
};

bool older(const FileRecord* a, const FileRecord* b) {
    return a->ts != b->ts ? a->ts < b->ts : a->id < b->id;
}

std::string dm_conversation(const std::string& owner, const std::string& pair_key) {
    return "\n" + owner + "\n" + pair_key;
}

void add_record(std::vector<FileRecord>& records, FileRecord::Kind kind, std::string conversation,
                std::int64_t ts, const std::string& id, std::size_t bytes, std::string owner = {}) {
    records.push_back({kind, std::move(conversation), ts, id, std::move(owner), bytes});
}

// Every record the text holds. The current owner's whispers are written twice
// (at the top and in its dm_owners entry, which is not listed again).
std::vector<FileRecord> file_records(const RecallCache& cache) {
    using Kind = FileRecord::Kind;
    std::vector<FileRecord> records;
    records.reserve(cache.msg.size() + cache.react.size() + cache.dm.size());
    std::string text;
    for (const auto& [id, chat] : cache.msg) {
        text.clear();
        append_compact_chat(text, chat);
        add_record(records, Kind::message, chat_channel_key(chat.location), chat.ts, id,
                   text.size() + 1);
    }
    for (const auto& [txid, reaction] : cache.react) {
        text.clear();
        append_reaction(text, reaction);
        add_record(records, Kind::reaction, chat_channel_key(reaction.location), reaction.ts, txid,
                   text.size() + 1);
    }
    // Without an owner the whispers are not stashed: one copy.
    const std::size_t copies = cache.dm_owner.empty() ? 1 : 2;
    for (const auto& [id, chat] : cache.dm) {
        text.clear();
        append_compact_chat(text, chat);
        add_record(records, Kind::whisper, dm_conversation(cache.dm_owner, dm_pair_key(chat)),
                   chat.ts, id, copies * (text.size() + 1));
    }
    for (const auto& [owner, entry] : cache.dm_owners.items()) {
        if (owner == cache.dm_owner || !entry.is_object() || !entry.contains("dm") ||
            !entry["dm"].is_array())
            continue;
        for (const json& value : entry["dm"]) {
            ParloChat chat;
            chat_from_compact_json(value, chat);
            add_record(records, Kind::stashed_whisper, dm_conversation(owner, dm_pair_key(chat)),
                       chat.ts, chat.id, dump_json(value).size() + 1, owner);
        }
    }
    return records;
}

// The records to leave out so that at least `excess` bytes go: each time the
// oldest record of the conversation that holds the most records.
std::vector<const FileRecord*> records_to_drop(const std::vector<FileRecord>& records,
                                               std::size_t excess) {
    std::map<std::string, std::vector<const FileRecord*>> conversations;
    for (const FileRecord& record : records)
        conversations[record.conversation].push_back(&record);
    // (records left, conversation); the largest on top, ties by name.
    using Entry = std::pair<std::size_t, const std::string*>;
    const auto smaller = [](const Entry& a, const Entry& b) {
        return a.first != b.first ? a.first < b.first : *a.second > *b.second;
    };
    std::priority_queue<Entry, std::vector<Entry>, decltype(smaller)> largest(smaller);
    for (auto& [name, list] : conversations) {
        // Newest first, so the oldest is taken from the back.
        std::sort(list.begin(), list.end(),
                  [](const FileRecord* a, const FileRecord* b) { return older(b, a); });
        largest.emplace(list.size(), &name);
    }
    std::vector<const FileRecord*> dropped;
    std::size_t freed = 0;
    while (freed < excess && !largest.empty()) {
        const Entry top = largest.top();
        largest.pop();
        std::vector<const FileRecord*>& list = conversations[*top.second];
        dropped.push_back(list.back());
        freed += list.back()->bytes;
        list.pop_back();
        if (!list.empty())
            largest.emplace(list.size(), top.second);
    }
    return dropped;
}

void drop_records(RecallCache& cache, const std::vector<const FileRecord*>& dropped) {
    std::map<std::string, std::unordered_set<std::string>> stashed;  // owner -> ids
    for (const FileRecord* record : dropped) {
        switch (record->kind) {
            case FileRecord::Kind::message:
                cache.msg.erase(record->id);
                break;
            case FileRecord::Kind::reaction:
                cache.react.erase(record->id);
                break;
            case FileRecord::Kind::whisper:
                cache.dm.erase(record->id);
                break;
            case FileRecord::Kind::stashed_whisper:
                stashed[record->owner].insert(record->id);
                break;
        }
    }
    for (const auto& [owner, ids] : stashed) {
        json& list = cache.dm_owners[owner]["dm"];
        json kept = json::array();
        for (json& value : list) {
            ParloChat chat;
            chat_from_compact_json(value, chat);
            if (ids.count(chat.id) == 0)
                kept.push_back(std::move(value));
        }
        list = std::move(kept);
    }
}

}  // namespace

std::string recall_file_text(RecallCache& cache, const std::string& own_key) {
    std::string text = unbounded_file_text(cache, own_key);
    // Each round frees at least what the text is over by (give or take the
    // comma of an array's last element) or leaves no record to drop.
    while (text.size() > cache.max_file_bytes) {
        const std::vector<FileRecord> records = file_records(cache);
        const std::vector<const FileRecord*> dropped =
            records_to_drop(records, text.size() - cache.max_file_bytes);
        if (dropped.empty())
            break;
        drop_records(cache, dropped);
        text = unbounded_file_text(cache, own_key);
    }
    return text;
}

}  // namespace vn
