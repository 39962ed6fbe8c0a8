// The profile status that VelkoNode shows: "[VN-PROFILE]" and the bound
// wallet's "[VN-TREL]" status, paymail and balance lines.
#pragma once

namespace vn {

// Refreshes the own handle and contacts; on a pipe sends "[VN-PROFILE]" and the
// wallet's "[VN-TREL]" status, paymail and balance lines.
void emit_profile_status();

}  // namespace vn
