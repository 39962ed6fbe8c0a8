// Commands that move coins on the user's request: the sweep of an outside
// key into the wallet, the return sweep, the spike record and payments.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vn {

// Moves every spendable coin of the key (WIF or 64 hex digits) to the
// longcode in one transaction. The source is the address of the compressed
// public key, for an uncompressed WIF too.
std::string trel_sweep_wif(const std::string& key);

// Moves the longcode's spendable coins (not those a companion app reserves)
// to the sweep destination.
std::string trel_sweep();

// Pays 1 sat with the spike record to the channel-message address.
std::string trel_spike();

// The spike record for the time: compact JSON, keys sorted.
std::string spike_record(std::int64_t now_seconds);

// Pays `sats` (at least 1) to a handle, paymail address or plain address;
// the command itself is the user's consent, so nothing is asked.
void trel_pay(const std::string& destination, std::int64_t sats);

// send_sats, unchanged.
std::string trel_pay_send(const std::string& address, std::int64_t sats, const std::string& data);

namespace testing {
// Replaces send_sats under spike and pay; an empty function restores it.
void set_trel_send_for_tests(std::function<std::string(const std::string& address,
                                                       std::int64_t sats, const std::string& data)>
                                 send);
}  // namespace testing

}  // namespace vn
