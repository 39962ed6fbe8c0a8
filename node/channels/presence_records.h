// Presence records read back from the chain: who joined or left which channel
// (channel_join and channel_leave records at the join and leave addresses),
// the newest presence time per handle, per channel and per (channel, handle)
// pair, and the search for a peer's published encryption key.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace vn {

// Records fetched per batch by scan_presence, and its look-back window.
inline constexpr std::size_t kPresenceBatch = 40;
inline constexpr std::int64_t kPresenceWindowSeconds = 172800;  // 48 hours
inline constexpr long kPresenceScanLimit = 600;

// Handle key -> time of the newest accepted record.
using PresenceMap = std::map<std::string, std::int64_t>;
// Channel key -> the channel name as written (trimmed).
using PresenceChannelMap = std::map<std::string, std::string>;
// Pair key (channel key, LF, handle key) -> time of the newest accepted record.
using PresencePairMap = std::map<std::string, std::int64_t>;

// The scan key of an address: "presence_join", "presence_leave" or
// "presence_other".
std::string presence_kind_of(const std::string& address);

// The txids at the address (and its legacy address for the join and leave
// roles unless without_legacy), current address first.
bool presence_kind_txids(const std::string& address, std::vector<std::string>& txids, long limit,
                         bool without_legacy);

// Reads and checks one presence record of the expected type ("channel_join" or
// "channel_leave"): signed, handle/channel/actor present, written by the
// handle itself, or for a leave by the channel's admin at the record's place
// in the chain. Stores a verified "enc_pub" for its author. Undecided: a
// leave by another handle while the admin records cannot all be read.
enum class PresenceRead { Counted, NotCounted, Undecided };
PresenceRead read_presence_record(const std::string& txid, const std::string& expected_type,
                                  std::string& handle, std::string& channel, std::int64_t& time,
                                  const nlohmann::json& tx);
// read_presence_record: true only when the record counts.
bool parse_presence_record(const std::string& txid, const std::string& expected_type,
                           std::string& handle, std::string& channel, std::int64_t& time,
                           const nlohmann::json& tx);

// The newest record time per handle in the last 48 hours, of one channel (an
// empty filter: of all channels), read from the address itself and not its
// legacy address. True when at least one record was fetched; false too when
// a listed record walked could not be read or told to count.
bool scan_presence(const std::string& address, const std::string& expected_type,
                   const std::string& channel_filter, PresenceMap& presence, bool* capped,
                   long limit);

// The channels that have presence records. True when any txid was listed.
bool presence_channels(const std::string& address, const std::string& expected_type,
                       PresenceChannelMap& channels, bool& capped, long limit);

std::string presence_pair_key(const std::string& channel, const std::string& handle);

// The newest record time per (channel, handle) pair over all listed records.
bool scan_presence_pairs(const std::string& address, const std::string& expected_type,
                         PresencePairMap& pairs, bool* capped, long limit);

}  // namespace vn
