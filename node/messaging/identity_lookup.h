// The identity lookup command "nid": the certificates a handle holds.
#pragma once

#include <string>

namespace vn {

// Looks the identity id up, or reports "[VN-NID-ERR]" with the id.
void cmd_nid(std::string id);

}  // namespace vn
