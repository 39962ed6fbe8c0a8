// Channel snapshots: the current channel's history written to a file, and a
// file of another user's snapshot merged in.
#pragma once

#include <string>

namespace vn {

void cmd_export_channel(const std::string& path);
void cmd_import_channel(const std::string& path);

}  // namespace vn
