// Data directory rule of both programs.
#include "node/core/data_dir.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

namespace vn {
namespace {

std::string env_or_empty(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string data_parent() {
    std::string base = env_or_empty("LOCALAPPDATA");
    if (!base.empty()) return base;
    base = env_or_empty("XDG_DATA_HOME");
    if (!base.empty()) return base;
    std::string home = env_or_empty("HOME");
    if (!home.empty()) return home + "/.local/share";
    return ".";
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
