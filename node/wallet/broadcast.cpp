// The order of the broadcast services and what their answers mean. A later
// service is asked only when the earlier ones did not take the transaction;
// sending the very same bytes again is harmless (it cannot pay twice), so
// whenever an answer leaves it unclear whether the transaction went out, the
// chain goes on to the next service rather than giving up.
#include "node/wallet/broadcast.h"

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <utility>

#include <nlohmann/json.hpp>

#include "node/core/answer_forms.h"
#include "node/core/json_parse.h"
#include "node/core/settings.h"
#include "node/core/tagged_output.h"
#include "node/paymail/paymail_notify.h"
#include "node/wallet/arc_client.h"
#include "node/wallet/broadcast_refusal.h"
#include "node/wallet/reject_texts.h"
#include "node/wallet/send_bookkeeping.h"
#include "node/wallet/tx_serialize.h"
#include "node/wallet/wallet_bytes.h"
#include "node/wallet/wallet_http.h"
#include "node/wallet/wallet_state.h"
#include "node/wallet/woc_tx_queries.h"

namespace vn {
namespace {

constexpr long kWocBroadcastTimeoutSeconds = 60;
constexpr int kWocBroadcastTries = 2;
constexpr int kConfirmLookups = 4;
constexpr long kConfirmWaitMs = 400;

struct BroadcastContext {
    std::string txid;  // computed from the bytes; the only txid ever reported
    std::string raw_hex;
    const std::vector<SpendCoin>& inputs;
    const std::vector<TxOut>& outputs;
    const std::optional<Hash160>& change_hash;
};

struct LastTxid {
    std::mutex lock;
    std::string txid;
    // Every txid this process sent out (or tried to), the oldest dropped
    // first beyond kOwnBroadcastMemory; `own_set` mirrors `own_order`.
    std::deque<std::string> own_order;
    std::unordered_set<std::string> own_set;
};

LastTxid& last_txid_state() {
    static LastTxid* state = new LastTxid();
    return *state;
}

// The operator's submit connection and the submit lock, held for exactly
// one POST: every operator submit of the process goes through it in turn.
struct SubmitChannel {
    std::mutex lock;
    KeepAliveHttp connection;
};

SubmitChannel& submit_channel() {
    static SubmitChannel* channel = new SubmitChannel();
    return *channel;
}

std::mutex& sleeper_lock() {
    static std::mutex lock;
    return lock;
}
std::function<void(long)>& sleeper_hook() {
    static std::function<void(long)> hook;
    return hook;
}

void wait_ms(long ms) {
    std::function<void(long)> hook;
    {
        std::lock_guard<std::mutex> hold(sleeper_lock());
        hook = sleeper_hook();
    }
    if (hook)
        hook(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string txhex_body(const BroadcastContext& ctx) {
    return nlohmann::json{{"txhex", ctx.raw_hex}}.dump();
}

// The success step: the books, the last txid, the paymail notification.
// Empty only when the local txid is unusable.
std::string broadcast_success(const BroadcastContext& ctx) {
    if (!is_txid_hex(ctx.txid))
        return {};
    {
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        set_last_broadcast_txid(ctx.txid);
        after_send_bookkeeping(ctx.inputs, ctx.outputs, ctx.txid, ctx.change_hash);
    }
    notify_paymail_receivers(ctx.raw_hex, ctx.txid, ctx.outputs);
    return "success: " + ctx.txid;
}

// A service took this transaction: it is booked as sent. ARC may still
// report another transaction spending one of its coins; that is worth a
// warning, never an answer that nothing was sent (the coins are spent either
// way, and a payment that did go out must not be offered again). An
// orphan-mempool sighting of a transaction another service took is no
// conflict at all: it is the usual state of a child whose unconfirmed parent
// went out elsewhere. `arc_status` is ARC's status when it was already asked.
std::string book_taken(const BroadcastContext& ctx,
                       std::optional<std::string> arc_status = std::nullopt) {
    std::string answer = broadcast_success(ctx);
    if (answer.empty())
        return kNotTakenText;
    if (!arc_status)
        arc_status = arc_tx_status(ctx.txid);
    if (*arc_status == "DOUBLE_SPEND_ATTEMPTED")
        write_out_locked("the network reports a conflicting spend for " + ctx.txid + "\n");
    return answer;
}

// Which service answered for the transaction before it is looked for.
enum class Taker { AnyService, ArcOnly };

// Looks for the transaction at WhatsOnChain, up to four times, 400 ms apart
// while it is not found.
TxLookup look_for_taken(const BroadcastContext& ctx) {
    TxLookup seen = TxLookup::NotFound;
    for (int i = 0; i < kConfirmLookups; ++i) {
        seen = woc_tx_lookup(ctx.txid);
        if (seen != TxLookup::NotFound)
            break;
        if (i + 1 < kConfirmLookups)
            wait_ms(kConfirmWaitMs);
    }
    return seen;
}

// A service took the transaction. Not found at WhatsOnChain, it may still be
// on its way: it is booked all the same and the answer carries a notice, so
// the user is not invited to pay again. But when only ARC answered for it,
// that answer was the status ARC reached within its wait, and the network
// may have refused the transaction since: unless WhatsOnChain shows it,
// ARC's status now decides, and a refusal is answered as one (nothing
// booked; coins another transaction spent kept out of the next payments).
std::string confirm_taken(const BroadcastContext& ctx, Taker taker) {
    const TxLookup seen = look_for_taken(ctx);
    std::optional<std::string> arc_status;
    if (taker == Taker::ArcOnly && seen != TxLookup::Known) {
        arc_status = arc_tx_status(ctx.txid);
        if (std::optional<std::string> refused = late_arc_refusal_answer(*arc_status)) {
            retire_inputs_spent_elsewhere(ctx.inputs, ctx.txid);
            return *refused;
        }
    }
    if (seen == TxLookup::NotFound && is_txid_hex(ctx.txid))
        write_out_locked("Sent " + ctx.txid + ", but the network has not shown it yet.\n");
    return book_taken(ctx, std::move(arc_status));
}

// The operator's answer: taken only on its explicit {"ok": true} that names
// this transaction in "txid". An "ok" without the txid, or a 2xx page that is
// not that answer, proves nothing by itself: the network may not hold the
// transaction, so it is looked up and otherwise offered to the next service.
enum class SubmitAnswer { Acknowledged, Unclear, Refused };

SubmitAnswer operator_submit(const BroadcastContext& ctx) {
    std::string reply, error;
    bool posted = false;
    {
        SubmitChannel& channel = submit_channel();
        std::lock_guard<std::mutex> hold(channel.lock);
        posted =
            http_post_json_keepalive(channel.connection, settings().operator_origin + "/oi/submit",
                                     txhex_body(ctx), reply, error);
    }
    if (!posted)
        return SubmitAnswer::Refused;
    nlohmann::json doc = parse_json_bounded(reply);
    if (doc.is_discarded() || !doc.is_object())
        return SubmitAnswer::Unclear;
    auto ok = doc.find("ok");
    if (ok == doc.end() || !ok->is_boolean())
        return SubmitAnswer::Unclear;
    if (!ok->get<bool>())
        return SubmitAnswer::Refused;
    auto txid = doc.find("txid");
    if (txid == doc.end() || !txid->is_string() ||
        !same_txid_form(txid->get_ref<const std::string&>(), ctx.txid))
        return SubmitAnswer::Unclear;
    return SubmitAnswer::Acknowledged;
}

// The txid in a WhatsOnChain broadcast answer: the text without surrounding
// quotes and blanks, or a JSON string, or an object's "txid".
std::string woc_answer_txid(const std::string& reply) {
    std::size_t begin = 0, end = reply.size();
    while (begin < end && (reply[begin] == '"' || reply[begin] == ' ' || reply[begin] == '\n'))
        ++begin;
    while (end > begin && (reply[end - 1] == '"' || reply[end - 1] == ' ' ||
                           reply[end - 1] == '\n' || reply[end - 1] == '\r'))
        --end;
    std::string trimmed = reply.substr(begin, end - begin);
    if (trimmed.size() == 64)
        return trimmed;
    nlohmann::json doc = parse_json_bounded(reply);
    if (doc.is_string())
        return doc.get<std::string>();
    if (doc.is_object()) {
        auto it = doc.find("txid");
        if (it != doc.end() && it->is_string())
            return it->get<std::string>();
    }
    return trimmed;
}

bool names_conflict_or_known(const std::string& error) {
    return error.find("mempool-conflict") != std::string::npos ||
           error.find("txn-already") != std::string::npos ||
           error.find("already have") != std::string::npos;
}

// WhatsOnChain. Returns the final answer when it decided; otherwise nothing,
// with the text to report should ARC give none.
std::optional<std::string> try_whatsonchain(const BroadcastContext& ctx, std::string& woc_error) {
    std::string reply;
    if (http_post_json(settings().woc_api_base + "/tx/raw", txhex_body(ctx), reply, woc_error,
                       kWocBroadcastTimeoutSeconds, kWocBroadcastTries)) {
        const std::string answered = woc_answer_txid(reply);
        if (same_txid(answered, ctx.txid))
            return confirm_taken(ctx, Taker::AnyService);
        woc_error = is_txid_hex(answered) ? "WhatsOnChain answered another txid"
                                          : "WhatsOnChain answered no txid";
        return std::nullopt;
    }
    if (is_already_known_error(woc_error))
        return confirm_taken(ctx, Taker::AnyService);
    if (names_conflict_or_known(woc_error) && woc_tx_exists_fast(ctx.txid))
        return book_taken(ctx);
    return std::nullopt;
}

std::string try_arc(const BroadcastContext& ctx, const std::string& woc_error) {
    std::string arc_error;
    if (arc_broadcast(ctx.raw_hex, ctx.txid, arc_error) || is_already_known_error(arc_error))
        return confirm_taken(ctx, Taker::ArcOnly);
    // ARC answered, but not about this transaction: whether it holds it is
    // unknown, so only WhatsOnChain showing it books the payment.
    if (is_arc_unbound_error(arc_error) && woc_tx_lookup(ctx.txid) == TxLookup::Known)
        return book_taken(ctx);
    if (contains_ignoring_case(arc_error, "DOUBLE_SPEND") ||
        contains_ignoring_case(arc_error, "SEEN_IN_ORPHAN")) {
        // As after a late refusal: the coins another transaction spent are
        // retired, or every payment would choose them again. The node
        // answers "missing inputs" for a coin whose spender is in a block.
        if (!retire_inputs_spent_elsewhere(ctx.inputs, ctx.txid))
            return kAlreadySpentText;
        const bool in_block =
            is_missing_inputs_error(arc_error) || is_missing_inputs_error(woc_error);
        return in_block ? kSpentInBlockText : kAlreadySpentText;
    }
    return "error: broadcast failed: " + (arc_error.empty() ? woc_error : arc_error);
}

}  // namespace

std::string broadcast_tx(const std::vector<SpendCoin>& inputs, const std::vector<TxOut>& outputs,
                         const std::optional<Hash160>& change_hash, std::string* txid_out) {
    const Bytes raw = serialize_tx(inputs, outputs, false);
    if (raw.empty())
        return "error: serialize failed.";
    BroadcastContext ctx{txid_of_raw_tx(raw), to_hex(raw), inputs, outputs, change_hash};
    if (txid_out != nullptr)
        *txid_out = ctx.txid;
    // Known as our own before any service can list it, so the feed never
    // shows it as someone else's message, however fast it comes back.
    remember_own_broadcast(ctx.txid);

    switch (operator_submit(ctx)) {
        case SubmitAnswer::Acknowledged:
            return broadcast_success(ctx);
        case SubmitAnswer::Unclear:
            if (woc_tx_exists_fast(ctx.txid))
                return broadcast_success(ctx);
            break;
        case SubmitAnswer::Refused:
            break;
    }
    std::string woc_error;
    if (std::optional<std::string> decided = try_whatsonchain(ctx, woc_error))
        return *decided;
    return try_arc(ctx, woc_error);
}

std::string last_broadcast_txid() {
    LastTxid& state = last_txid_state();
    std::lock_guard<std::mutex> hold(state.lock);
    return state.txid;
}

void set_last_broadcast_txid(const std::string& txid) {
    LastTxid& state = last_txid_state();
    std::lock_guard<std::mutex> hold(state.lock);
    state.txid = txid;
}

void remember_own_broadcast(const std::string& txid) {
    if (txid.empty())
        return;
    LastTxid& state = last_txid_state();
    std::lock_guard<std::mutex> hold(state.lock);
    if (!state.own_set.insert(txid).second)
        return;
    state.own_order.push_back(txid);
    if (state.own_order.size() > kOwnBroadcastMemory) {
        state.own_set.erase(state.own_order.front());
        state.own_order.pop_front();
    }
}

bool is_own_broadcast(const std::string& txid) {
    LastTxid& state = last_txid_state();
    std::lock_guard<std::mutex> hold(state.lock);
    return !txid.empty() && (txid == state.txid || state.own_set.count(txid) != 0);
}

namespace testing {

void set_broadcast_sleeper_for_tests(std::function<void(long ms)> sleeper) {
    std::lock_guard<std::mutex> hold(sleeper_lock());
    sleeper_hook() = std::move(sleeper);
}

}  // namespace testing
}  // namespace vn
