// The wallet's ordinals watch addresses, and the scan of their recent
// WhatsOnChain history for BSV-20 outputs that the ordinals index may not
// have seen yet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "node/ordinals/ord_envelope.h"
#include "node/wallet/trel_wallet.h"

namespace vn {

// Appends text when it is not empty and not yet in the list.
void push_unique(std::vector<std::string>& list, const std::string& text);

// The wallet's own addresses, its identity and Trel addresses, the ordinals
// receive addresses m/44'/236'/5'/0/0..recv[5] (HD wallet with its words
// loaded) and the address of every visible owned ordinal; each once. The
// caller holds the wallet lock.
void ord_watch_addresses(std::vector<std::string>& out);

// For each watch address (6 workers): up to 24 recent txids, and every
// output of those transactions that carries a BSV-20 body and pays a watch
// address, appended to `found` as an "application/bsv-20" entry. A non-zero
// generation that stops matching the wallet's ends each address at its next
// transaction and drops what that address had found. Without the wallet lock.
void ingest_woc_recent_ords(const std::vector<std::string>& watch, std::vector<LocalOrd>& found,
                            std::uint32_t generation);

// The first watch address whose hash160 is the owner hash; empty when none.
std::string watch_address_of(const std::vector<std::string>& watch, const OwnerHash& owner);

// The generation is 0 (checks off) or still the wallet's.
bool generation_holds(std::uint32_t generation);

}  // namespace vn
