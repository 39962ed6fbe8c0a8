// Which registry wallet this app works with: "trel select" for the rest of
// the run, "trel unbind" and "trel detach" to disconnect (the seed is not
// parked), and the parked folder other programs set wallet files aside in.
#pragma once

#include <string>

namespace vn {

// Switches to the registry wallet `id` until the end of the run (the bind
// file keeps naming the previous one). "success" or the error text.
std::string trel_select(const std::string& id);

// Deletes this app's bind file, forgets the bound wallet and wipes it from
// memory; always "success".
std::string trel_unbind();

// The same as trel_unbind; the name is not used.
std::string trel_detach(const std::string& name);

// data_dir() + "/parked", created when missing (errors ignored).
std::string parked_dir();

}  // namespace vn
