// Message intake: the rules of one received chat record, in their order.
#include "node/feed/message_intake.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <iostream>
#include <limits>
#include <optional>
#include <unordered_set>

#include "node/chain/payload_parse.h"
#include "node/chain/tx_cache.h"
#include "node/chain/tx_fetch.h"
#include "node/channels/admin_records.h"
#include "node/channels/channel_state.h"
#include "node/messaging/chat_display.h"
#include "node/messaging/contact_table.h"
#include "node/messaging/contacts.h"
#include "node/messaging/dm_envelope.h"
#include "node/messaging/peer_keys.h"
#include "node/messaging/reactions.h"
#include "node/messaging/record_fields.h"
#include "node/messaging/record_verify.h"
#include "node/messaging/sealed_fields.h"
#include "node/wallet/broadcast.h"

namespace vn {
namespace {

using nlohmann::json;

// What the reading steps take out of an accepted record.
struct ChatRecord {
    bool whisper = false;
    std::string type, text, name, surname, handle, to_handle, location, root, notice;
    std::int64_t ts = 0;
};

// A number member truncated toward zero; 0 when absent or not a number.
std::optional<std::int64_t> number_member(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    return json_get_int(object, key);
}

// The record's own "ts", else the transaction's "time", else its "blocktime".
std::int64_t record_time(const json& payload, const ChainTx& tx) {
    if (std::optional<std::int64_t> t = number_member(payload, "ts"))
        return *t;
    return chain_tx_time(tx);
}

// The first text part: "pmessage1", or "pmessage" standing in for it.
std::string first_text_part(const json& payload) {
    std::string first = json_get_string(payload, "pmessage1");
    return first.empty() ? json_get_string(payload, "pmessage") : first;
}

// Verified: go on (nullopt). A forged record is finished with; one whose key
// binding could not be checked now is offered again.
std::optional<bool> trust_verdict(const json& payload) {
    switch (check_signed_record(payload)) {
        case RecordTrust::Verified:
            return std::nullopt;
        case RecordTrust::Rejected:
            return true;
        case RecordTrust::Undecided:
            return false;
    }
    return false;
}

std::optional<bool> read_channel_text(const json& payload, ChatRecord& r) {
    if (std::optional<bool> end = trust_verdict(payload))
        return end;
    if (!read_message_text(payload, r.text))
        return true;
    return std::nullopt;
}

std::optional<bool> read_whisper_text(const json& payload, const std::string& own_handle,
                                      ChatRecord& r) {
    if (own_handle.empty())
        return false;
    if (r.handle.empty() || r.to_handle.empty())
        return true;
    if (to_lower_copy(strip_handle(r.to_handle)) != to_lower_copy(strip_handle(own_handle)))
        return true;  // a whisper to someone else
    DmParts parts;
    if (!unpack_dm(payload, own_handle, parts))
        return false;
    if (std::optional<bool> end = trust_verdict(payload))
        return end;
    for (const std::string& part : parts) {
        if (part.empty())
            break;
        r.text += part;
    }
    return std::nullopt;
}

// Steps from finding the payload to reading the text: a value ends the
// judgement with that answer, nullopt hands the filled record on.
std::optional<bool> read_chat_record(const std::string& txid, int kind, const ChainTx& tx,
                                     const std::string& own_handle, ChatRecord& r) {
    json payload;
    if (!chain_tx_payload(tx, payload))
        return chain_tx_has_op_return(tx);  // another protocol's data is finished with
    if (json_get_string(payload, "protocol") != kParloProtocol)
        return true;
    r.type = json_get_string(payload, "type");
    if (r.type == "react") {
        // A reaction whose key could not be checked yet is offered again.
        return kind != kParloFeed || receive_react_record(txid, payload, tx);
    }
    if (r.type != "message" && r.type != "whisper" && r.type != "thread_reply")
        return true;
    r.whisper = r.type == "whisper";
    // Whispers are read only from the direct-message address, the rest only
    // from the channel-message address.
    if (r.whisper != (kind == kDmFeed))
        return true;
    if (first_text_part(payload).empty())
        return true;
    if (!unseal_record_names(payload))
        return true;
    // The capture checks the record's signature itself before it keeps a key.
    enc_pub_capture(payload, chain_tx_time(tx));

    r.name = json_get_string(payload, "name");
    r.surname = json_get_string(payload, "surname");
    r.handle = json_get_string(payload, "handle");
    r.to_handle = json_get_string(payload, "to_handle");
    r.root = json_get_string(payload, "root");
    r.location = record_location(payload);
    r.ts = record_time(payload, tx);
    r.notice = json_get_string(payload, "notice");

    std::optional<bool> end =
        r.whisper ? read_whisper_text(payload, own_handle, r) : read_channel_text(payload, r);
    if (end)
        return end;
    if (r.text.empty())
        return !r.whisper;
    if (r.text.size() > kMaxReceivedTextBytes)
        return true;
    return std::nullopt;
}

// An admin-assigned notice whose sender handed the named channel to the
// recipient, by a fresh read of the admin records (the hand-over may be
// seconds old).
bool admin_assign_verified(const ChatRecord& r) {
    AdminScan scan;
    if (!admin_scan_cached(false, kAdminScanLimit, scan) && scan.records.empty())
        return false;
    return admin_handed_over(scan.records, r.location, r.handle, r.to_handle);
}

// The contact and channel rules: nullopt when the record is to be shown.
std::optional<bool> filter_chat_record(const ChatRecord& r, const std::string& channel) {
    if (contact_is_blocked(r.handle) || contact_pair_blocked(r.name, r.surname) == 2)
        return true;
    if (!r.whisper) {
        if (to_lower_copy(channel) == to_lower_copy(r.location))
            return std::nullopt;
        // Before the effective channel is known the record waits for it.
        return !channel.empty();
    }
    // Direct messages reach the screen from friends only, and the notice that
    // makes a handle a channel's admin from a non-friend too. The notice lies
    // outside the signed text, so it counts only when the admin records show
    // that the (signed) sender handed that channel to the recipient.
    if (contact_is_friend(r.handle) || contact_pair_friend(r.name, r.surname) == 2)
        return std::nullopt;
    if (r.notice == "admin_assign" && admin_assign_verified(r))
        return std::nullopt;
    return true;
}

// The record's time for ordering; transactions that are missing sort last.
std::int64_t ordering_time(const ChainTx* tx) {
    if (tx == nullptr)
        return std::numeric_limits<std::int64_t>::max();
    json payload;
    if (chain_tx_payload(*tx, payload))
        return record_time(payload, *tx);
    return chain_tx_time(*tx);
}

// The txids of the transaction's inputs.
std::vector<std::string> spent_txids(const ChainTx* tx) {
    std::vector<std::string> parents;
    if (tx == nullptr)
        return parents;
    for (const ChainTxInput& input : tx->inputs)
        parents.push_back(input.txid);
    return parents;
}

}  // namespace

std::vector<std::string> order_by_record_time(const std::vector<std::string>& txids,
                                              const ChainTxMap& docs) {
    struct Item {
        std::string txid;
        std::int64_t ts;
        std::vector<std::string> parents;
    };
    std::vector<Item> items;
    for (const std::string& txid : txids) {
        auto it = docs.find(txid);
        const ChainTx* doc = it == docs.end() ? nullptr : &it->second;
        items.push_back({txid, ordering_time(doc), spent_txids(doc)});
    }
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return a.ts != b.ts ? a.ts < b.ts : a.txid < b.txid;
    });
    // Each step takes the first item in that order none of whose parents in
    // the batch is still waiting; a cycle (impossible on a chain) falls back
    // to the plain order.
    std::unordered_set<std::string> waiting;
    for (const Item& item : items)
        waiting.insert(item.txid);
    std::vector<std::string> ordered;
    std::vector<bool> taken(items.size(), false);
    while (ordered.size() < items.size()) {
        std::size_t pick = items.size();
        for (std::size_t i = 0; i < items.size() && pick == items.size(); ++i) {
            if (taken[i])
                continue;
            const bool ready =
                std::none_of(items[i].parents.begin(), items[i].parents.end(),
                             [&](const std::string& p) { return waiting.count(p) != 0; });
            if (ready)
                pick = i;
        }
        if (pick == items.size())
            pick = static_cast<std::size_t>(std::find(taken.begin(), taken.end(), false) -
                                            taken.begin());
        taken[pick] = true;
        waiting.erase(items[pick].txid);
        ordered.push_back(items[pick].txid);
    }
    return ordered;
}

