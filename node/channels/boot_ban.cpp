// The boot-ban record. Lock order: the boot-ban lock first, the cache lock
// second; the cache lock is never held while the boot-ban file is written.
#include "node/channels/boot_ban.h"

#include <mutex>

#include "node/channels/oracle_file.h"
#include "node/channels/oracle_tx_cache.h"
#include "node/core/data_dir.h"
#include "node/core/settings.h"
#include "node/core/text_helpers.h"

namespace vn {
namespace {

using nlohmann::json;

constexpr char kBootBanFile[] = "oracle_boot_ban.json";

// One record for the whole process: a save for another handle or channel replaces it. After a ban
// saved for "lobby" and then an unban saved for "news", asking about "lobby" answers false.
struct BootBan {
    std::mutex lock;
    std::string handle;
    std::string channel;
    bool banned = false;
    bool loaded = false;
    bool file_invalid = false;
};

// Allocated once and never freed, so a thread still running at exit can take the lock.
BootBan& boot() {
    static BootBan* b = new BootBan();
    return *b;
}

std::string normal_handle(const std::string& handle) {
    return to_lower_copy(clean_handle(handle));
}
std::string normal_channel(const std::string& channel) {
    return to_lower_copy(trim_copy(channel));
}

// A missing or non-string member reads as empty instead of throwing.
std::string string_member(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Names are normalised again on reading, so a file holding " Lobby " still matches "lobby".
void parse_boot_ban(BootBan& b, const json& object) {
    b.handle = normal_handle(string_member(object, "h"));
    b.channel = normal_channel(string_member(object, "ch"));
    auto banned = object.find("banned");
    b.banned = banned != object.end() && banned->is_boolean() && banned->get<bool>();
}

// Caller holds the boot-ban lock.
void load_boot_ban(BootBan& b) {
    if (b.loaded)
        return;
    // Set before the read, so a failed read is not tried again on later calls.
    b.loaded = true;
    b.file_invalid = false;
    b.handle.clear();
    b.channel.clear();
    b.banned = false;
    json parsed;
    bool exists = false;
    if (load_oracle_file(userinfo_path(kBootBanFile), parsed, exists)) {
        parse_boot_ban(b, parsed);
        return;
    }
    // A file that is there but does not load ends the search: the copy in the cache document is
    // not consulted.
    if (exists) {
        b.file_invalid = true;
        return;
    }
    // No file of its own: a copy kept inside a trusted cache document counts.
    const bool cache_invalid = oracle_cache_file_invalid();
    read_oracle_doc([&](const json& doc) {
        auto copy = doc.find("boot_ban");
        if (!cache_invalid && copy != doc.end() && copy->is_object())
            parse_boot_ban(b, *copy);
    });
}

}  // namespace

void save_boot_ban(const std::string& handle, const std::string& channel, bool banned) {
    BootBan& b = boot();
    std::lock_guard<std::mutex> hold(b.lock);
    // Loading first marks the record as loaded; otherwise the next query would read the file over
    // the values set below.
    load_boot_ban(b);
    b.handle = normal_handle(handle);
    b.channel = normal_channel(channel);
    b.banned = banned;
    // The new record replaces whatever could not be read, so queries answer from memory again.
    b.file_invalid = false;
    const json record{{"v", settings().oracle_file_version},
                      {"h", b.handle},
                      {"ch", b.channel},
                      {"banned", banned}};
    change_oracle_doc([&](json& doc) { doc["boot_ban"] = record; });
    save_oracle_file(userinfo_path(kBootBanFile), record);
    save_oracle_tx_cache();
}

// False also covers an unreadable file; boot_ban_file_invalid tells that case apart.
bool boot_ban_says_banned(const std::string& handle, const std::string& channel) {
    BootBan& b = boot();
    std::lock_guard<std::mutex> hold(b.lock);
    load_boot_ban(b);
    if (b.file_invalid)
        return false;
    const std::string h = normal_handle(handle);
    const std::string ch = normal_channel(channel);
    // A stored record without "h" or "ch" has empty fields, which empty arguments would otherwise
    // match.
    if (h.empty() || ch.empty())
        return false;
    return h == b.handle && ch == b.channel && b.banned;
}

bool boot_ban_file_invalid() {
    BootBan& b = boot();
    std::lock_guard<std::mutex> hold(b.lock);
    load_boot_ban(b);
    return b.file_invalid;
}

namespace testing {
// Clears memory only; the next query reads the file again.
void reset_boot_ban_for_tests() {
    BootBan& b = boot();
    std::lock_guard<std::mutex> hold(b.lock);
    b.handle.clear();
    b.channel.clear();
    b.banned = false;
    b.loaded = false;
    b.file_invalid = false;
}
}  // namespace testing

}  // namespace vn
