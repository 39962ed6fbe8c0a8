// This process's place in the named-wallet registry: the app role with its
// name and instance (the executable's folder), the bound wallet id, and the
// bind file that keeps the binding of this installation across runs.
#pragma once

#include <string>
#include <string_view>

namespace vn {

// Bind file stem of an instance: ASCII letters and digits lower-cased, every
// other byte "_", only the last 96 bytes kept, "default" when empty.
std::string sanitize_instance_name(std::string_view instance);

// Enters the app role for the rest of the process (empty name: "App",
// empty instance: ".").
void set_app_role(const std::string& instance, const std::string& app_name);

// False until set_app_role (the vault role).
bool registry_is_app();
std::string registry_app_name();
std::string registry_instance();

// data_dir() + "/binds/" + stem + ".json"; creates the binds folder.
std::string bind_file_path();

// The wallet id the bind file names; empty when it is missing, unreadable,
// or its "wallet_id" is not a string. In the vault role: the bound id.
std::string bound_wallet_id();

// Binds this app to the id in memory and in its bind file (written whole,
// no final line end; a failed write is skipped). Nothing for an empty id or
// in the vault role.
void write_bind(const std::string& id);

// The wallet id this process works with (the loaded wallet's id).
std::string current_wallet_id();

// Makes `id` the wallet this process works with. When it differs from the
// current one, the wallet in memory is wiped and the wallet generation moves,
// so no thread goes on using the keys of the wallet that was replaced. Takes
// the wallet lock: never call it while holding only the registry lock.
void set_bound_wallet_id(const std::string& id);

namespace testing {
// Back to the vault role with no name, instance or binding.
void reset_app_binding_for_tests();
}  // namespace testing

}  // namespace vn
