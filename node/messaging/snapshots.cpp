// Channel snapshots: the document, its checked reader, the merge into the
// recall cache, the chain catch-up and the two commands.
#include "node/messaging/snapshots.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

#include "node/channels/channel_state.h"
#include "node/core/json_parse.h"
#include "node/core/tagged_output.h"
#include "node/core/text_helpers.h"
#include "node/messaging/chat_commands.h"
#include "node/messaging/history_sync.h"
#include "node/messaging/pending_chat.h"
#include "node/wallet/wallet_state.h"
#include "platform/durable_file.h"

namespace vn {
namespace {

using nlohmann::json;

constexpr std::string_view kSnapshotNote = "Honor-system local cache. Not a chain proof.";
constexpr long kCatchUpTxids = 24000;
constexpr int kCoveredRunEnd = 80;
constexpr std::size_t kThinExport = 50;

bool is_hex64(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// One "msg" element read as the cache reads its own entries, or false when
// it cannot be used: not readable as a cached message, an id that is not a
// txid (the id becomes a cache key and later a fetch path), or a text past the
// received-text bound.
bool snapshot_entry(const json& entry, ParloChat& chat) {
    if (!chat_from_compact_json(entry, chat) || !is_hex64(chat.id) ||
        chat.text.size() > kMaxReceivedTextBytes)
        return false;
    chat.id = to_lower_copy(chat.id);
    return true;
}

// The file's bytes, or false when it is missing, a folder, empty or too big;
// `too_large` tells the size failure from the others.
bool read_snapshot_file(const std::string& path, std::string& bytes, bool& size_failed) {
    size_failed = false;
    std::error_code ec;
    const std::filesystem::path p(path);
    const auto status = std::filesystem::status(p, ec);
    if (ec || !std::filesystem::exists(status) || std::filesystem::is_directory(status))
        return false;
    const std::uintmax_t size = std::filesystem::file_size(p, ec);
    if (ec || size < 1 || size > kSnapshotMaxFileBytes) {
        size_failed = true;
        return false;
    }
    write_out_locked("[VN] Importing channel snapshot...\n");
    std::ifstream in(p, std::ios::binary);
    if (!in)
        return false;
    // Read at most one byte past the bound, so a file that grew meanwhile is
    // still refused rather than read whole.
    bytes.resize(static_cast<std::size_t>(size));
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    char extra = 0;
    return !bytes.empty() && !in.read(&extra, 1);
}

void say_cannot_read() {
    write_out_locked("[VN] Could not read snapshot file.\n");
}

// The document's keys with an empty "msg", for messages sorted oldest first.
json snapshot_head(const std::string& channel, const std::string& exporter,
                   const std::vector<ParloChat>& sorted, std::int64_t exported_ts) {
    std::int64_t min_ts = 0, max_ts = 0;
    for (const ParloChat& chat : sorted) {
        if (chat.ts > 0) {
            min_ts = min_ts == 0 ? chat.ts : std::min(min_ts, chat.ts);
            max_ts = std::max(max_ts, chat.ts);
        }
    }
    return json{{"channel", channel},
                {"count", sorted.size()},
                {"exported_ts", exported_ts},
                {"exporter", exporter},
                {"kind", kSnapshotKind},
                {"max_ts", max_ts},
                {"min_ts", min_ts},
                {"msg", json::array()},
                {"note", kSnapshotNote},
                {"unverified", true},
                {"v", 1}};
}

// The compact text the export writes; a sealed text opens to whatever bytes
// its sender sealed, so bytes that are not UTF-8 are written as U+FFFD rather
// than failing the whole export.
std::string snapshot_text(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The export's file text: the document of the newest messages (sorted oldest
// first) whose text stays within kSnapshotMaxFileBytes, the most import
// reads; left_out counts the older ones that did not fit. Each element is
// written once, and its message's text let go meanwhile: a full cache is
// tens of megabytes.
std::string snapshot_file_text(std::vector<ParloChat> sorted, const std::string& channel,
                               const std::string& exporter, std::int64_t exported_ts,
                               std::size_t& left_out) {
    // The keys are counted at their widest numbers, so the real ones fit too.
    constexpr std::int64_t kWidest = std::numeric_limits<std::int64_t>::max();
    json widest = snapshot_head(channel, exporter, {}, kWidest);
    widest["count"] = sorted.size();
    widest["max_ts"] = widest["min_ts"] = kWidest;
    std::uintmax_t size = snapshot_text(widest).size();
    std::vector<std::string> elements;  // newest first
    for (auto chat = sorted.rbegin(); chat != sorted.rend(); ++chat) {
        std::string element = snapshot_text(chat_to_compact_json(*chat));
        size += element.size() + (elements.empty() ? 0 : 1);
        if (size > kSnapshotMaxFileBytes)
            break;
        elements.push_back(std::move(element));
        std::string().swap(chat->text);
    }
    left_out = sorted.size() - elements.size();
    sorted.erase(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(left_out));
    std::string text = snapshot_text(snapshot_head(channel, exporter, sorted, exported_ts));
    // Keys are written in order and quotes inside strings escaped, so the
    // empty array is found once, at "msg".
    constexpr std::string_view kEmptyMsg = "\"msg\":[]";
    std::string list;
    list.reserve(static_cast<std::size_t>(size));
    for (auto element = elements.rbegin(); element != elements.rend(); ++element) {
        if (!list.empty())
            list += ',';
        list += *element;
        std::string().swap(*element);
    }
    text.insert(text.find(kEmptyMsg) + kEmptyMsg.size() - 1, list);
    return text;
}

}  // namespace

json build_channel_snapshot(const std::string& channel, const std::string& exporter,
                            std::vector<ParloChat> messages, std::int64_t exported_ts) {
    std::sort(messages.begin(), messages.end(), chat_recall_before);
    json doc = snapshot_head(channel, exporter, messages, exported_ts);
    json& msg = doc["msg"];
    for (const ParloChat& chat : messages)
        msg.push_back(chat_to_compact_json(chat));
    return doc;
}

bool read_channel_snapshot(std::string_view bytes, SnapshotContents& out) {
    out = SnapshotContents{};
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);
    const json doc = parse_json_bounded(bytes, kSnapshotMaxFileBytes);
    if (!doc.is_object())
        return false;
    auto kind = doc.find("kind");
    auto v = doc.find("v");
    auto channel = doc.find("channel");
    auto msg = doc.find("msg");
    if (kind == doc.end() || !kind->is_string() || kind->get<std::string>() != kSnapshotKind)
        return false;
    if (v == doc.end() || !v->is_number() || *v != 1)
        return false;
    if (channel == doc.end() || !channel->is_string() || msg == doc.end() || !msg->is_array())
        return false;
    SnapshotContents read;
    read.channel = channel->get<std::string>();
    read.entries.reserve(msg->size());
    for (const json& entry : *msg) {
        ParloChat chat;
        if (snapshot_entry(entry, chat))
            read.entries.push_back(std::move(chat));
        else
            ++read.unreadable;
    }
    out = std::move(read);
    return true;
}

SnapshotMerge merge_snapshot_entries(RecallCache& cache, const std::vector<ParloChat>& entries,
                                     const std::string& channel_key) {
    SnapshotMerge merge;
    for (const ParloChat& entry : entries) {
        const bool usable = !entry.text.empty() &&
                            (entry.type == "message" || entry.type == "thread_reply") &&
                            chat_channel_key(entry.location) == channel_key;
        if (!usable) {
            ++merge.skipped;
            continue;
        }
        merge.newest_ts = std::max(merge.newest_ts, entry.ts);
        if (cache.msg.count(entry.id) != 0) {
            ++merge.already_cached;
            continue;
        }
        ParloChat marked = entry;
        marked.notice = std::string(kUnverifiedSnapshotNotice);
        recall_cache_put_channel(cache, marked);
        ++merge.imported;
    }
    return merge;
}

std::vector<std::string> snapshot_catch_up_ids(const RecallCache& cache,
                                               const std::vector<std::string>& ids,
                                               const std::string& channel_key,
                                               std::int64_t newest_ts) {
    std::vector<std::string> fresh;
    int covered_run = 0;
    for (const std::string& id : ids) {
        if (!recall_cache_known(cache, id)) {
            fresh.push_back(id);
            covered_run = 0;
            continue;
        }
        auto it = cache.msg.find(id);
        if (newest_ts > 0 && it != cache.msg.end() &&
            chat_channel_key(it->second.location) == channel_key && it->second.ts > 0 &&
            it->second.ts <= newest_ts && ++covered_run >= kCoveredRunEnd)
            break;
    }
    return fresh;
}

void snapshot_catch_up(const std::string& channel_key, std::int64_t newest_ts) {
    recall_cache_load();
    TxidList list;
    history_txids(chat_protocol_address("parlo"), kCatchUpTxids, list);
    std::vector<std::string> fresh;
    {
        RecallCache& cache = recall_cache();
        std::lock_guard<std::mutex> hold(cache.lock);
        fresh = snapshot_catch_up_ids(cache, list.items(), channel_key, newest_ts);
    }
    ingest_channel_txids(fresh);
}

void cmd_export_channel(const std::string& path) {
    if (no_channel_selected()) {
        write_out_locked("Join a channel first.\n");
        return;
    }
    if (path.empty()) {
        write_out_locked("Usage: export_channel <path>\n");
        return;
    }
    recall_cache_load();
    const std::string channel = current_channel();
    const std::string key = chat_channel_key(channel);
    std::vector<ParloChat> messages;
    {
        RecallCache& cache = recall_cache();
        std::lock_guard<std::mutex> hold(cache.lock);
        for (const auto& [id, chat] : cache.msg) {
            if (chat.type != "whisper" && chat_channel_key(chat.location) == key)
                messages.push_back(chat);
        }
    }
    if (messages.empty()) {
        write_out_locked("[VN] No cached messages for this channel. Use Channel Recall first.\n");
        return;
    }
    const std::size_t count = messages.size();
    write_out_locked("[VN] Exporting channel snapshot...\n");
    if (count < kThinExport)
        write_out_locked("[VN] Cache looks thin (" + std::to_string(count) +
                         " message(s)). File is still an unverified snapshot.\n");
    // Import reads at most kSnapshotMaxFileBytes: the oldest messages that do
    // not fit are left out, so every file written can be imported.
    std::sort(messages.begin(), messages.end(), chat_recall_before);
    std::size_t left_out = 0;
    const std::string text =
        snapshot_file_text(std::move(messages), channel, trel_paymail_alias(),
                           static_cast<std::int64_t>(std::time(nullptr)), left_out);
    const std::size_t kept = count - left_out;
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec);
    // A temporary file renamed over the path: an existing file is replaced only
    // once the new one is whole, and a link at the path is replaced, not followed.
    if (kept == 0 || text.size() > kSnapshotMaxFileBytes || !write_file_atomic(path, text)) {
        write_out_locked("[VN] Could not write snapshot file.\n");
        return;
    }
    write_out_locked("[VN] Exported " + std::to_string(kept) + " unverified message(s) to " + path +
                     "\n");
    if (left_out > 0)
        write_out_locked("[VN] Left out the " + std::to_string(left_out) +
                         " oldest message(s): a snapshot file holds at most " +
                         std::to_string(kSnapshotMaxFileBytes >> 20) + " MiB.\n");
}

void cmd_import_channel(const std::string& path) {
    if (no_channel_selected()) {
        write_out_locked("Join a channel first.\n");
        return;
    }
    if (path.empty()) {
        write_out_locked("Usage: import_channel <path>\n");
        return;
    }
    std::string bytes;
    bool size_failed = false;
    if (!read_snapshot_file(path, bytes, size_failed)) {
        if (size_failed)
            write_out_locked("[VN] Snapshot file is missing or too large.\n");
        else
            say_cannot_read();
        return;
    }
    SnapshotContents contents;
    const bool readable = read_channel_snapshot(bytes, contents);
    bytes.clear();
    bytes.shrink_to_fit();
    if (!readable) {
        write_out_locked("[VN] Not a VelkoNode channel snapshot.\n");
        return;
    }
    const std::string channel = current_channel();
    const std::string key = chat_channel_key(channel);
    if (to_lower_copy(trim_copy(contents.channel)) != to_lower_copy(trim_copy(channel))) {
        write_out_locked("[VN] Snapshot is for \"" + clean_console_text(contents.channel) +
                         "\", not this channel.\n");
        return;
    }
    recall_cache_load();
    SnapshotMerge merge;
    {
        RecallCache& cache = recall_cache();
        std::lock_guard<std::mutex> hold(cache.lock);
        merge = merge_snapshot_entries(cache, contents.entries, key);
    }
    merge.skipped += contents.unreadable;
    write_out_locked("[VN] Catching up from the chain...\n");
    const std::size_t before = recall_cache_count_channel(key);
    snapshot_catch_up(key, merge.newest_ts);
    const std::size_t after = recall_cache_count_channel(key);
    const std::size_t added = after > before ? after - before : 0;
    recall_cache_save();
    write_out_locked("[VN] Imported " + std::to_string(merge.imported) +
                     " unverified message(s) (" + std::to_string(merge.already_cached) +
                     " already cached, " + std::to_string(merge.skipped) +
                     " skipped). Catch-up added " + std::to_string(added) +
                     ".\n[VN] Use Channel Recall to view.\n");
}

}  // namespace vn
