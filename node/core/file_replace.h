// Writing a file so that readers see either the old contents or the new ones,
// never half of them: a temporary file beside it, flushed, then renamed over it.
#pragma once

#include <string>
#include <string_view>

namespace vn {

// Writes contents to a temporary file in path's folder (mode 0600), flushes it
// to disk and renames it over path. On failure the old file is untouched, the
// temporary file is removed and error says what could not be written.
bool replace_file_contents(const std::string& path, std::string_view contents, std::string& error);

}  // namespace vn
