// Identity certificate rows from the identity transactions.
#include "node/ordinals/cert_rows.h"

#include <mutex>

#include "node/chain/oracle_client.h"
#include "node/chain/payload_parse.h"
#include "node/core/settings.h"
#include "node/core/text_helpers.h"
#include "node/ordinals/bsv20_body.h"
#include "node/ordinals/ord_content_cache.h"
#include "node/ordinals/ord_envelope.h"
#include "node/ordinals/ord_json.h"
#include "node/ordinals/ord_watch.h"
#include "node/ordinals/txo_readers.h"
#include "node/ordinals/woc_lookups.h"
#include "node/wallet/coins.h"
#include "node/wallet/keys.h"
#include "node/wallet/wallet_bytes.h"
#include "node/wallet/wallet_http.h"
#include "node/wallet/wallet_state.h"

namespace vn {
namespace {

using nlohmann::json;

// The identity history and the Virodu Dozad's identity list each get 12 s.
constexpr long kIdentListTimeout = 12;

// A "txids" member that is not an array is passed over and "result" is tried. The pointer is valid
// only while the answer is neither changed nor destroyed.
const json* ident_entries(const json& answer) {
    if (!answer.is_object())
        return nullptr;
    for (const char* key : {"txids", "result"}) {
        auto it = answer.find(key);
        if (it != answer.end() && it->is_array())
            return &*it;
    }
    return nullptr;
}

std::string ident_entry_txid(const json& entry) {
    if (entry.is_string())
        return entry.get<std::string>();
    if (!entry.is_object())
        return {};
    // "txid" is looked up only when "tx_hash" is missing; a "tx_hash" that is not a text gives
    // empty.
    auto it = entry.find("tx_hash");
    if (it == entry.end())
        it = entry.find("txid");
    return (it != entry.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

std::string text_or_empty(const json& object, const char* key) {
    auto it = object.find(key);
    return (it != object.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

// The certificate record of an inscription body; false unless it is a JSON
// object (first byte "{") of protocol "VN-Identity", type "id_issue".
bool read_cert_record(const Bytes& content, json& record) {
    // This cheap test spares other content the JSON parse. It also turns away an object with white
    // space before its brace.
    if (content.empty() || content[0] != '{')
        return false;
    if (!parse_outside_json(
            std::string_view(reinterpret_cast<const char*>(content.data()), content.size()),
            record) ||
        !record.is_object())
        return false;
    return text_or_empty(record, "protocol") == "VN-Identity" &&
           text_or_empty(record, "type") == "id_issue";
}

// Holds references to the caller's watch list and rows, so it must not outlive them. The identity
// key is a copy, which lets the scan run without the wallet lock.
struct CertScan {
    const std::vector<std::string>& watch;
    std::string identity_pub;
    std::vector<VnTrelOrdRow>& rows;
};

// One output of an identity transaction; a row when it is a certificate.
void scan_cert_output(CertScan& scan, const std::string& txid, const json& output,
                      std::uint64_t index) {
    // The script member must be confirmed here, before it is read: operator[] on a const JSON
    // object needs the key to exist.
    if (woc_output_sats(output) != 1 || !json_has_script_pub_key(output))
        return;
    const std::string hex = text_or_empty(output["scriptPubKey"], "hex");
    const Bytes script = hex.empty() ? Bytes{} : from_hex(hex);
    std::string type, metadata;
    Bytes content;
    OwnerHash owner{};
    if (script.empty() || !locate_ord_envelope(script, type, content, metadata, owner))
        return;
    // The owner from the envelope is matched to the watch list first, so content paying other
    // addresses is not parsed as a certificate.
    const std::string address = watch_address_of(scan.watch, owner);
    json record;
    if (address.empty() || !read_cert_record(content, record))
        return;
    VnTrelOrdRow row;
    row.origin = txid + "_" + std::to_string(index);
    row.txid = txid;
    row.vout = std::uint32_t(index);
    row.sats = 1;
    row.type = type.empty() ? "application/json" : type;
    row.address = address;
    row.name = cert_row_label(record, scan.identity_pub);
    // A record whose kind has no label takes its name from the inscription's metadata; that may be
    // empty too, and the row is still listed.
    if (row.name.empty())
        row.name = ord_body_name(metadata);
    row.certificate = true;
    // The content is cached under the row's origin with the type the row shows. This must precede
    // the push, which moves the row's texts away.
    ord_cache_put(row.origin, row.type, content);
    scan.rows.push_back(std::move(row));
}

}  // namespace

void collect_ident_txids(const json& answer, std::vector<std::string>& txids,
                         std::unordered_set<std::string>& seen) {
    const json* entries = ident_entries(answer);
    if (entries == nullptr)
        return;
    for (const json& entry : *entries) {
        // The cap covers the whole list and not one answer: after 9 txids from a first answer, a
        // second can add 3.
        if (txids.size() >= kIdentTxids)
            return;
        // Lower-casing comes before the check and the set, so one txid written in two cases is
        // listed once. Entries without a readable txid become empty texts and are dropped by the
        // hex check.
        std::string txid = to_lower_copy(ident_entry_txid(entry));
        if (is_txid_hex(txid) && seen.insert(txid).second)
            txids.push_back(std::move(txid));
    }
}

std::string cert_row_label(const json& record, const std::string& identity_pub) {
    std::string label = cert_kind_label(text_or_empty(record, "kind"));
    // Without a kind label there is nothing to extend, and without an identity key the subject
    // cannot be told from the wallet's own.
    if (label.empty() || identity_pub.empty())
        return label;
    // Only the subject is lower-cased here, so the caller must pass identity_pub in lower case for
    // the comparison to hold.
    const std::string subject = to_lower_copy(text_or_empty(record, "subject"));
    if (subject.empty() || subject == identity_pub)
        return label;
    std::string handle = text_or_empty(record, "subject_handle");
    // A handle without "@" stays whole, because find then gives npos. "anna@host" adds " (anna)",
    // while "@host" leaves nothing and adds no brackets.
    handle = handle.substr(0, handle.find('@'));
    if (!handle.empty())
        label += " (" + handle + ")";
    return label;
}

void list_identity_cert_rows(const std::vector<std::string>& watch,
                             std::vector<VnTrelOrdRow>& rows) {
    rows.clear();
    if (watch.empty())
        return;
    CertScan scan{watch, {}, rows};
    {
        // The lock covers only the copy of the key. The requests below can take many seconds, and
        // holding the lock across them would block other users of the wallet for that time.
        std::lock_guard<std::recursive_mutex> hold(wallet_lock());
        scan.identity_pub = to_lower_copy(trel_identity_pubkey());
    }
    std::vector<std::string> txids;
    std::unordered_set<std::string> seen;
    std::string body, error;
    json answer;
    // A failed request or an unreadable answer only leaves the list empty; the operator's listing
    // is still asked.
    if (http_get(settings().woc_api_base + "/address/" +
                     url_encode(setting_address("identity_watch")) +
                     "/unconfirmed/history?limit=12",
                 body, error, kIdentListTimeout, false) &&
        parse_outside_json(body, answer))
        collect_ident_txids(answer, txids, seen);
    // Asked only while there is room. Both calls share txids and seen, so the history's
    // transactions come first and repeats are dropped.
    if (txids.size() < kIdentTxids && oracle_get("/oracle/ident/txids?limit=12", answer, kIdentListTimeout))
        collect_ident_txids(answer, txids, seen);
    for (const std::string& txid : txids) {
        json doc;
        // A transaction that cannot be read is skipped and the rest still yield rows, so the
        // result can be a partial list.
        if (!woc_tx_json_cached(txid, doc) || !doc.is_object())
            continue;
        auto vout = doc.find("vout");
        if (vout == doc.end() || !vout->is_array())
            continue;
        for (std::uint64_t position = 0; position < vout->size(); ++position) {
            // The row's origin and vout come from this index and not from the array position
            // directly; an output without one gives no row.
            if (const auto index = woc_output_index((*vout)[position], position))
                scan_cert_output(scan, txid, (*vout)[position], *index);
        }
    }
}

}  // namespace vn
