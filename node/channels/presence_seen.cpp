// The presence table of shown channel messages, under its own lock.
#include "node/channels/presence_seen.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "node/core/text_helpers.h"
#include "node/messaging/record_fields.h"

namespace vn {
namespace {

using PresenceKey = std::pair<std::string, std::string>;  // channel key, handle key

struct PresenceSeen {
    std::mutex lock;
    std::map<PresenceKey, std::int64_t> last_seen;
};

PresenceSeen& presence_seen() {
    // Never destroyed: detached feed threads may note presence until the end.
    static PresenceSeen* table = new PresenceSeen();
    return *table;
}

// The table's key, or an empty channel key when nothing may be noted.
PresenceKey presence_key(std::string_view channel, std::string_view handle) {
    PresenceKey key{to_lower_copy(trim_spaces(channel)), to_lower_copy(clean_handle(handle))};
    if (key.second.empty() || is_unnamed_channel(key.first))
        key.first.clear();
    return key;
}

}  // namespace

void note_presence_seen(std::string_view channel, std::string_view handle, std::int64_t ts) {
    const PresenceKey key = presence_key(channel, handle);
    if (key.first.empty() || ts <= 0)
        return;
    std::lock_guard<std::mutex> hold(presence_seen().lock);
    std::int64_t& seen = presence_seen().last_seen[key];
    if (ts > seen)
        seen = ts;
}

std::map<std::string, std::int64_t> presence_seen_in(std::string_view channel) {
    const std::string key = to_lower_copy(trim_spaces(channel));
    std::map<std::string, std::int64_t> seen;
    std::lock_guard<std::mutex> hold(presence_seen().lock);
    for (auto it = presence_seen().last_seen.lower_bound({key, std::string()});
         it != presence_seen().last_seen.end() && it->first.first == key; ++it)
        seen[it->first.second] = it->second;
    return seen;
}

namespace testing {

std::int64_t presence_seen_for_tests(std::string_view channel, std::string_view handle) {
    const PresenceKey key = presence_key(channel, handle);
    std::lock_guard<std::mutex> hold(presence_seen().lock);
    auto it = presence_seen().last_seen.find(key);
    return it == presence_seen().last_seen.end() ? 0 : it->second;
}

void clear_presence_seen_for_tests() {
    std::lock_guard<std::mutex> hold(presence_seen().lock);
    presence_seen().last_seen.clear();
}

}  // namespace testing

}  // namespace vn
