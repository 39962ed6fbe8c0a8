// Data directory rule of both programs.
#include "node/core/data_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vn {
namespace {

// The parent folder by the data directory rule, as its variable's text and
// the suffix that follows it.
struct DataParent {
    std::string_view base;
    std::string_view suffix;
};

// A variable's text when it is an absolute path. A relative one names no one
// folder (the two programs run in different working folders), and the XDG
// rules say to pass it over.
const char* absolute_path_variable(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v == '/' ? v : nullptr;
}

DataParent data_parent_parts() {
    for (const char* name : {"LOCALAPPDATA", "XDG_DATA_HOME"}) {
        if (const char* v = absolute_path_variable(name))
            return {v, {}};
    }
    if (const char* home = absolute_path_variable("HOME"))
        return {home, "/.local/share"};
    return {".", {}};
}

std::string data_parent() {
    const DataParent parent = data_parent_parts();
    std::string base(parent.base);
    base += parent.suffix;
    return base;
}

}  // namespace

bool make_private_dirs(const std::string& path) {
    if (path.empty()) return false;
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        std::string part = path.substr(0, pos);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string data_dir_path() {
    std::string dir = data_parent();
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    dir += "/VelkoNode";
    return dir;
}

bool data_dir_path_is(std::string_view dir) {
    constexpr std::string_view kLeaf = "/VelkoNode";
    if (!dir.ends_with(kLeaf)) return false;
    dir.remove_suffix(kLeaf.size());
    const DataParent parent = data_parent_parts();
    std::string_view base = parent.base;
    std::string_view suffix = parent.suffix;
    // The trailing slashes data_dir_path() strips: a suffix has none.
    if (suffix.empty()) {
        while (base.size() > 1 && base.back() == '/') base.remove_suffix(1);
    }
    return dir.size() == base.size() + suffix.size() && dir.starts_with(base) &&
           dir.ends_with(suffix);
}

void EnvironmentStamp::take() {
    taken_ = true;
    array_ = environ;
    entries_.clear();
    for (char** entry = array_; entry != nullptr && *entry != nullptr; ++entry)
        entries_.push_back(*entry);
}

bool EnvironmentStamp::current() const {
    char** const now = environ;
    if (!taken_ || now != array_)
        return false;
    if (now == nullptr)
        return true;
    // Entry by entry, so that a shorter array is left at its closing null
    // and nothing past it is read.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (now[i] != entries_[i])
            return false;
    }
    return now[entries_.size()] == nullptr;
}

std::string data_dir() {
    std::string dir = data_dir_path();
    make_private_dirs(dir);
    return dir;
}

std::string userinfo_dir() { return data_dir() + "/userinfo"; }

std::string userinfo_path(std::string_view name) {
    std::string p = userinfo_dir();
    p += '/';
    p += name;
    return p;
}

}  // namespace vn
