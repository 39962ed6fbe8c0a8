// Dispatch of live publications to the intake, the ban records and the
// encryption-key capture, under the feed's claim protocol.
#include "node/feed/live_stream_dispatch.h"

#include <exception>
#include <mutex>

#include "node/chain/live_feed_state.h"
#include "node/chain/payload_parse.h"
#include "node/chain/protocol_addresses.h"
#include "node/channels/ban_record.h"
#include "node/core/json_members.h"
#include "node/core/settings.h"
#include "node/feed/live_stream_decode.h"
#include "node/feed/message_intake.h"
#include "node/messaging/peer_keys.h"

namespace vn {
namespace {

using nlohmann::json;

LiveConsumers real_consumers() {
    return {.message = receiving_message,
            .ban = apply_ban_record,
            .capture_enc_pub = [](const json& record) { enc_pub_capture(record); }};
}

std::mutex& consumers_lock() {
    static auto* lock = new std::mutex();
    return *lock;
}

LiveConsumers& installed_consumers() {
    static auto* consumers = new LiveConsumers(real_consumers());
    return *consumers;
}

LiveConsumers current_consumers() {
    std::lock_guard guard(consumers_lock());
    return installed_consumers();
}

// The txid: the publication's "id", else its "txid", whichever is a string
// first; under an empty one, a publication that carries its outputs as
// "vout" names itself by its own "txid".
std::string publication_txid(const json& decoded) {
    const std::string* txid = first_string_member(decoded, {"id", "txid"});
    if (txid != nullptr && txid->empty()) {
        auto vout = decoded.find("vout");
        if (vout != decoded.end() && vout->is_array())
            txid = first_string_member(decoded, {"txid"});
    }
    return txid == nullptr ? std::string() : *txid;
}

// Claim, consumer, release on failure: the protocol every feed path keeps.
void hand_over(const std::string& txid, const std::function<bool()>& consume) {
    if (!live_tx_claim(txid))
        return;
    bool finished = false;
    try {
        finished = consume();
    } catch (const std::exception&) {
        finished = false;
    }
    if (!finished)
        live_tx_release(txid);
}

}  // namespace

void process_live_tx(const std::string& subscription_id, const json& data) {
    json decoded;
    if (!decode_push_data(data, decoded))
        return;
    // The consumers fetch what they show themselves: the publication gives
    // the txid, and no transaction document is built from it.
    const std::string txid = publication_txid(decoded);
    if (txid.empty())
        return;
    const std::string address = subscription_address(subscription_id);
    if (!address.empty())
        live_list_add(address, txid);

    const LiveConsumers consumers = current_consumers();
    const auto& ids = settings().junglebus_subscription_ids;
    const auto is_id = [&](std::size_t index) {
        return !subscription_id.empty() && index < ids.size() && ids[index] == subscription_id;
    };
    if (is_id(0)) {
        hand_over(txid, [&] { return consumers.message(txid, kParloFeed); });
    } else if (is_id(1)) {
        hand_over(txid, [&] { return consumers.message(txid, kDmFeed); });
    } else if (is_id(2)) {
        hand_over(txid, [&] { return consumers.ban(txid); });
    } else {
        // Nothing is shown from other subscriptions; a published key is taken
        // through the capture, which checks the record's signature first.
        json record;
        if (tx_answer_op_return_payload(decoded, record))
            consumers.capture_enc_pub(record);
    }
}

namespace testing {
void set_live_consumers_for_tests(LiveConsumers consumers) {
    std::lock_guard guard(consumers_lock());
    installed_consumers() = std::move(consumers);
}

void reset_live_consumers_for_tests() {
    set_live_consumers_for_tests(real_consumers());
}
}  // namespace testing

}  // namespace vn
