// Temporary-file-and-rename writes with an error text, over the platform's
// durable replace.
#include "node/core/file_replace.h"

#include <cerrno>
#include <cstring>

#include "platform/durable_file.h"

namespace vn {

bool replace_file_contents(const std::string& path, std::string_view contents, std::string& error) {
    error.clear();
    errno = 0;
    if (write_file_atomic(path, contents))
        return true;
    error = "cannot write " + path + (errno != 0 ? std::string(": ") + std::strerror(errno) : "");
    return false;
}

}  // namespace vn
