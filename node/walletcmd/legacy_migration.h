// The upgrade of a single-key wallet to an HD wallet, with the sweep of its
// coins to the new longcode.
#pragma once

#include <string>

namespace vn {

std::string trel_migrate();

}  // namespace vn
