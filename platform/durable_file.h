// Whole-file reads and writes on POSIX: the crash-safe replace (temporary
// file, fsync, rename, fsync of the folder) and the create-only write that
// never replaces an existing file.
#pragma once

#include <string>
#include <string_view>

namespace vn {

// The whole file, byte for byte. False when it cannot be opened or read.
// The buffer is sized from the file first, so a secret read here is not
// left behind in a regrown copy.
bool read_file_text(const std::string& path, std::string& out);

// Writes the content (raw bytes, mode 0600 for a new file), replacing any
// previous content in place. True only when every byte was written.
bool write_file_text(const std::string& path, std::string_view content);

// Replaces the file as a whole: writes a temporary file of its own beside it
// (path + ".vnnew." + a unique suffix, mode 0600), flushes it to disk, renames
// it over the path and flushes the folder. After a crash the path holds
// either the old or the new content, never a torn one; writers racing on the
// same path each publish a whole content of their own. On failure the old
// file is untouched and the temporary file is removed.
bool write_file_atomic(const std::string& path, std::string_view content);

enum class CreateResult { created, exists, failed };

// Creates the file with the content (mode 0600) unless something already
// exists at the path; never replaces, and never leaves a partly written file
// under the path. Two racing creators: one gets `created`, the other `exists`.
CreateResult create_file_exclusive(const std::string& path, std::string_view content);

bool path_exists(const std::string& path);

}  // namespace vn
