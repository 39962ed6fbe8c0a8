// Transaction outputs as payments.
#include "node/messaging/output_payments.h"

#include "node/chain/raw_tx.h"
#include "node/core/answer_forms.h"
#include "node/core/base58.h"

namespace vn {

OutputPayments output_payments(const ChainTx& tx) {
    OutputPayments payments;
    payments.reserve(tx.outputs.size());
    for (const ChainTxOutput& output : tx.outputs) {
        const std::span<const std::uint8_t> hash = p2pkh_pubkey_hash(output.script);
        // An output with another kind of script is still added, with an empty address, so payment
        // i always belongs to output i and no amount is lost from the list.
        payments.push_back(
            {output.sats, hash.empty()
                              ? std::string()
                              : base58check_encode(kAddressVersion, hash.data(), hash.size())});
    }
    return payments;
}

}  // namespace vn
