// Encryption-key search over the records of one protocol address. A key counts
// only from a record whose signature verifies for its author and whose signed
// text covers the key, so nobody can publish a key in another user's name.
#include "node/channels/enc_pub_search.h"
#include "node/core/time_sum.h"

#include <algorithm>
#include <vector>

#include "node/chain/payload_parse.h"
#include "node/channels/presence_records.h"
#include "node/channels/record_source.h"
#include "node/core/text_helpers.h"
#include "node/messaging/peer_keys.h"

namespace vn {
namespace {

// Latest a record may date itself past its transaction (or now): a clock far
// ahead must not pin a key for good.
constexpr std::int64_t kEncPubFutureSeconds = 600;

struct FoundEncPub {
    std::string pub;
    std::int64_t ts = 0;
    bool found = false;
};

// The record's owner: its "actor" when it has one, else its "handle".
std::string record_owner(const nlohmann::json& payload) {
    auto actor = payload.find("actor");
    if (actor != payload.end() && actor->is_string())
        return actor->get<std::string>();
    return payload_text(payload, "handle");
}

}  // namespace

bool lookup_enc_pub(const std::string& address, const std::string& handle, int record_limit) {
    std::vector<std::string> txids;
    presence_kind_txids(address, txids, record_limit, false);
    const std::string key = to_lower_copy(clean_handle(handle));
    if (key.empty())
        return false;
    FoundEncPub best;
    for (const std::string& txid : txids) {
        nlohmann::json tx, payload;
        if (!record_source().tx_json(txid, tx, nullptr) || !tx_op_return_json(tx, payload) ||
            !payload.is_object())
            continue;
        auto pub = payload.find("enc_pub");
        if (pub == payload.end() || !pub->is_string())
            continue;
        const std::string owner = record_owner(payload);
        if (owner.empty() || !same_handle(owner, key))
            continue;
        if (!preimage_covers_enc_pub(payload) || !record_source().verify_signed(payload))
            continue;
        const std::int64_t tx_time = message_timestamp(nlohmann::json::object(), tx);
        const std::int64_t latest =
            time_ahead(tx_time > 0 ? tx_time : record_source().now(), kEncPubFutureSeconds);
        const std::int64_t ts = std::min(message_timestamp(payload, tx), latest);
        // The newest wins; of equal times the one later in the listing.
        if (!best.found || ts >= best.ts)
            best = FoundEncPub{pub->get<std::string>(), ts, true};
    }
    if (!best.found)
        return false;
    enc_pub_store(key, best.pub, best.ts);
    return true;
}

}  // namespace vn
