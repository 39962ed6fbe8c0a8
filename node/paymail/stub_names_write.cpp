// The stub view's write of the names file: read, merge, replace, all under
// the names-file lock, so a name written by another writer in between is
// never lost.
#include "node/paymail/stub_names_write.h"

#include <cstdio>

#include "node/core/data_dir.h"
#include "node/core/json_parse.h"
#include "platform/durable_file.h"

namespace vn {
namespace {

using nlohmann::json;

// Merges the stub view held in memory into the names file. paymail_registry_save_stub holds the
// file lock from the read to the write: merge_changed_names puts in the listed entries,
// merge_missing_avatars fills gaps, and the result replaces the file. The caller's view is updated
// only after the write succeeds, so a failed save leaves it as it was.
std::string names_file_path() {
    return data_dir() + "/velkonode_paymail.json";
}

// An avatar that is empty or not a string counts as none, so it cannot displace a real one.
bool has_avatar(const json& entry) {
    const auto it = entry.find("avatar");
    return it != entry.end() && it->is_string() && !it->get<std::string>().empty();
}

// The file's names with the changed entries of the stub view put in.
void merge_changed_names(json& base, const json& view, const std::vector<std::string>& aliases) {
    const auto view_names = view.find("names");
    if (view_names == view.end() || !view_names->is_object())
        return;
    if (!base.contains("names") || !base["names"].is_object())
        base["names"] = json::object();
    json& names = base["names"];
    for (const std::string& alias : aliases) {
        const auto entry = view_names->find(alias);
        // An alias the view lacks is skipped, so this merge never deletes a name from the file.
        if (entry == view_names->end())
            continue;
        json merged = *entry;
        const auto old = names.find(alias);
        // The view's entry replaces the file's entry as a whole; the avatar is the one member
        // carried over.
        if (merged.is_object() && !has_avatar(merged) && old != names.end() && old->is_object() &&
            has_avatar(*old))
            merged["avatar"] = (*old)["avatar"];
        names[alias] = std::move(merged);
    }
}

void merge_missing_avatars(json& base, const json& view) {
    const auto view_avatars = view.find("avatars");
    if (view_avatars == view.end() || !view_avatars->is_object())
        return;
    if (!base.contains("avatars") || !base["avatars"].is_object())
        base["avatars"] = json::object();
    json& avatars = base["avatars"];
    // A non-empty string in the file wins over the view. Empty or non-string values from the view
    // are not copied.
    for (const auto& [key, value] : view_avatars->items()) {
        const auto have = avatars.find(key);
        if (value.is_string() && !value.get<std::string>().empty() &&
            (have == avatars.end() || !have->is_string() || have->get<std::string>().empty()))
            avatars[key] = value;
    }
}

}  // namespace

std::mutex& names_file_lock() {
    static std::mutex lock;
    return lock;
}

bool paymail_registry_save_stub(json& stub_view, const std::vector<std::string>& changed_aliases) {
    // The caller must not hold this lock already, because std::mutex is not recursive.
    std::lock_guard<std::mutex> hold(names_file_lock());
    const std::string path = names_file_path();
    json base;
    std::string text;
    if (read_file_text(path, text)) {
        base = parse_json_bounded(text);
        if (!base.is_object()) {
            std::fprintf(stderr, "paymail: %s does not read as a names file; left as it is\n",
                         path.c_str());
            return false;
        }
        merge_changed_names(base, stub_view, changed_aliases);
        merge_missing_avatars(base, stub_view);
    } else if (path_exists(path)) {
        // A file that exists but cannot be read must not be treated as missing, or the write below
        // would replace its contents.
        std::fprintf(stderr, "paymail: %s cannot be read; left as it is\n", path.c_str());
        return false;
    } else {
        // With no file there is nothing to merge, so the whole view goes out and changed_aliases
        // plays no part. A view that is no object becomes an empty names object.
        base = stub_view.is_object() ? stub_view : json{{"names", json::object()}};
    }
    if (!make_private_dirs(data_dir()) || !write_file_atomic(path, base.dump(2)))
        return false;
    // The view thereby also gains names that other writers had put in the file.
    stub_view = std::move(base);
    return true;
}

}  // namespace vn
