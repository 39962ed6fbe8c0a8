// The selected wallet as the rest of VNS sees it: the wallet lock, the
// accessors for connection state, handle and addresses, the light re-read of
// the counters, and the wipe that forgets the loaded wallet.
#pragma once

#include <mutex>
#include <string>

namespace vn {

// Process-wide recursive mutex guarding the in-memory wallet and its coin
// state. Every accessor below takes it for its whole run.
std::recursive_mutex& wallet_lock();

// True when a wallet is selected (or bound to this app), loads, and is an HD
// wallet. An app with neither a selected nor a bound wallet answers false
// without taking the wallet lock.
bool trel_hd_connected();

// The user's handle: the wallet's paymail alias; empty when no wallet loads.
std::string trel_paymail_alias();

// alias + "@" + the paymail domain; empty when the alias is empty.
std::string trel_paymail_address();

// The current messenger address (the "longcode"); empty when no wallet loads.
std::string trel_longcode();

// Identity public key (66 hex digits; a legacy wallet's single key); empty
// when no wallet loads.
std::string trel_identity_pubkey();

// The current address, paymail address and HD flag (all cleared first), from
// memory or, when the wallet file is not locked, from the file without
// loading its keys. False when no current address could be had.
bool trel_address_and_paymail(std::string& address, std::string& paymail, bool& hd);

// Re-reads "recv" (each counter only raised), "ord_avatar" and "paymail" from
// the wallet file into the loaded wallet; new keys are derived when the
// messenger counter of an HD wallet moved. Nothing without a loaded wallet.
// Caller holds the wallet lock.
void reload_wallet_counters();

// Forgets the loaded wallet: keys, words, seed and master caches wiped;
// addresses, alias, avatar, ordinals, contacts and counters cleared; cached
// balance -1; the spent set's keys (not this run's mark times), the pending
// change and the coin caches emptied. The wallet id stays, so the next load
// reads the file again; the coin-state files stay on disk.
void wipe_wallet_secrets();

}  // namespace vn
