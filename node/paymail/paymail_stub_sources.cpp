// The local paymail host's outside sources: the registry view's labels,
// avatar and ordinals-address lookups, the named-wallet registry's avatar,
// the wallet's keys and avatars.
#include "node/paymail/paymail_stub_sources.h"

#include <mutex>
#include <utility>

#include "node/core/settings.h"
#include "node/paymail/paymail_names.h"
#include "node/wallet/wallet_state.h"
#include "node/walletcmd/wallet_addresses.h"

namespace vn {
namespace {

// Holds the one process-wide set of lookup functions the paymail host calls for labels, avatars,
// addresses and wallet identity. stub_host_sources hands out a copy taken under the mutex, so
// callers run the functions without holding it. The test functions swap the shared set under the
// same mutex, and copies already handed out keep the functions they had.
std::vector<std::string> registry_labels(const std::string& pubkey) {
    std::vector<std::string> labels;
    paymail_labels_for_pubkey(pubkey, labels);
    return labels;
}

StubHostSources default_sources() {
    // Designated initialisers must follow the order in which StubHostSources declares its members.
    return {
        .labels_for_pubkey = registry_labels,
        .avatar_for_alias = paymail_avatar_for_alias,
        .ord_address_for_alias = paymail_ord_address_for_alias,
        .registry_ord_avatar = registry_ord_avatar,
        .wallet_ord_avatar = trel_ord_avatar,
        .identity_pubkey = trel_identity_pubkey,
        .own_alias = trel_paymail_alias,
    };
}

std::mutex& sources_lock() {
    static std::mutex lock;
    return lock;
}

StubHostSources& sources() {
    // Built on first use. The reference leads to shared state, so callers must hold sources_lock
    // while they use it.
    static StubHostSources s = default_sources();
    return s;
}

template <typename Fn>
void take_if_set(Fn& into, Fn& from) {
    // An empty function would throw when called, so it leaves the default in place.
    if (from)
        into = std::move(from);
}

}  // namespace

StubHostSources stub_host_sources() {
    std::lock_guard<std::mutex> hold(sources_lock());
    return sources();
}

namespace testing {

void set_stub_host_sources_for_tests(StubHostSources s) {
    std::lock_guard<std::mutex> hold(sources_lock());
    StubHostSources& in = sources();
    in = default_sources();
    take_if_set(in.labels_for_pubkey, s.labels_for_pubkey);
    take_if_set(in.avatar_for_alias, s.avatar_for_alias);
    take_if_set(in.ord_address_for_alias, s.ord_address_for_alias);
    take_if_set(in.registry_ord_avatar, s.registry_ord_avatar);
    take_if_set(in.wallet_ord_avatar, s.wallet_ord_avatar);
    take_if_set(in.identity_pubkey, s.identity_pubkey);
    take_if_set(in.own_alias, s.own_alias);
}

void reset_stub_host_sources_for_tests() {
    std::lock_guard<std::mutex> hold(sources_lock());
    sources() = default_sources();
}

}  // namespace testing
}  // namespace vn
