// Txid lists of the chain feed: ordered txids without duplicates, and the
// reader that takes txids out of any indexer's listing answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

namespace vn {

using TxidSet = std::unordered_set<std::string>;

// An ordered list of txid texts that never holds the same text twice.
class TxidList {
  public:
    // Appends / prepends a txid not yet in the list; false when it was there.
    bool add(const std::string& txid);
    bool add_front(const std::string& txid);
    bool contains(const std::string& txid) const { return members_.count(txid) != 0; }
    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const std::vector<std::string>& items() const { return items_; }

    // The block height the listing gave for a txid it holds; 0 when it gave
    // none (unconfirmed, or a listing without heights).
    void set_height(const std::string& txid, std::int64_t height);
    std::int64_t height_of(const std::string& txid) const;
    const std::unordered_map<std::string, std::int64_t>& heights() const { return heights_; }

  private:
    std::vector<std::string> items_;
    TxidSet members_;
    std::unordered_map<std::string, std::int64_t> heights_;
};

// True when a positive limit is reached; a limit of 0 or less means none.
inline bool limit_reached(const TxidList& list, long limit) {
    return limit > 0 && list.size() >= static_cast<std::size_t>(limit);
}

// True when an answer object carries an "error" member that names a failure:
// any value but null and the empty text. WhatsOnChain's listings always carry
// the member, empty when the read went well.
bool answer_reports_error(const nlohmann::json& answer);

// The items of a listing answer: the answer when it is an array, or its
// "result" member when that is an array and the answer reports no error;
// else null. A 200 answer that reports an error is a failed read whatever
// its list holds: its empty list does not mean that nothing is there.
const nlohmann::json* listing_items(const nlohmann::json& answer);

// Adds the txids of a listing answer (an array, or an object whose "result"
// is one) in order until a positive limit is reached. Items are txid strings
// or objects with "tx_hash", "txid", "transaction_id" or a 64-character "id";
// an object's positive "height" or "block_height" is kept as its height.
// False, adding nothing, when the answer is
// no listing (see listing_items) or an item before the limit gives no txid:
// a listing with an entry that does not read is not whole.
// With the asked `address`, the listing must be about it: an answer object
// whose "address" names another address is no listing of it (false), an
// item whose own "address" names another one is not counted, and an
// "address" that is no text does not read.
bool txids_from_json(const nlohmann::json& answer, TxidList& list, long limit,
                     std::string_view address = {});

}  // namespace vn
