// Copies of an identity certificate: its content, the certificates of a
// transaction, and the revocation that reaches a copy.
#include "node/paymail/identity_copies.h"

#include <algorithm>

#include "node/core/json_parse.h"
#include "node/messaging/signing_preimage.h"
#include "node/ordinals/ord_envelope.h"
#include "node/paymail/identity_records.h"

namespace vn {
namespace {

using nlohmann::json;

bool is_certificate(const json& record) {
    return record.is_object() && id_json_text(record, "protocol") == kIdentityProtocol &&
           id_json_text(record, "type") == "id_issue";
}

// The identity record inscribed in an output, when it carries one.
std::optional<json> inscribed_record(const ChainTxOutput& output) {
    const Bytes& script = output.script;
    std::string type, metadata;
    Bytes content;
    OwnerHash owner{};
    if (!locate_ord_envelope(script, type, content, metadata, owner) || content.empty())
        return std::nullopt;
    return parse_json_bounded(
        std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

}  // namespace

std::string certificate_content(const json& record) {
    return build_signing_preimage(record);
}

std::vector<std::string> tx_certificate_contents(const ChainTx& tx) {
    std::vector<std::string> contents;
    if (std::optional<json> record = tx_identity_record(tx); record && is_certificate(*record))
        contents.push_back(certificate_content(*record));
    for (const ChainTxOutput& output : tx.outputs) {
        if (std::optional<json> record = inscribed_record(output);
            record && is_certificate(*record))
            contents.push_back(certificate_content(*record));
    }
    return contents;
}

std::optional<IdRevocation> certificate_revocation(const std::vector<IdRevocation>& list,
                                                   const json& record, const std::string& place,
                                                   const std::string& subject,
                                                   const std::string& kind, std::int64_t ts,
                                                   const IdPlaceContents& place_contents) {
    // Every revocation of this certificate, wherever it was placed, read as
    // a revocation of this place; only rows that could apply cost a lookup.
    std::optional<std::string> content;
    std::vector<IdRevocation> applicable;
    for (const IdRevocation& row : list) {
        if (row.origin != place) {
            if (row.subject != subject || row.kind != kind || row.ts < ts)
                continue;
            if (!content)
                content = certificate_content(record);
            const std::vector<std::string>& carried = place_contents(row.origin);
            if (std::find(carried.begin(), carried.end(), *content) == carried.end())
                continue;
        }
        applicable.push_back(row);
        applicable.back().origin = place;
    }
    return find_revocation(applicable, place, subject, kind, ts);
}

}  // namespace vn
