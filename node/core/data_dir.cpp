// Data directory rule of both programs.
#include "node/core/data_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace vn {
namespace {

// The parent folder by the data directory rule, as its variable's text and
// the suffix that follows it.
struct DataParent {
    std::string_view base;
    std::string_view suffix;
};

// The texts of the variables the data directory rule reads, the first of each
// name as getenv would find it, taken in one walk over the environment: every
// record check asks whether the data folder moved, and a getenv walk per
// variable costs more than the rest of that question.
struct DataVariables {
    const char* local_app_data = nullptr;
    const char* xdg_data_home = nullptr;
    const char* home = nullptr;
};

// `entry`'s text when it is `name` followed by '=' and `slot` is still empty.
void take_variable(const char* entry, std::string_view name, const char*& slot) {
    if (slot == nullptr && std::strncmp(entry, name.data(), name.size()) == 0 &&
        entry[name.size()] == '=')
        slot = entry + name.size() + 1;
}

DataVariables data_variables() {
    DataVariables v;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const char* entry = *e;
        switch (entry[0]) {
            case 'L':
                take_variable(entry, "LOCALAPPDATA", v.local_app_data);
                break;
            case 'X':
                take_variable(entry, "XDG_DATA_HOME", v.xdg_data_home);
                break;
            case 'H':
                take_variable(entry, "HOME", v.home);
                break;
            default:
                break;
        }
    }
    return v;
}

// A variable's text when it is an absolute path. A relative one names no one
// folder (the two programs run in different working folders), and the XDG
// rules say to pass it over.
bool is_absolute(const char* text) {
    return text != nullptr && *text == '/';
}

DataParent data_parent_parts() {
    const DataVariables v = data_variables();
    for (const char* text : {v.local_app_data, v.xdg_data_home}) {
        if (is_absolute(text))
            return {text, {}};
    }
    if (is_absolute(v.home))
        return {v.home, "/.local/share"};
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
