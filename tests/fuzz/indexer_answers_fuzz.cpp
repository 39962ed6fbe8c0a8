// Indexer answers as their text arrives: JungleBus transaction answers, txid
// listings, unspent-output lists, ordinals txos and unconfirmed histories.
#include <unordered_set>

#include "fuzz_support.h"
#include "node/chain/raw_tx.h"
#include "node/chain/txid_list.h"
#include "node/core/json_parse.h"
#include "node/feed/address_watch.h"
#include "node/ordinals/txo_fields.h"
#include "node/wallet/coin_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vn::fuzz::isolate_process();
    const std::string_view text = vn::fuzz::as_text(data, size);
    vn::TxidSet unspent;
    // Runs on the raw text before the parse, so this reader also meets input that is not JSON at
    // all.
    vn::unspent_list_txids(text, unspent);

    const nlohmann::json answer = vn::parse_json_bounded(text);
    if (answer.is_discarded())
        return 0;
    nlohmann::json doc;
    vn::junglebus_tx_to_json(answer, doc);
    vn::TxidList list;
    // The list starts empty, so its size afterwards shows directly whether the reader kept to the
    // limit of 50 it was given.
    vn::txids_from_json(answer, list, 50);
    if (list.size() > 50)
        vn::fuzz::invariant_broken();
    for (const std::string& txid : list.items()) {
        if (txid.empty())
            vn::fuzz::invariant_broken();
    }
    std::vector<std::string> history;
    // The entries are judged only when the reader accepts the answer; each must then have the 64
    // characters of a txid in hex.
    if (vn::read_history_listing(answer, "1BoatSLRHtKNngkdXEeobR76b53LETtpyT", history)) {
        for (const std::string& txid : history) {
            if (txid.size() != 64)
                vn::fuzz::invariant_broken();
        }
    }
    // The whole answer is passed as if it were one txo, whatever its JSON type; the results are
    // dropped, as these calls only have to return.
    vn::txo_origin(answer);
    vn::txo_is_inscribed(answer);
    if (const nlohmann::json* items = vn::listing_items(answer)) {
        for (const nlohmann::json& item : *items) {
            vn::utxo_txid(item);
            vn::txo_origin(item);
        }
    }
    return 0;
}
