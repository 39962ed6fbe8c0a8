// What the local paymail host reads besides its own view of the names file:
// the registry view's lookups and the wallet's keys and avatar. Gathered in
// one place so the host's router can be driven by tests and fuzzing without
// a wallet or a names file.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vn {

struct StubHostSources {
    std::function<std::vector<std::string>(const std::string& pubkey)> labels_for_pubkey;
    std::function<std::string(const std::string& alias)> avatar_for_alias;
    std::function<std::string(const std::string& alias)> ord_address_for_alias;
    std::function<std::string(const std::string& key)> registry_ord_avatar;
    std::function<std::string()> wallet_ord_avatar;
    std::function<std::string()> identity_pubkey;
    std::function<std::string()> own_alias;
};

// A copy of the sources in force (safe from any thread).
StubHostSources stub_host_sources();

namespace testing {
// Replaces the sources; members left empty keep their real operation.
void set_stub_host_sources_for_tests(StubHostSources sources);
void reset_stub_host_sources_for_tests();
}  // namespace testing

}  // namespace vn
