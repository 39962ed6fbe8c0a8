// The recall cache file: one compact JSON object, read once per run (versions
// 1 to 3 and the legacy DM form) and written whole through a temporary file
// and a rename, so a failed or interrupted save never costs the history.
#include <cstdio>
#include <ctime>
#include <iostream>
#include <string_view>
#include <vector>

#include "node/core/data_dir.h"
#include "node/messaging/recall_cache.h"
#include "node/messaging/recall_file_reader.h"
#include "node/messaging/recall_file_writer.h"
#include "platform/durable_file.h"

namespace vn {
namespace {

using nlohmann::json;

constexpr char kRecallFileName[] = "recall_cache.json";

// --- Reading -----------------------------------------------------------------

void dm_owners_from_file(RecallCache& cache, const json& root, const std::string& own_key) {
    auto owners = root.find("dm_owners");
    if (owners != root.end() && owners->is_object()) {
        cache.dm_owners = *owners;
    } else {
        cache.dm_owners = json::object();
        auto me = root.find("me");
        if (me != root.end() && me->is_string()) {
            std::string name = me->get<std::string>();
            for (char& c : name) {
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            }
            if (!name.empty()) {
                json entry = json::object();
                for (const char* key : {"dm_skip", "dm"}) {
                    auto member = root.find(key);
                    if (member != root.end())
                        entry[key] = *member;
                }
                cache.dm_owners[name] = std::move(entry);
            }
        }
    }
    if (!own_key.empty() && own_key != cache.dm_owner)
        dm_owner_switch(cache, own_key);
}

void load_members(RecallCache& cache, const json& root, std::vector<ParloChat>& messages,
                  const std::string& own_key) {
    auto skip = root.find("skip");
    if (skip != root.end() && skip->is_array()) {
        for (const json& txid : *skip) {
            if (txid.is_string())
                cache.skip.insert(txid.get<std::string>());
        }
    }
    cache.msg.reserve(cache.msg.size() + messages.size());
    for (ParloChat& chat : messages) {
        if (chat.type == "whisper")
            continue;
        cache.skip.erase(chat.id);
        std::string id = chat.id;
        cache.msg.insert_or_assign(std::move(id), std::move(chat));
    }
    auto react = root.find("react");
    if (react != root.end() && react->is_array()) {
        for (const json& value : *react) {
            ChatReaction reaction;
            if (!reaction_from_json(value, reaction))
                continue;
            cache.skip.erase(reaction.txid);
            cache.react[reaction.txid] = std::move(reaction);
        }
    }
    dm_owners_from_file(cache, root, own_key);
}

// Renames a file that cannot be read as a cache out of the way, so the next
// save starts a new file beside it instead of replacing it; says so once.
void set_file_aside(RecallCache& cache, const std::string& path, std::string_view why) {
    // A name no earlier set-aside file has: rename would replace it.
    const std::string stem =
        path + ".bad-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    std::string aside = stem;
    for (int n = 1; path_exists(aside) && n < 1000; ++n)
        aside = stem + "-" + std::to_string(n);
    if (!path_exists(aside) && std::rename(path.c_str(), aside.c_str()) == 0) {
        std::cerr << "The chat history file " << path << " could not be read (" << why
                  << "); it was kept as " << aside << " and a new history is started.\n";
        return;
    }
    cache.save_blocked = true;
    std::cerr << "The chat history file " << path << " could not be read (" << why
              << ") nor moved aside; it is left as it is and the history is not saved.\n";
}

// The first load: what the file holds merges into what memory holds.
void load_first(RecallCache& cache, const std::string& path, const std::string& own_key) {
    std::string text;
    const RecallFileRead read = read_recall_file(path, text, cache.max_file_bytes);
    if (read == RecallFileRead::Unreadable) {
        // A file that is there but could not be read (another program may
        // hold it) keeps a history this run does not know: a save would
        // replace it with what memory holds. It is left for the next run.
        if (path_exists(path)) {
            cache.save_blocked = true;
            std::cerr << "The chat history file " << path
                      << " could not be opened; it is left as it is and the history is not saved "
                         "in this run.\n";
        }
        return;
    }
    std::vector<ParloChat> messages;
    // A file over the cap was not read and goes aside like text that does not parse.
    const json root = read == RecallFileRead::Read
                          ? parse_recall_file(text, messages, cache.max_file_bytes)
                          : json(json::value_t::discarded);
    text = std::string();
    if (root.is_discarded()) {
        recall_cache_clear(cache);
        set_file_aside(cache, path, "not JSON, or too large");
        return;
    }
    if (!root.is_object()) {
        set_file_aside(cache, path, "not a JSON object");
        return;
    }
    auto v = root.find("v");
    if (v != root.end() && !v->is_number()) {
        recall_cache_clear(cache);
        set_file_aside(cache, path, "its version is not a number");
        return;
    }
    // 1, 2 and 3 are read alike; 1.5 is no version at all.
    const double version = v == root.end() ? 0 : v->get<double>();
    if (version != 1 && version != 2 && version != 3) {
        set_file_aside(cache, path, "unknown version");
        return;
    }
    load_members(cache, root, messages, own_key);
}

// The first load of this run, when it has not happened yet; true when it
// happened now.
bool load_first_once(RecallCache& cache, const std::string& path, const std::string& own_key) {
    if (cache.loaded)
        return false;
    cache.loaded = true;
    load_first(cache, path, own_key);
    return true;
}

// A later load before the own handle was known: only the DM histories.
void load_dm_owners_again(RecallCache& cache, const std::string& path, const std::string& own_key) {
    std::string text;
    if (read_recall_file(path, text, cache.max_file_bytes) != RecallFileRead::Read)
        return;
    std::vector<ParloChat> messages;
    const json root = parse_recall_file(text, messages, cache.max_file_bytes);
    if (root.is_object())
        dm_owners_from_file(cache, root, own_key);
}

}  // namespace

std::string recall_cache_path() {
    return userinfo_path(kRecallFileName);
}

void recall_cache_load_from(RecallCache& cache, const std::string& path,
                            const std::string& own_key) {
    std::lock_guard<std::mutex> hold(cache.lock);
    if (!load_first_once(cache, path, own_key) && cache.dm_owner.empty() && !own_key.empty()) {
        load_dm_owners_again(cache, path, own_key);
    }
}

bool recall_cache_save_to(RecallCache& cache, const std::string& path, const std::string& own_key) {
    std::lock_guard<std::mutex> hold(cache.lock);
    if (!cache.dirty)
        return true;
    if (cache.save_blocked)
        return false;
    // Memory may hold only what came since the start (a live reaction): the
    // file's history joins it before the file is replaced.
    if (load_first_once(cache, path, own_key) && cache.save_blocked)
        return false;
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0)
        make_private_dirs(path.substr(0, slash));
    const std::string text = recall_file_text(cache, own_key);
    // Every byte written and flushed, then renamed over the old file: until
    // the rename the old file is whole, after it the new one.
    if (!write_file_atomic(path, text))
        return false;
    cache.dirty = false;
    return true;
}

void recall_cache_load() {
    // The own handle is read before the cache lock is taken: the wallet lock
    // may be taken under the cache lock, so asking first keeps the order.
    const std::string own_key = own_handle_key();
    recall_cache_load_from(recall_cache(), recall_cache_path(), own_key);
}

void recall_cache_save() {
    const std::string own_key = own_handle_key();
    recall_cache_save_to(recall_cache(), recall_cache_path(), own_key);
}

}  // namespace vn
