// Txid lists and the listing-answer reader shared by the indexer clients.
#include "node/chain/txid_list.h"

#include "node/core/json_members.h"

namespace vn {
namespace {

using nlohmann::json;

// The item's txid; empty when it gives none.
std::string item_txid(const json& item) {
    if (item.is_string())
        return item.get<std::string>();
    if (const std::string* txid = first_string_member(item, {"tx_hash", "txid", "transaction_id"}))
        return *txid;
    const std::string* id = first_string_member(item, {"id"});
    return id != nullptr && id->size() == 64 ? *id : std::string();
}

}  // namespace

bool answer_reports_error(const json& answer) {
    if (!answer.is_object())
        return false;
    auto error = answer.find("error");
    if (error == answer.end() || error->is_null())
        return false;
    return !error->is_string() || !error->get_ref<const std::string&>().empty();
}

const json* listing_items(const json& answer) {
    if (answer.is_array())
        return &answer;
    if (answer.is_object() && !answer_reports_error(answer)) {
        auto it = answer.find("result");
        if (it != answer.end() && it->is_array())
            return &*it;
    }
    return nullptr;
}

bool TxidList::add(const std::string& txid) {
    if (!members_.insert(txid).second)
        return false;
    items_.push_back(txid);
    return true;
}

bool TxidList::add_front(const std::string& txid) {
    if (!members_.insert(txid).second)
        return false;
    items_.insert(items_.begin(), txid);
    return true;
}

bool txids_from_json(const json& answer, TxidList& list, long limit) {
    const json* items = listing_items(answer);
    if (items == nullptr)
        return false;
    // Read whole first, then added: a listing that does not read adds nothing.
    TxidList read;
    for (const json& item : *items) {
        if (limit > 0 && list.size() + read.size() >= static_cast<std::size_t>(limit))
            break;
        std::string txid = item_txid(item);
        if (txid.empty())
            return false;
        if (!list.contains(txid))
            read.add(txid);
    }
    for (const std::string& txid : read.items())
        list.add(txid);
    return true;
}

}  // namespace vn
