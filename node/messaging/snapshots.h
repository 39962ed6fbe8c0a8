// Channel snapshots: the current channel's history written to a file, and a
// file of another user's snapshot merged in. A snapshot is taken on trust, so
// every message merged from one keeps the unverified notice for good.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "node/messaging/parlo_chat.h"
#include "node/messaging/recall_cache.h"

namespace vn {

inline constexpr std::string_view kSnapshotKind = "velkonode-channel-snapshot";
// The largest snapshot file that is read (64 MiB), and so the largest that
// an export writes.
inline constexpr std::uintmax_t kSnapshotMaxFileBytes = 64u * 1024u * 1024u;

// The snapshot document of a channel (messages sorted here, oldest first).
nlohmann::json build_channel_snapshot(const std::string& channel, const std::string& exporter,
                                      std::vector<ParloChat> messages, std::int64_t exported_ts);

// What a snapshot file holds once it passed every check.
struct SnapshotContents {
    std::string channel;             // "channel" as the file gives it
    std::vector<ParloChat> entries;  // the usable "msg" elements in file order
    std::size_t unreadable = 0;      // "msg" elements left out as unusable
};

// Reads a snapshot file's bytes (a leading UTF-8 byte order mark dropped).
// False, with nothing taken, unless the text parses, is an object with the
// kind, "v" 1, a string "channel" and an array "msg" of any length (an export
// writes the channel's newest cached messages that fit the file bound, and a
// load can bring in more than a put keeps); the other keys are informative.
// Each element is read as the cache reads its entries; one that cannot be
// read, whose "id" is not a txid (64 hex digits) or whose text passes the
// received-text bound is left out and counted.
bool read_channel_snapshot(std::string_view bytes, SnapshotContents& out);

// Counts of one merge.
struct SnapshotMerge {
    std::size_t imported = 0;
    std::size_t already_cached = 0;
    std::size_t skipped = 0;
    std::int64_t newest_ts = 0;  // the largest ts among the channel's entries
};

// Merges the entries of the channel key into the cache (the caller holds
// cache.lock): channel messages and thread replies of that channel only, each
// new one stored with the unverified notice; cached ids are left as they are.
SnapshotMerge merge_snapshot_entries(RecallCache& cache, const std::vector<ParloChat>& entries,
                                     const std::string& channel_key);

// The catch-up walk over ids newest first (the caller holds cache.lock): the
// ids the cache does not know, until 80 consecutive known messages of the
// channel that the snapshot covered (0 < ts <= newest_ts) were passed.
std::vector<std::string> snapshot_catch_up_ids(const RecallCache& cache,
                                               const std::vector<std::string>& ids,
                                               const std::string& channel_key,
                                               std::int64_t newest_ts);

// Reads the channel-message address history and ingests what is newer than
// the snapshot.
void snapshot_catch_up(const std::string& channel_key, std::int64_t newest_ts);

// Writes the channel's cached messages to the file: the newest ones whose
// document fits kSnapshotMaxFileBytes, saying how many older ones were left out.
void cmd_export_channel(const std::string& path);
void cmd_import_channel(const std::string& path);

}  // namespace vn