void order_for_intake(std::vector<std::string>& txids) {
    if (txids.size() < 2)
        return;
    // The prefetch keeps what the indexers answered in the transaction cache,
    // so the intake does not fetch it again.
    ChainTxMap docs;
    prefetch_chain_txs(txids, docs, true);
    txids = order_by_record_time(txids, docs);
}

std::string chat_display_name(const std::string& name, const std::string& surname,
                              const std::string& handle) {
    std::string shown = name;
    if (!surname.empty()) {
        if (!shown.empty())
            shown += ' ';
        shown += surname;
    }
    if (shown.empty())
        shown = handle;
    return shown.empty() ? std::string("Someone") : shown;
}

bool chat_age_shown(std::int64_t ts, std::int64_t now) {
    return ts < 1 || ts >= now || now - ts <= kMaxShownAgeSeconds;
}

IntakeVerdict judge_transaction(const std::string& txid, int kind, const ChainTx& tx,
                                const std::string& channel, const std::string& own_handle,
                                std::int64_t now) {
    IntakeVerdict verdict;
    ChatRecord r;
    try {
        if (std::optional<bool> end = read_chat_record(txid, kind, tx, own_handle, r)) {
            verdict.finished = *end;
            return verdict;
        }
    } catch (const std::exception& e) {
        std::cerr << "receiving_message: parse error: " << e.what() << "\n";
        verdict.finished = false;
        return verdict;
    }
    if (std::optional<bool> end = filter_chat_record(r, channel)) {
        verdict.finished = *end;
        return verdict;
    }
    verdict.show = chat_age_shown(r.ts, now);
    verdict.chat = ParloChat{.id = txid,
                             .type = r.type,
                             .text = r.text,
                             .name = chat_display_name(r.name, r.surname, r.handle),
                             .handle = r.handle,
                             .location = r.location,
                             .to_handle = r.to_handle,
                             .root = r.root,
                             .notice = {},
                             .ts = r.ts};
    return verdict;
}

bool receiving_message(const std::string& txid, int kind) {
    if (txid.empty()) {
        std::cerr << "receiving_message: empty txid\n";
        return true;
    }
    if (is_own_broadcast(txid))
        return true;  // the send path showed it already, as the echo
    std::string channel, own_handle;
    effective_channel_and_handle(channel, own_handle);
    if (!my_handle_known())
        return false;
    ChainTx tx;
    if (!fetch_tx_for_intake(txid, tx)) {
        std::cerr << "receiving_message: failed to fetch tx\n";
        return false;
    }
    IntakeVerdict verdict = judge_transaction(txid, kind, tx, channel, own_handle,
                                              static_cast<std::int64_t>(std::time(nullptr)));
    if (verdict.show)
        print_chat_message(verdict.chat, true);
    return verdict.finished;
}

}  // namespace vn
