// The three kinds of outgoing record and their identity fields.
#include "node/messaging/record_signing.h"

#include <ctime>

#include "node/core/settings.h"
#include "node/messaging/record_fields.h"
#include "node/messaging/record_verify.h"
#include "node/messaging/signing_preimage.h"
#include "node/wallet/identity_signing.h"
#include "node/wallet/wallet_state.h"

namespace vn {
namespace {

enum class RecordKind { trading, web_gate, ordinary };

// The protocol is tested first, so a trading record stays one even when its type is "web_gate".
// Both compares are case-sensitive.
RecordKind kind_of(const nlohmann::json& record) {
    if (json_get_string(record, "protocol") == "VN-VelTrade")
        return RecordKind::trading;
    const std::string type = json_get_string(record, "type");
    if (type == "web_gate" || type == "v_button" || type == "xbsv")
        return RecordKind::web_gate;
    return RecordKind::ordinary;
}

// A numeric "ts" the caller set stays; anything else becomes the current time.
void stamp_time(nlohmann::json& record) {
    auto it = record.find("ts");
    if (it == record.end() || !it->is_number())
        record["ts"] = static_cast<std::int64_t>(std::time(nullptr));
}

// The longcode stands in as handle and actor when there is no alias. A paymail left by the caller
// is then erased, because check_trading_record looks up a key binding whenever one is present and
// otherwise accepts the signature alone.
void fill_trading(nlohmann::json& record, const RecordSigner& signer) {
    const std::string& handle = signer.alias.empty() ? signer.longcode : signer.alias;
    record["location"] = "veltrade";
    record["handle"] = handle;
    record["actor"] = handle;
    record["pay_addr"] = signer.longcode;
    if (signer.alias.empty()) {
        record.erase("paymail");
    } else {
        record["paymail"] = signer.alias + "@" + settings().operator_domain;
    }
    stamp_time(record);
}

// Only the handle is filled in, and no time is stamped. The caller must bring non-empty "origin",
// "path" and "nonce", or the check at the end of sign_record_with refuses the record.
void fill_web_gate(nlohmann::json& record, const RecordSigner& signer) {
    record["handle"] = signer.alias;
    for (const char* field : {"actor", "paymail", "ts", "protocol", "location", "channel",
                              "site_addr", "site_sats", "fee_addr", "fee_sats", "pubkey", "sig"}) {
        record.erase(field);
    }
}

// The handle stays as the caller set it. For types such as "message" or "whisper" the check
// requires it to match the actor written here, ignoring ASCII case and a leading "@" or "$".
void fill_ordinary(nlohmann::json& record, const RecordSigner& signer) {
    record["actor"] = signer.alias;
    if (!signer.paymail_address.empty())
        record["paymail"] = signer.paymail_address;
    stamp_time(record);
}

}  // namespace

bool sign_record_with(nlohmann::json& record, const RecordSigner& signer, std::string& error) {
    error.clear();
    if (!record.is_object()) {
        error = "record is not a JSON object";
        return false;
    }
    const RecordKind kind = kind_of(record);
    const std::string& needed = kind == RecordKind::trading ? signer.longcode : signer.alias;
    // Trading can go on without an alias but not without a longcode; the other kinds need the
    // alias. An empty sign function is caught here because calling it would throw.
    if (needed.empty() || !signer.sign) {
        error = "Connect Trel";
        return false;
    }
    // The fields must be in place before the signed text is built, since the check rebuilds that
    // text from the finished record.
    switch (kind) {
        case RecordKind::trading:
            fill_trading(record, signer);
            break;
        case RecordKind::web_gate:
            fill_web_gate(record, signer);
            break;
        case RecordKind::ordinary:
            fill_ordinary(record, signer);
            break;
    }
    std::string pub_hex, signature;
    if (!signer.sign(build_signing_preimage(record), pub_hex, signature, error))
        return false;
    record["pubkey"] = pub_hex;
    record["sig"] = signature;
    // True only for a Verified result: a key binding that could not be looked up (Undecided) fails
    // here too, with the same error as a bad signature.
    if (!verify_signed_record(record)) {
        error = kind == RecordKind::trading ? "VelTrade signature did not verify"
                                            : "identity signature did not verify against " +
                                                  settings().operator_domain + " PKI";
        return false;
    }
    return true;
}

bool sign_record(nlohmann::json& record, std::string& error) {
    RecordSigner signer;
    signer.alias = trel_paymail_alias();
    signer.paymail_address = trel_paymail_address();
    // Only trading records use the longcode, so it is not fetched for the others.
    if (kind_of(record) == RecordKind::trading)
        signer.longcode = trel_longcode();
    signer.sign = [](std::string_view text, std::string& pub_hex, std::string& signature,
                     std::string& sign_error) {
        return sign_with_identity_key(text, pub_hex, signature, sign_error);
    };
    return sign_record_with(record, signer, error);
}

}  // namespace vn
