// The stub view: one JSON value under the stub lock. A claim reloads the view
// from the file first, so its checks see names other writers added, and its
// write merges into the file as it is at that moment (stub_names_write).
#include "node/paymail/paymail_stub_view.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <ctime>
#include <mutex>

#include "node/core/data_dir.h"
#include "node/core/json_parse.h"
#include "node/core/settings.h"
#include "node/core/text_helpers.h"
#include "node/paymail/paymail_stub_sources.h"
#include "node/paymail/stub_names_write.h"
#include "platform/durable_file.h"

namespace vn {
namespace {

using nlohmann::json;

// What stat says of a file the view was read from: a reload is skipped only
// while it says the same.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t mtime_ns = 0;
    std::int64_t ctime_ns = 0;

    bool operator==(const FileStamp&) const = default;
};

struct StubView {
    std::mutex lock;
    json value;        // null before the first load
    std::string role;  // the role text, copied at host start-up
    // Set by load_paymail_names: the folder and the stamps of the files the
    // value was read from, and when (real time, ns) the read began. Cleared
    // whenever the value is changed in another way.
    bool loaded = false;
    std::string loaded_dir;
    FileStamp names_stamp;
    FileStamp legacy_stamp;
    std::int64_t loaded_at_ns = 0;
};

// File times are kept with a coarse clock: a file changed this close to a
// read may have changed after it with the same stamp, so it is read again.
constexpr std::int64_t kStampMarginNs = 2'000'000'000;
std::atomic<std::int64_t> stamp_margin_ns{kStampMarginNs};

std::int64_t timespec_ns(const timespec& t) {
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

FileStamp file_stamp(const std::string& path) {
    FileStamp stamp;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return stamp;
    stamp = {
        true, st.st_dev, st.st_ino, st.st_size, timespec_ns(st.st_mtim), timespec_ns(st.st_ctim)};
    return stamp;
}

std::int64_t real_time_ns() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return timespec_ns(now);
}

std::string names_path_in(const std::string& dir) {
    return dir + "/velkonode_paymail.json";
}
std::string legacy_names_path_in(const std::string& dir) {
    return dir + "/userinfo/velkonode_paymail.json";
}

// True when a reload would read what the view already holds: the same
// folder, the same names file (or, without one, the same legacy file), each
// unchanged since well before the last read.
bool stub_view_current(const StubView& s, const std::string& dir) {
    if (!s.loaded || dir != s.loaded_dir)
        return false;
    const std::int64_t before = s.loaded_at_ns - stamp_margin_ns.load();
    const auto settled = [&](const FileStamp& now, const FileStamp& then) {
        return now == then && (!now.exists || (now.mtime_ns < before && now.ctime_ns < before));
    };
    const FileStamp names = file_stamp(names_path_in(dir));
    if (!settled(names, s.names_stamp))
        return false;
    return names.exists || settled(file_stamp(legacy_names_path_in(dir)), s.legacy_stamp);
}

// Moved on, under the view's lock, before the view's value changes.
std::atomic<std::uint64_t> names_version{0};

StubView& stub_view() {
    // Never destroyed: the host's threads may still read it while the process ends.
    static StubView* view = new StubView();
    return *view;
}

std::string stub_text_member(const json& object, const char* key) {
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool has_names_object(const json& view) {
    return view.is_object() && view.contains("names") && view["names"].is_object();
}

// Fills the view from the names file or the legacy copy. Caller holds the lock.
void reload_stub_view(json& view) {
    view = {{"names", json::object()}};
    const std::string path = data_dir() + "/velkonode_paymail.json";
    std::string text;
    if (read_file_text(path, text)) {
        json parsed = parse_json_bounded(text);
        if (has_names_object(parsed))
            view = std::move(parsed);
        return;
    }
    if (path_exists(path) || !read_file_text(userinfo_path("velkonode_paymail.json"), text))
        return;
    json parsed = parse_json_bounded(text);
    if (!parsed.is_object())
        return;
    view = std::move(parsed);
    if (make_private_dirs(data_dir()))
        write_file_atomic(path, view.dump(2));
}

int label_limit_of(const std::string& role) {
    if (role == "architect")
        return -1;
    return role == "dev" ? 20 : 10;
}

long owned_entry_count(const json& names, const std::string& pubkey) {
    long count = 0;
    for (const auto& [alias, entry] : names.items()) {
        if (entry.is_object() && stub_text_member(entry, "pubkey") == pubkey)
            ++count;
    }
    return count;
}

// The avatar a new entry carries: the old entry's, the registry's, or that
// of the first entry of the same key that has one.
std::string claimed_avatar(const json& names, const std::string& alias, const std::string& pubkey,
                           const std::string& registry_avatar) {
    const auto old = names.find(alias);
    if (old != names.end() && old->is_object()) {
        const std::string kept = stub_text_member(*old, "avatar");
        if (!kept.empty())
            return kept;
    }
    if (!registry_avatar.empty())
        return registry_avatar;
    for (const auto& [name, entry] : names.items()) {
        const std::string avatar = stub_text_member(entry, "avatar");
        if (stub_text_member(entry, "pubkey") == pubkey && !avatar.empty())
            return avatar;
    }
    return {};
}

}  // namespace

std::string normalise_stub_alias(std::string_view text) {
    // Views until the one copy: every record checked looks its signer up.
    std::string_view t = trimmed_view(text);
    if (!t.empty() && (t.front() == '@' || t.front() == '$'))
        t = trimmed_view(t.substr(1));
    return to_lower_copy(trimmed_view(t.substr(0, t.find('@'))));
}

void load_paymail_names() {
    StubView& s = stub_view();
    std::lock_guard<std::mutex> hold(s.lock);
    // Every record check asks for the names: the file is read again only
    // when it may have changed.
    const std::string dir = data_dir_path();
    if (stub_view_current(s, dir))
        return;
    s.loaded_at_ns = real_time_ns();
    names_version.fetch_add(1, std::memory_order_release);
    reload_stub_view(s.value);
    s.loaded = true;
    s.loaded_dir = dir;
    s.names_stamp = file_stamp(names_path_in(dir));
    s.legacy_stamp = file_stamp(legacy_names_path_in(dir));
}

std::uint64_t paymail_names_version() {
    return names_version.load(std::memory_order_acquire);
}

bool lookup_paymail_name(const std::string& handle, std::string& pubkey, std::string& address) {
    pubkey.clear();
    address.clear();
    const std::string alias = normalise_stub_alias(handle);
    if (alias.empty())
        return false;
    StubView& s = stub_view();
    std::lock_guard<std::mutex> hold(s.lock);
    // One search for the names and one for the alias: every record checked
    // looks its signer up here.
    if (!s.value.is_object())
        return false;
    const auto names = s.value.find("names");
    if (names == s.value.end() || !names->is_object())
        return false;
    const auto it = names->find(alias);
    if (it == names->end() || !it->is_object())
        return false;
    pubkey = stub_text_member(*it, "pubkey");
    address = stub_text_member(*it, "address");
    return !pubkey.empty();
}

std::string paymail_self_name() {
    StubView& s = stub_view();
    std::lock_guard<std::mutex> hold(s.lock);
    return normalise_stub_alias(stub_text_member(s.value, "self"));
}

std::string stub_view_host_role() {
    StubView& s = stub_view();
    std::lock_guard<std::mutex> hold(s.lock);
    return to_lower_copy(stub_text_member(s.value, "host_role"));
}

void capture_stub_host_role() {
    StubView& s = stub_view();
    std::lock_guard<std::mutex> hold(s.lock);
    s.role = to_lower_copy(stub_text_member(s.value, "host_role"));
}

int paymail_label_limit() {
    StubView& s = stub_view();
    std::lock_guard<std::mutex> hold(s.lock);
    return label_limit_of(s.role);
}

bool claim_paymail_locally(const std::string& alias_text, const std::string& pubkey,
                           const std::string& address, std::string& error) {
    error.clear();
    const std::string alias = normalise_stub_alias(alias_text);
    if (alias.empty() || pubkey.empty()) {
        error = "need alias and pubkey";
        return false;
    }
    // Asked before the stub lock: the registry view takes a lock of its own.
    const std::string registry_avatar = stub_host_sources().avatar_for_alias(alias);
    StubView& s = stub_view();
    std::lock_guard<std::mutex> hold(s.lock);
    s.loaded = false;  // the value below may hold a claim the file refused
    names_version.fetch_add(1, std::memory_order_release);
    reload_stub_view(s.value);
    // A legacy copy is taken over whatever its "names" holds; a claim needs an object there.
    if (!has_names_object(s.value))
        s.value["names"] = json::object();
    json& names = s.value["names"];
    const auto old = names.find(alias);
    const bool held = old != names.end() && old->is_object();
    const std::string held_key = held ? stub_text_member(*old, "pubkey") : std::string();
    if (!held_key.empty() && held_key != pubkey) {
        error = alias + "@" + settings().paymail_domain + " is already taken";
        return false;
    }
    const int limit = label_limit_of(s.role);
    if (old == names.end() && limit >= 0 && owned_entry_count(names, pubkey) >= limit) {
        error = "paymail quota reached (" + std::to_string(limit) +
                " free labels per identity). Ask host to raise your role, or wait for paid extras.";
        return false;
    }
    json entry = {{"pubkey", pubkey}};
    if (!address.empty())
        entry["address"] = address;
    const std::string avatar = claimed_avatar(names, alias, pubkey, registry_avatar);
    if (!avatar.empty())
        entry["avatar"] = avatar;
    names[alias] = std::move(entry);
    return paymail_registry_save_stub(s.value, {alias});
}

namespace testing {

void reset_stub_view_for_tests() {
    StubView& s = stub_view();
    std::lock_guard<std::mutex> hold(s.lock);
    names_version.fetch_add(1, std::memory_order_release);
    s.value = nullptr;
    s.role.clear();
    s.loaded = false;
}

void set_stub_stamp_margin_for_tests(std::int64_t nanoseconds) {
    stamp_margin_ns = nanoseconds < 0 ? kStampMarginNs : nanoseconds;
}

nlohmann::json stub_view_for_tests() {
    StubView& s = stub_view();
    std::lock_guard<std::mutex> hold(s.lock);
    return s.value;
}

}  // namespace testing
}  // namespace vn
