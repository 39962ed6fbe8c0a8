// Writing the local paymail host's copy of the names file back: a merge with
// the file as it is now, under the names-file lock, written through a
// temporary file and a rename.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vn {

// The lock every writer of the names file holds across its read, merge and
// write. Taken after the stub lock, never before it.
std::mutex& names_file_lock();

// Merges the stub view into the names file and writes it. The file as it is
// now is the base: every member of it stays ("self", "host_role", names the
// registry wrote after the stub view was loaded, ...); the entries of
// `changed_aliases` are taken from the stub view (an entry without an avatar
// keeps the file's); "avatars" members the file lacks are added from the
// stub view. With no file, the stub view is written as it is. A file that
// exists but does not read as a JSON object is left in place (false, with a
// line on standard error). On success the stub view becomes what was written.
bool paymail_registry_save_stub(nlohmann::json& stub_view,
                                const std::vector<std::string>& changed_aliases);

}  // namespace vn
