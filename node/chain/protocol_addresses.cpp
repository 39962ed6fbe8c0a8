// Protocol addresses by kind word, and the JungleBus subscription table.
#include "node/chain/protocol_addresses.h"

#include "node/core/settings.h"

namespace vn {

// Both lookups read the tables in settings() and answer empty text when nothing matches: one goes
// from an address, current or legacy, to its kind word, the other from a subscription id to a
// current address.
std::string protocol_address_kind(const std::string& address) {
    if (address.empty())
        return {};
    const Settings& s = settings();
    for (const auto& [kind, pair] : s.protocol_addresses) {
        if (address == pair.current || address == pair.legacy)
            return kind;
    }
    return address == s.channel_lock_address ? "chlock" : std::string();
}

std::string subscription_address(const std::string& subscription_id) {
    // Position ties this list to the configured ids: the id at index 2 watches "ban", so
    // reordering it would redirect subscriptions.
    static const char* const kWatchedKinds[] = {"parlo", "dm", "ban", "admin", "join", "leave"};
    if (subscription_id.empty())
        return {};
    const Settings& s = settings();
    for (std::size_t i = 0; i < s.junglebus_subscription_ids.size() && i < std::size(kWatchedKinds);
         ++i) {
        if (s.junglebus_subscription_ids[i] != subscription_id)
            continue;
        auto it = s.protocol_addresses.find(kWatchedKinds[i]);
        return it == s.protocol_addresses.end() ? std::string() : it->second.current;
    }
    return {};
}

}  // namespace vn
