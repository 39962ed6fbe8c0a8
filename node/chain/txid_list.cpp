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
    // An "id" may be something other than a txid, so it counts only at 64 characters. The length
    // is the sole test here; the digits are not looked at.
    const std::string* id = first_string_member(item, {"id"});
    return id != nullptr && id->size() == 64 ? *id : std::string();
}

// For a listing's item, Other skips that item while Unreadable fails the whole listing; for the
// answer object itself, both fail it.
enum class AddressMatch { Asked, Other, Unreadable };

// Whether the object's own "address" member, where it has one, names the
// asked address. Nothing is asked when `address` is empty.
AddressMatch address_member_match(const json& object, std::string_view address) {
    // A plain txid string has no members that could name another address, so it passes as Asked.
    if (address.empty() || !object.is_object())
        return AddressMatch::Asked;
    auto it = object.find("address");
    if (it == object.end())
        return AddressMatch::Asked;
    if (!it->is_string())
        return AddressMatch::Unreadable;
    return it->get_ref<const std::string&>() == address ? AddressMatch::Asked : AddressMatch::Other;
}

}  // namespace

bool answer_reports_error(const json& answer) {
    if (!answer.is_object())
        return false;
    auto error = answer.find("error");
    if (error == answer.end() || error->is_null())
        return false;
    // Any value that is not text counts as a failure, even false or 0.
    return !error->is_string() || !error->get_ref<const std::string&>().empty();
}

// The result points into the answer, so it must not outlive it.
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

// The set insert both tests for a duplicate and records the text, which keeps members_ and items_
// holding the same txids.
bool TxidList::add(const std::string& txid) {
    if (!members_.insert(txid).second)
        return false;
    items_.push_back(txid);
    return true;
}

// Heights of 0 or less are dropped, so 0 from height_of can mean that none is known. The txid must
// be added first, and a later height replaces an earlier one.
void TxidList::set_height(const std::string& txid, std::int64_t height) {
    if (height > 0 && contains(txid))
        heights_[txid] = height;
}

std::int64_t TxidList::height_of(const std::string& txid) const {
    auto it = heights_.find(txid);
    return it == heights_.end() ? 0 : it->second;
}

// Shifts the existing entries by one place, so its cost grows with the list.
bool TxidList::add_front(const std::string& txid) {
    if (!members_.insert(txid).second)
        return false;
    items_.insert(items_.begin(), txid);
    return true;
}

bool txids_from_json(const json& answer, TxidList& list, long limit, std::string_view address) {
    const json* items = listing_items(answer);
    if (items == nullptr || address_member_match(answer, address) != AddressMatch::Asked)
        return false;
    // Read whole first, then added: a listing that does not read adds nothing.
    TxidList read;
    std::vector<std::pair<std::string, std::int64_t>> heights;
    for (const json& item : *items) {
        // Tested before the item is read, so an unreadable entry past the limit does no harm. With
        // limit 3, a list holding A and B and a listing of B, C, D, B takes no place, C fills the
        // third and D is not reached.
        if (limit > 0 && list.size() + read.size() >= static_cast<std::size_t>(limit))
            break;
        const AddressMatch about = address_member_match(item, address);
        if (about == AddressMatch::Unreadable)
            return false;
        if (about == AddressMatch::Other)
            continue;  // an entry about another address is none of this one's
        std::string txid = item_txid(item);
        if (txid.empty())
            return false;
        if (item.is_object()) {
            std::int64_t height = positive_integer_member(item, "height");
            if (height == 0)
                height = positive_integer_member(item, "block_height");
            // Kept even for a txid the list already holds, so a later listing can supply the
            // height of a transaction first seen without one.
            if (height > 0)
                heights.emplace_back(txid, height);
        }
        if (!list.contains(txid))
            read.add(txid);
    }
    for (const std::string& txid : read.items())
        list.add(txid);
    // Runs after the adds because set_height ignores a txid that is not in the list.
    for (const auto& [txid, height] : heights)
        list.set_height(txid, height);
    // An empty listing also ends here: it was read well and simply adds nothing.
    return true;
}

}  // namespace vn
