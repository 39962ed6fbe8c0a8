// Owned-ordinals list entries and origin comparison.
#include "node/ordinals/owned_ords.h"

#include "node/ordinals/ord_text.h"
#include "node/wallet/coins.h"

namespace vn {

LocalOrd* owned_ord_find(std::string_view origin) {
    for (LocalOrd& entry : trel_wallet().owned_ords) {
        // The pointer leads into the wallet's vector, and a later append may make it dangle.
        if (entry.origin == origin)
            return &entry;
    }
    return nullptr;
}

bool owned_ord_add(const LocalOrd& entry) {
    if (entry.origin.empty() || owned_ord_find(entry.origin) != nullptr)
        return false;
    trel_wallet().owned_ords.push_back(entry);
    return true;
}

bool origins_match(std::string_view a, std::string_view b) {
    // Also lets equal texts match that are no outpoints. Past this point both must parse: a bare
    // txid matches the same txid with "_0", since it stands for output 0.
    if (a == b)
        return true;
    std::string txid_a, txid_b;
    std::int32_t vout_a = 0, vout_b = 0;
    return parse_outpoint(a, txid_a, vout_a) && parse_outpoint(b, txid_b, vout_b) &&
           outpoint_equal(txid_a, vout_a, txid_b, vout_b);
}

}  // namespace vn
