// JungleBus REST requests with the cached access token.
#include "node/chain/junglebus_rest.h"

#include "node/chain/chain_http.h"
#include "node/chain/junglebus_token.h"
#include "node/chain/live_feed_state.h"
#include "node/chain/payload_parse.h"
#include "node/chain/raw_tx.h"
#include "node/chain/tx_cache.h"
#include "node/chain/txid_list.h"
#include "node/chain/woc_client.h"
#include "node/core/http_client.h"
#include "node/core/settings.h"

namespace vn {
namespace {

using nlohmann::json;

// Guarded by the live-feed lock.
std::string& stored_token() {
    // Allocated once and never freed, so a thread still running while the process exits cannot
    // meet a destroyed string.
    static auto* token = new std::string();
    return *token;
}

// An empty token makes the next junglebus_token_header call fetch a new one. The caller must not
// hold the live-feed lock, which is not recursive.
void drop_token() {
    std::lock_guard guard(live_feed().lock);
    stored_token().clear();
}

// Nothing here checks that the answer is about the txid; the callers do that through
// read_tx_answer before they use or cache it.
bool junglebus_tx_answer(const std::string& txid, json& answer) {
    const std::string url = settings().junglebus_origin + "/v1/transaction/get/" + url_encode(txid);
    return junglebus_get(url, answer, 20);
}

}  // namespace

std::string junglebus_token_header() {
    bool have = false;
    {
        std::lock_guard guard(live_feed().lock);
        have = !stored_token().empty();
    }
    if (!have) {
        // Fetched without the lock: the lock is never held across a request.
        std::string fresh;
        const auto& ids = settings().junglebus_subscription_ids;
        // Only the first configured subscription id is used. Without one, or when the fetch fails,
        // the token stays empty.
        if (!ids.empty() && junglebus_stream_token(ids.front(), fresh) && !fresh.empty()) {
            std::lock_guard guard(live_feed().lock);
            // Another thread may have stored a token during the fetch. The one stored first is
            // kept, and both threads then send it.
            if (stored_token().empty())
                stored_token() = fresh;
        }
    }
    // Read again under the lock, because the stored token may have changed since the first check.
    std::lock_guard guard(live_feed().lock);
    return stored_token().empty() ? std::string() : "token: " + stored_token();
}

bool junglebus_get(const std::string& url, json& out, long timeout_seconds) {
    // Each pass builds its header anew, which is how the second one picks up a fresh token. If
    // that is refused too, it is dropped as well, so the next call starts with a fetch.
    for (int attempt = 0; attempt < 2; ++attempt) {
        long status = 0;
        if (http_get_json(url, junglebus_token_header(), out, timeout_seconds, &status))
            return true;
        // Only a refused token is worth a second attempt; for any other failure the token is kept.
        if (status != 401 && status != 403)
            return false;
        drop_token();
    }
    return false;
}

bool junglebus_get_tx(const std::string& txid, json& out) {
    out = nullptr;
    json cached;
    ChainTx read;
    // A cached document without readable OP_RETURN data, or one that does not read as this txid,
    // counts as a miss and JungleBus is asked.
    if (tx_cache_get(txid, cached) && tx_has_op_return(cached) &&
        read_tx_answer(txid, cached, read)) {
        out = std::move(cached);
        return true;
    }
    json answer;
    return junglebus_tx_answer(txid, answer) && junglebus_answer_doc(txid, std::move(answer), out);
}

bool junglebus_answer_doc(const std::string& txid, json answer, json& out) {
    json doc;
    ChainTx read;
    if (!read_tx_answer(txid, answer, read) || !junglebus_tx_to_json(answer, doc) ||
        !tx_has_op_return(doc))
        return false;
    // The answer is moved away only now, after both the check and the document have been made from
    // it. A rejected answer is never cached.
    tx_cache_put_answer(txid, std::move(answer));
    out = std::move(doc);
    return true;
}

bool junglebus_fetch_tx_for_intake(const std::string& txid, ChainTx& out) {
    out = {};
    json answer;
    return junglebus_tx_answer(txid, answer) &&
           junglebus_answer_for_intake(txid, std::move(answer), out);
}

bool junglebus_answer_for_intake(const std::string& txid, json answer, ChainTx& out) {
    return junglebus_raw_answer_for_intake(txid, std::make_shared<const json>(std::move(answer)),
                                           out);
}

bool junglebus_raw_answer_for_intake(const std::string& txid, std::shared_ptr<const json> answer,
                                     ChainTx& out) {
    out = {};
    // The read comes before the cache call because that call gives up the pointer.
    if (!answer || !read_tx_answer(txid, *answer, out))
        return false;
    tx_cache_put_shared_answer(txid, std::move(answer));
    return true;
}

bool junglebus_address_txids(const std::string& address, TxidList& list, long limit) {
    const std::size_t before = list.size();
    json answer;
    const std::string url = settings().junglebus_origin + "/v1/address/get/" + url_encode(address);
    // An answer of another shape is no listing of the address.
    // An answer of another shape, or about another address, is no listing of
    // the address.
    const bool read =
        junglebus_get(url, answer, 40) && txids_from_json(answer, list, limit, address);
    // Counts only what this call added: a list that grows from 10 to 60 gives 50, which meets a
    // limit of 50 and spares the WhatsOnChain request.
    const std::size_t added = list.size() - before;
    if (read && limit > 0 && added >= static_cast<std::size_t>(limit))
        return true;
    // Kept out of the return expression, where a good JungleBus listing would short-circuit it and
    // its missing txids would never be asked for.
    const bool woc_read =
        woc_paged_txids(woc_address_url(address) + "/confirmed/history", list, limit, address);
    return read || woc_read;
}

namespace testing {
void set_junglebus_token_for_tests(const std::string& token) {
    std::lock_guard guard(live_feed().lock);
    stored_token() = token;
}
}  // namespace testing

}  // namespace vn
