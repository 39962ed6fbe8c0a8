// The deploy walk over WhatsOnChain's transaction documents and spent status.
#include "node/ordinals/bsv20_follow.h"

#include <array>
#include <unordered_set>

#include "node/ordinals/ord_text.h"
#include "node/ordinals/woc_lookups.h"
#include "node/wallet/keys.h"

namespace vn {
namespace {

using nlohmann::json;

// State of one walk. The stack holds outpoint texts still to visit, last in first out; visited
// holds those already taken. The token id stays empty until a visited body yields one and is fixed
// from then on.
struct Walk {
    std::vector<std::string> stack;
    std::unordered_set<std::string> visited;
    std::string token_id;
};

// The token a body belongs to: its id, or the output itself for a deploy.
std::string candidate_id(const Bsv20Body& body, const std::string& own_outpoint) {
    // A stated id wins over the operation. A mint or transfer without an id gives empty, which
    // neither sets the walk's token nor conflicts with it.
    if (!body.id.empty())
        return body.id;
    if (body.op == "deploy+mint" || body.op == "deploy")
        return own_outpoint;
    return {};
}

// The first watched address whose hash160 is the owner; empty when none.
std::string watched_owner(const std::vector<std::string>& watched, const OwnerHash& owner) {
    for (const std::string& address : watched) {
        // An address that does not decode to a hash160 is passed over, and the search goes on with
        // the next one.
        std::array<std::uint8_t, 20> hash{};
        if (address_to_hash160(address, hash) && hash == owner)
            return address;
    }
    return {};
}

const json* vout_array(const json& doc) {
    if (!doc.is_object())
        return nullptr;
    auto it = doc.find("vout");
    return (it != doc.end() && it->is_array()) ? &*it : nullptr;
}

// Pushes the outputs of the spending transaction that carry the same token.
void push_spender_outputs(Walk& walk, const std::string& spender) {
    json doc;
    if (!woc_tx_json_cached(spender, doc))
        return;
    const json* outs = vout_array(doc);
    if (outs == nullptr)
        return;
    for (std::size_t pos = 0; pos < outs->size(); ++pos) {
        OwnerHash owner{};
        Bsv20Body body;
        std::string outpoint;
        // The outpoint is built from the index this call gives, not from the array position
        // directly; an output without one is skipped.
        const std::optional<std::uint32_t> index = woc_output_index((*outs)[pos], pos);
        if (!index || !parse_bsv20_output((*outs)[pos], spender, *index, owner, body, outpoint))
            continue;
        // Only an output that names a different token is dropped here. One that names none, or any
        // output while the token is still unknown, is pushed, and visit() compares it again.
        const std::string candidate = candidate_id(body, outpoint);
        if (!candidate.empty() && !walk.token_id.empty() && candidate != walk.token_id)
            continue;
        walk.stack.push_back(outpoint);
    }
}

void visit(Walk& walk, const std::string& text, const std::vector<std::string>& watched,
           std::vector<LocalOrd>& found, bool follow) {
    std::string txid;
    std::int32_t vout = 0;
    json doc;
    if (!parse_outpoint(text, txid, vout) || !woc_tx_json_cached(txid, doc))
        return;
    const json* outs = vout_array(doc);
    // The cast also covers a negative vout: it becomes a huge unsigned number and fails the bound.
    if (outs == nullptr || static_cast<std::size_t>(vout) >= outs->size())
        return;
    OwnerHash owner{};
    Bsv20Body body;
    std::string outpoint;
    if (!parse_bsv20_output((*outs)[static_cast<std::size_t>(vout)], txid,
                            static_cast<std::uint64_t>(vout), owner, body, outpoint))
        return;
    const std::string candidate = candidate_id(body, outpoint);
    if (!candidate.empty()) {
        // The first id found becomes the walk's token. If the origin is a transfer naming token T,
        // T is fixed here and, with follow set, pushed as well; outputs of the spending
        // transaction pushed later in this visit lie above T and are popped first.
        if (walk.token_id.empty())
            walk.token_id = candidate;
        if (follow && candidate != text && !walk.visited.contains(candidate))
            walk.stack.push_back(candidate);
    }
    // Must stay ahead of the spent lookup, so that an output of another token neither becomes a
    // parcel nor leads on to its spender.
    if (!walk.token_id.empty() && !candidate.empty() && candidate != walk.token_id)
        return;
    std::string spender;
    // An unknown status ends this branch without an entry, so an output counts as held only on an
    // explicit unspent answer.
    switch (woc_spent_status(txid, vout, spender)) {
        case WocSpentStatus::failed:
        case WocSpentStatus::missing:
            return;
        case WocSpentStatus::unspent: {
            const std::string address = watched_owner(watched, owner);
            if (address.empty())
                return;
            LocalOrd parcel;
            parcel.origin = text;
            parcel.txid = txid;
            parcel.vout = static_cast<std::uint32_t>(vout);
            parcel.type = "application/bsv-20";
            parcel.address = address;
            parcel.name = body.name;
            parcel.icon = body.icon;
            found.push_back(std::move(parcel));
            return;
        }
        case WocSpentStatus::spent:
            push_spender_outputs(walk, spender);
            return;
    }
}

}  // namespace

void follow_bsv20_deploy(const std::string& origin, const std::vector<std::string>& watched,
                         std::vector<LocalOrd>& found, bool follow, std::uint32_t generation) {
    // 66 is the shortest outpoint text: 64 hex digits, a separator and one digit of index.
    if (origin.size() < 66 || watched.empty())
        return;
    Walk walk;
    walk.stack.push_back(origin);
    std::vector<LocalOrd> parcels;
    // Each pop counts against the limit, including empty and repeated texts, because continue
    // still runs the increment.
    for (int taken = 0; !walk.stack.empty() && taken < kFollowVisits; ++taken) {
        // Checked before each visit, so a visit already running is completed. Parcels found before
        // the stop are still appended below. Generation 0 turns the check off.
        if (generation != 0 && trel_wallet().generation.load() != generation)
            break;
        std::string text = std::move(walk.stack.back());
        walk.stack.pop_back();
        // The insert marks and tests in one step: an outpoint pushed twice, say as a token id and
        // again as a spender's output, is visited once.
        if (text.empty() || !walk.visited.insert(text).second)
            continue;
        visit(walk, text, watched, parcels, follow);
    }
    // Results are gathered apart and added at the end, behind whatever the caller's list already
    // holds.
    found.insert(found.end(), std::make_move_iterator(parcels.begin()),
                 std::make_move_iterator(parcels.end()));
}

}  // namespace vn
