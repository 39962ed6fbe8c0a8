// Presence record reading. Transactions, signature checks and the clock come
// from the governance readers' record source, so the scans share its cache
// and tests can replace the chain.
#include "node/channels/presence_records.h"

#include "node/chain/payload_parse.h"
#include "node/channels/address_scan.h"
#include "node/channels/admin_records.h"
#include "node/channels/record_source.h"
#include "node/core/settings.h"
#include "node/core/text_helpers.h"
#include "node/messaging/peer_keys.h"

namespace vn {
namespace {

using nlohmann::json;

std::string lowered_channel(const std::string& channel) {
    return to_lower_copy(trim_spaces(channel));
}

std::string lowered_handle(const std::string& handle) {
    return to_lower_copy(clean_handle(handle));
}

// The record payload of a transaction document; null when it has none.
json presence_payload(const json& tx) {
    json payload;
    if (!tx_op_return_json(tx, payload) || !payload.is_object())
        return nullptr;
    return payload;
}

// The transaction of a txid: the prefetched copy when its payload reads, else
// a fresh fetch.
bool presence_tx(const std::string& txid, const TxPrefetchMap* prefetched, json& tx) {
    tx = nullptr;
    return !txid.empty() && record_source().tx_json(txid, tx, prefetched);
}

bool capped_at(long limit, const std::vector<std::string>& txids) {
    return limit > 0 && txids.size() >= static_cast<std::size_t>(limit);
}

// The listed txids with their capped flag (when asked for); the listing's result.
bool list_presence_txids(const std::string& address, long limit, std::vector<std::string>& txids,
                         bool* capped, bool without_legacy = false) {
    const bool listed = presence_kind_txids(address, txids, limit, without_legacy);
    if (capped != nullptr)
        *capped = capped_at(limit, txids);
    return listed;
}

// A leave record counts when its actor administered the channel at the
// record's place in the chain (an admin posts the leave of a banned user).
// Undecided when the admin records were not all listed and read: the one
// missing may make the actor the admin then, or not.
PresenceRead actor_was_admin(const std::string& channel, const std::string& actor,
                             std::int64_t time, const std::string& txid, const json& tx) {
    AdminScan scan;
    if (!admin_scan_cached(false, kAdminScanLimit, scan) || !admin_scan_whole(scan))
        return PresenceRead::Undecided;
    const ChainPos pos{tx_block_height(tx), time};
    return is_admin_at(channel, actor, pos, txid, &scan.records, false) ? PresenceRead::Counted
                                                                        : PresenceRead::NotCounted;
}

}  // namespace

std::string presence_kind_of(const std::string& address) {
    const auto& roles = settings().protocol_addresses;
    const auto is_role = [&](const char* role) {
        auto it = roles.find(role);
        return it != roles.end() && !address.empty() && it->second.current == address;
    };
    if (is_role("join"))
        return "presence_join";
    if (is_role("leave"))
        return "presence_leave";
    return "presence_other";
}

bool presence_kind_txids(const std::string& address, std::vector<std::string>& txids, long limit,
                         bool without_legacy) {
    txids.clear();
    const std::string kind = presence_kind_of(address);
    std::string legacy;
    if (!without_legacy && kind != "presence_other")
        legacy = role_addresses(kind == "presence_join" ? "join" : "leave").legacy;
    bool partial = false;
    const bool ok =
        legacy.empty()
            ? scan_address_records(address, limit, kind, txids, nullptr, nullptr, &partial)
            : scan_address_pair(address, legacy, limit, kind, kind + "_legacy", txids, nullptr,
                                nullptr, nullptr, &partial);
    // An address whose listings answered whole with nothing has no history:
    // an empty listing, not a failure.
    return ok || !txids.empty() || !partial;
}

PresenceRead read_presence_record(const std::string& txid, const std::string& expected_type,
                                  std::string& handle, std::string& channel, std::int64_t& time,
                                  const json& tx) {
    handle.clear();
    channel.clear();
    time = 0;
    if (txid.empty())
        return PresenceRead::NotCounted;
    const json payload = presence_payload(tx);
    if (!payload.is_object() || payload_text(payload, "type") != expected_type)
        return PresenceRead::NotCounted;
    // Only a transaction that pays the role's address is a post of that role,
    // whatever listing showed it.
    if (!tx_pays_any(tx, record_role_addresses(expected_type == "channel_join" ? "join" : "leave")))
        return PresenceRead::NotCounted;
    if (!record_source().verify_signed(payload))
        return PresenceRead::NotCounted;
    for (const char* key : {"handle", "channel", "actor"}) {
        auto it = payload.find(key);
        if (it == payload.end() || !it->is_string())
            return PresenceRead::NotCounted;
    }
    const std::string who = clean_handle(payload_text(payload, "handle"));
    const std::string actor = clean_handle(payload_text(payload, "actor"));
    const std::string where = payload_text(payload, "channel");
    const std::int64_t ts = message_timestamp(payload, tx);
    if (who.empty() || actor.empty() || where.empty() || ts <= 0)
        return PresenceRead::NotCounted;
    if (expected_type != "channel_join" && expected_type != "channel_leave")
        return PresenceRead::NotCounted;
    if (!same_handle(actor, who)) {
        // Only a channel's admin writes another handle's leave.
        const PresenceRead admin = expected_type == "channel_leave"
                                       ? actor_was_admin(where, actor, ts, txid, tx)
                                       : PresenceRead::NotCounted;
        if (admin != PresenceRead::Counted)
            return admin;
    }
    handle = who;
    channel = where;
    time = ts;
    // The key is stored only when the signature covers it (as for every
    // record a peer's key is taken from).
    enc_pub_capture(payload, message_timestamp(json::object(), tx));
    return PresenceRead::Counted;
}

bool parse_presence_record(const std::string& txid, const std::string& expected_type,
                           std::string& handle, std::string& channel, std::int64_t& time,
                           const json& tx) {
    return read_presence_record(txid, expected_type, handle, channel, time, tx) ==
           PresenceRead::Counted;
}

bool scan_presence(const std::string& address, const std::string& expected_type,
                   const std::string& channel_filter, PresenceMap& presence, bool* capped,
                   long limit) {
    presence.clear();
    std::vector<std::string> txids;
    // Who is present now is read from the current address alone, never its
    // legacy twin; the channel and pair listings read both.
    const bool listed = list_presence_txids(address, limit, txids, capped, true);
    if (txids.empty())
        return listed;
    const std::string filter = lowered_channel(channel_filter);
    const std::int64_t cut_off = record_source().now() - kPresenceWindowSeconds;

    bool fetched = false;
    for (std::size_t start = 0; start < txids.size(); start += kPresenceBatch) {
        const std::size_t end = std::min(txids.size(), start + kPresenceBatch);
        const std::vector<std::string> batch(txids.begin() + static_cast<long>(start),
                                             txids.begin() + static_cast<long>(end));
        TxPrefetchMap prefetched;
        record_source().prefetch(batch, prefetched);
        int timed = 0;
        int old = 0;
        for (const std::string& txid : batch) {
            // A listed record that cannot be read, or whose leave cannot be
            // told to count, may be the join or leave that decides a user:
            // the answer is undecided, never a list without it.
            json tx;
            if (!presence_tx(txid, &prefetched, tx))
                return false;
            fetched = true;
            std::string handle, channel;
            std::int64_t time = 0;
            const PresenceRead read =
                read_presence_record(txid, expected_type, handle, channel, time, tx);
            if (read == PresenceRead::Undecided)
                return false;
            const bool parsed = read == PresenceRead::Counted;
            if (time <= 0) {
                const json payload = presence_payload(tx);
                time = message_timestamp(payload.is_object() ? payload : json::object(), tx);
            }
            if (time > 0) {
                ++timed;
                old += time < cut_off;
            }
            if (!parsed || time < cut_off)
                continue;
            if (!filter.empty() && lowered_channel(channel) != filter)
                continue;
            std::int64_t& newest = presence[lowered_handle(handle)];
            if (time > newest)
                newest = time;
        }
        // Listings run newest first: a batch with only old records ends the walk.
        if (timed > 0 && old == timed)
            break;
    }
    return fetched;
}

bool presence_channels(const std::string& address, const std::string& expected_type,
                       PresenceChannelMap& channels, bool& capped, long limit) {
    channels.clear();
    std::vector<std::string> txids;
    if (!list_presence_txids(address, limit, txids, &capped) && txids.empty())
        return false;
    for (const std::string& txid : txids) {
        json tx;
        if (!presence_tx(txid, nullptr, tx))
            continue;
        std::string handle, channel;
        std::int64_t time = 0;
        if (!parse_presence_record(txid, expected_type, handle, channel, time, tx))
            continue;
        const std::string name = trim_spaces(channel);
        if (is_unnamed_channel(name))
            continue;
        channels[to_lower_copy(name)] = name;
    }
    return !txids.empty();
}

std::string presence_pair_key(const std::string& channel, const std::string& handle) {
    return lowered_channel(channel) + "\n" + lowered_handle(handle);
}

bool scan_presence_pairs(const std::string& address, const std::string& expected_type,
                         PresencePairMap& pairs, bool* capped, long limit) {
    pairs.clear();
    std::vector<std::string> txids;
    const bool listed = list_presence_txids(address, limit, txids, capped);
    if (txids.empty())
        return listed;
    bool fetched = false;
    for (const std::string& txid : txids) {
        json tx;
        if (!presence_tx(txid, nullptr, tx))
            continue;
        fetched = true;
        std::string handle, channel;
        std::int64_t time = 0;
        if (!parse_presence_record(txid, expected_type, handle, channel, time, tx) ||
            is_unnamed_channel(channel))
            continue;
        const std::string key = presence_pair_key(channel, handle);
        if (key.size() < 2 || key.front() == '\n' || key.back() == '\n')
            continue;
        auto it = pairs.find(key);
        if (it == pairs.end() || it->second < time)
            pairs[key] = time;
    }
    return fetched;
}

}  // namespace vn
