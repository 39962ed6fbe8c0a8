// The recall cache: the chat history VNS has read from the chain (channel
// messages and thread replies, the own whispers per own handle, reactions) and
// the txids known to hold nothing worth keeping, under one lock, kept in
// "userinfo/recall_cache.json" across runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "node/messaging/parlo_chat.h"

namespace vn {

// One reaction as stored: txid, root and pubkey in lower-case hex.
struct ChatReaction {
    std::string txid;      // the reaction transaction
    std::string root;      // the message reacted to
    std::string emoji;     // one of the eight reaction names
    std::string handle;    // the reactor
    std::string pubkey;    // the reactor's public key
    std::string location;  // the channel as the record wrote it
    std::int64_t ts = 0;   // Unix seconds from the record, 0 when it had none
};

// Messages kept per channel and per direct-message pair; txids kept per skip
// set in the file.
inline constexpr std::size_t kRecallCacheLimit = 100000;

// The largest cache file that is read, and so the largest that is written.
// Far above a full cache of a few channels (100,000 messages are about
// 30 MB), and a bound on what a damaged or hostile file can make the node
// allocate.
inline constexpr std::size_t kRecallCacheMaxFileBytes = 512u * 1024u * 1024u;

struct RecallCache {
    std::unordered_map<std::string, ParloChat> msg;  // channel messages by id; never a whisper
    std::unordered_set<std::string> skip;            // channel-address txids with nothing to keep
    std::unordered_map<std::string, ChatReaction> react;  // reactions by txid
    std::unordered_map<std::string, ParloChat> dm;        // whispers of dm_owner by id
    std::unordered_set<std::string> dm_skip;  // DM-address txids not whispers of dm_owner
    std::string dm_owner;                     // handle key of dm and dm_skip; "" while none
    nlohmann::json dm_owners = nlohmann::json::object();  // handle key -> stashed DM history
    bool loaded = false;                                  // the file was read in this run
    bool dirty = false;                                   // memory holds changes the file does not
    bool save_blocked = false;  // a file that could not be read was left in its place
    // The file's size cap for both the load and the save; only tests lower it.
    std::size_t max_file_bytes = kRecallCacheMaxFileBytes;
    std::mutex lock;  // guards every field above
};

// The one cache of the process.
RecallCache& recall_cache();

// --- Keys --------------------------------------------------------------------

// The channel key: location with ASCII letters lower-cased, nothing trimmed.
std::string chat_channel_key(const std::string& location);

// current_handle cleaned by strip_handle and lower-cased; "" without a handle.
// Takes the wallet lock.
std::string own_handle_key();

// Both handles cleaned by strip_handle and lower-cased are equal.
bool handles_match(std::string_view a, std::string_view b);

// handle and to_handle, cleaned and lower-cased, the smaller first, "|" between.
std::string dm_pair_key(const ParloChat& chat);
std::string dm_pair_key_of(std::string_view a, std::string_view b);
std::string dm_pair_key_for_peer(std::string_view peer);

// Recall order: ts ascending, then id byte-wise.
bool chat_recall_before(const ParloChat& a, const ParloChat& b);

// --- Stored forms ------------------------------------------------------------

// The compact chat JSON: "id", "ty", "tx", "who", "h", "loc", "root", "to",
// "nt" (strings) and "ts" (integer), all ten always written.
nlohmann::json chat_to_compact_json(const ParloChat& chat);
// False unless the value is an object with a string "id"; members of another
// type than listed are passed over. The result is valid only when id and text
// are not empty.
bool chat_from_compact_json(const nlohmann::json& value, ParloChat& chat);

nlohmann::json reaction_to_json(const ChatReaction& reaction);
// Members taken when strings ("ts" when a number, else 0); false unless txid,
// root and emoji are all non-empty.
bool reaction_from_json(const nlohmann::json& value, ChatReaction& reaction);

// --- Operations inside a section that holds cache.lock ----------------------

bool recall_cache_known(const RecallCache& cache, const std::string& txid);
void recall_cache_skip_channel(RecallCache& cache, const std::string& txid);
void recall_cache_skip_dm(RecallCache& cache, const std::string& txid);
void recall_cache_put_channel(RecallCache& cache, const ParloChat& chat);
void recall_cache_put_dm(RecallCache& cache, const ParloChat& chat);
// Stores the reaction unless its txid is known; true when it was new.
bool recall_cache_put_reaction(RecallCache& cache, const ChatReaction& reaction);
void recall_cache_trim_channel(RecallCache& cache, const std::string& channel_key);
void recall_cache_trim_dm_pair(RecallCache& cache, const std::string& pair_key);
nlohmann::json dm_owner_snapshot(const RecallCache& cache);
void dm_owner_stash(RecallCache& cache);
void dm_owner_load(RecallCache& cache, const nlohmann::json& entry);
void dm_owner_switch(RecallCache& cache, const std::string& key);
// Empties every map and set, the DM owner and dm_owners; flags unchanged.
void recall_cache_clear(RecallCache& cache);

// --- File --------------------------------------------------------------------

// "userinfo/recall_cache.json" in the data directory.
std::string recall_cache_path();

// Reads the file into the process cache once per run (later calls only bring
// in the DM history once the own handle is known). A file that cannot be read
// as a cache is moved aside (renamed with a ".bad-<time>" suffix) and the
// user is told once on standard error, so the next save never replaces it; a
// file that is there but cannot be opened stays, and this run saves nothing.
void recall_cache_load();

// Writes the process cache when dirty: a temporary file, checked, then renamed
// over the file; dirty is cleared only once the rename succeeded. The file is
// kept within the size the load reads: past it, the oldest records of the
// largest conversations are left out (recall_file_text).
void recall_cache_save();

// The same against a given cache, path and own handle key (tests, the bench).
// The caller does not hold cache.lock. The save answers whether the file now
// holds the cache (also true when nothing was dirty).
void recall_cache_load_from(RecallCache& cache, const std::string& path,
                            const std::string& own_key);
bool recall_cache_save_to(RecallCache& cache, const std::string& path, const std::string& own_key);

// Messages of msg whose channel key equals the key; takes the lock.
std::size_t recall_cache_count_channel(const std::string& channel_key);
// Whispers of dm whose pair key equals the key; takes the lock.
std::size_t recall_cache_count_dm_pair(const std::string& pair_key);
// msg holds the id and that message's channel key is the key; takes the lock.
bool recall_cache_has_message(const std::string& id, const std::string& channel_key);

namespace testing {
// Empties the process cache and clears both flags, as at program start.
void reset_recall_cache_for_tests();
// Replaces own_handle_key's answer (nullopt: the wallet's handle again).
void set_own_handle_key_for_tests(std::optional<std::string> key);
}  // namespace testing

}  // namespace vn
