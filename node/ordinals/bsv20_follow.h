// Finding the token parcels a wallet still holds by walking the chain from a
// token's inscription through the transactions that spent it, for when the
// ordinals index gives no token list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "node/wallet/trel_wallet.h"

namespace vn {

// Visits taken from the walk's stack at most.
inline constexpr int kFollowVisits = 48;

// Walks from the origin (at least 66 characters) and appends, in the order
// found, one "application/bsv-20" entry per unspent output of the token that
// pays one of the watched addresses. With `follow` set, a token id named by
// a body is walked too. A non-zero generation stops the walk as soon as the
// wallet's generation counter differs from it.
void follow_bsv20_deploy(const std::string& origin, const std::vector<std::string>& watched,
                         std::vector<LocalOrd>& found, bool follow, std::uint32_t generation);

}  // namespace vn
