// The HMAC-protected profile save and its load at start-up.
#pragma once

namespace vn {

// Loads and verifies the profile save file; prints its own messages.
bool load_profile();

// The console line "save".
void save_profile_command();

}  // namespace vn
