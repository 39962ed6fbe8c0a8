// Two per-address questions of the coin refresh: the address's balance at
// WhatsOnChain, and its spendable coins as the 1Sat ordinals index sees
// them (the second opinion after a "missing inputs" answer). Neither touches
// shared state, so both may run without the wallet lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "node/ordinals/index_answers.h"
#include "node/wallet/coins.h"

namespace vn {

// Confirmed + unconfirmed sats (0 when that sum is negative) from GET
// /address/<a>/balance (8 s); -1 for an empty address, a failed request, an
// answer without a number "confirmed" of 0 or more, or any other shape.
std::int64_t woc_address_balance(const std::string& address);

// The plain coins of an unspent-txo listing: no output that carries ordinal
// data (whatever its origin), no 1-sat outputs; each with height -1. Txos
// without a 64-hex txid, or whose value ("satoshis" as a whole number, else
// "value") is above the money range, are skipped.
void plain_coins_from_txos(const std::vector<IndexTxo>& txos, std::vector<Utxo>& coins);

// The address's plain coins from GET /txos/address/<a>/unspent of the
// ordinals index (20 s a page), read page by page to the end of the list.
// True when the list vouches (index_list_vouches) and holds a plain coin.
bool ordinals_index_utxos(const std::string& address, std::vector<Utxo>& coins);

}  // namespace vn
