// The three routes of record verification. Key bindings that could not be
// looked up leave the record undecided rather than condemned, so the chain
// intake can offer it again.
#include "node/messaging/record_verify.h"

#include <array>
#include <string>

#include "node/messaging/pki_lookup.h"
#include "node/messaging/record_fields.h"
#include "node/messaging/signature_check.h"
#include "node/messaging/signing_preimage.h"

namespace vn {
namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 7> kReservedProtocolIds = {
    "zpt-parlo", "vn-art", "vn-emporium", "vn-identity", "vn-phone", "vn-trel-app", "vn-veltrade"};

constexpr std::array<std::string_view, 6> kRecordProtocols = {
    "ZPT-Parlo", "VN-Art", "VN-Zozudera", "VN-Identity", "VN-Phone", "VN-Trel-App"};

constexpr std::string_view kTradingProtocol = "VN-VelTrade";

// What json_get_string answers, as a view into the record: every record the
// chain brings is checked here, and the key and signature texts are long
// enough that copying them costs allocations.
std::string_view record_text(const json& r, std::string_view key, std::string_view alt_key = {}) {
    if (!r.is_object())
        return {};
    const json::object_t& members = r.get_ref<const json::object_t&>();
    for (std::string_view k : {key, alt_key}) {
        if (k.empty())
            break;
        const auto it = members.find(k);
        if (it != members.end() && it->second.is_string())
            return it->second.get_ref<const std::string&>();
    }
    return {};
}

std::string_view record_pubkey(const json& r) {
    return record_text(r, "pubkey", "publicKey");
}
std::string_view record_signature(const json& r) {
    return record_text(r, "sig", "signature");
}

bool signature_holds(const json& r) {
    return verify_bsm_signature(build_signing_preimage(r), record_pubkey(r), record_signature(r));
}

// The texts the checks of channel, direct and app records read: the
// signed-text fields and the key, signature, protocol and paymail.
struct RecordTexts {
    SignedTextFields fields;
    std::string_view protocol;
    std::string_view pubkey;
    std::string_view signature;
    std::string_view paymail;
};

// Whether `key`, already known to be as long as `name`, is `name`: a compare
// of known length, which the compiler does in a few loads instead of a call.
template <std::size_t N>
bool key_is(std::string_view key, const char (&name)[N]) {
    return std::char_traits<char>::compare(key.data(), name, N - 1) == 0;
}

// record_text of every member RecordTexts holds (and json_int_value of
// "ts"), read in one walk over the members: every record the chain brings
// passes here, and one walk costs less than a dozen searches. A member's
// name is told by its length first, so that most names are looked at once.
RecordTexts record_texts(const json& r) {
    RecordTexts t;
    // Each text and its alternative, so that the preferred name wins
    // wherever the two stand.
    const std::string* pubkey[2] = {nullptr, nullptr};
    const std::string* signature[2] = {nullptr, nullptr};
    for (const auto& [name, value] : r.get_ref<const json::object_t&>()) {
        const std::string_view key = name;
        if (key.size() == 2 && key_is(key, "ts")) {
            t.fields.ts = json_int_value(value);
            continue;
        }
        if (!value.is_string())
            continue;
        const std::string& text = value.get_ref<const std::string&>();
        switch (key.size()) {
            case 3:
                if (key_is(key, "sig"))
                    signature[0] = &text;
                break;
            case 4:
                if (key_is(key, "type"))
                    t.fields.type = text;
                break;
            case 5:
                if (key_is(key, "actor"))
                    t.fields.actor = text;
                break;
            case 6:
                if (key_is(key, "handle"))
                    t.fields.handle = text;
                else if (key_is(key, "pubkey"))
                    pubkey[0] = &text;
                break;
            case 7:
                if (key_is(key, "channel"))
                    t.fields.channel = text;
                else if (key_is(key, "paymail"))
                    t.paymail = text;
                break;
            case 8:
                if (key_is(key, "location"))
                    t.fields.location = text;
                else if (key_is(key, "protocol"))
                    t.protocol = text;
                break;
            case 9:
                if (key_is(key, "publicKey"))
                    pubkey[1] = &text;
                else if (key_is(key, "signature"))
                    signature[1] = &text;
                break;
            default:
                break;
        }
    }
    const auto preferred = [](const std::string*(&texts)[2]) {
        const std::string* text = texts[0] != nullptr ? texts[0] : texts[1];
        return text != nullptr ? std::string_view(*text) : std::string_view();
    };
    t.pubkey = preferred(pubkey);
    t.signature = preferred(signature);
    return t;
}

RecordTrust trust_of(KeyLookup binding) {
    switch (binding) {
        case KeyLookup::Found:
            return RecordTrust::Verified;
        case KeyLookup::Unavailable:
            return RecordTrust::Undecided;
        case KeyLookup::NotFound:
            break;
    }
    return RecordTrust::Rejected;
}

// Types whose signer must be the handle the record speaks for.
bool actor_must_be_handle(std::string_view type) {
    return type == "message" || type == "thread_reply" || type == "whisper" || type == "react" ||
           type == "vp";
}

RecordTrust check_trading_record(const json& r) {
    const std::string_view type = record_text(r, "type");
    if (type.size() < 3 || !type.starts_with("vt_"))
        return RecordTrust::Rejected;
    if (record_pubkey(r).empty() || record_signature(r).empty())
        return RecordTrust::Rejected;
    if (record_text(r, "location") != "veltrade")
        return RecordTrust::Rejected;
    if (json_get_int(r, "ts") <= 0)
        return RecordTrust::Rejected;
    if (!signature_holds(r))
        return RecordTrust::Rejected;
    const std::string_view paymail = record_text(r, "paymail");
    if (paymail.empty())
        return RecordTrust::Verified;  // a trade stands on its signature alone
    return trust_of(pubkey_binding(record_text(r, "actor"), record_pubkey(r), paymail));
}

RecordTrust check_web_gate_record(const json& r) {
    const std::string_view handle = record_text(r, "handle");
    const std::string_view pubkey = record_pubkey(r);
    if (handle.empty() || pubkey.empty() || record_signature(r).empty()) {
        return RecordTrust::Rejected;
    }
    for (const char* key : {"origin", "path", "nonce"}) {
        if (record_text(r, key).empty())
            return RecordTrust::Rejected;
    }
    if (!signature_holds(r))
        return RecordTrust::Rejected;
    return trust_of(pubkey_binding(handle, pubkey, ""));
}

bool protocol_accepted(const RecordTexts& t) {
    if (t.fields.location == "app")
        return is_app_protocol_id(t.protocol);
    for (std::string_view p : kRecordProtocols) {
        if (t.protocol == p)
            return true;
    }
    return false;
}

// verify_record_signature on the record's texts; the key's point when the
// caller has it at hand.
bool record_signature_holds(const json& r, const RecordTexts& t,
                            const secp256k1_pubkey* point = nullptr) {
    if (!protocol_accepted(t))
        return false;
    const SignedTextFields& f = t.fields;
    const std::string_view channel = f.channel.empty() ? f.location : f.channel;
    if (f.type.empty() || f.handle.empty() || f.actor.empty())
        return false;
    if (channel.empty() && f.type != "whisper")
        return false;
    if (t.pubkey.empty() || t.signature.empty())
        return false;
    if (actor_must_be_handle(f.type) &&
        !same_ascii_lower(trim_strip_at_view(f.actor), trim_strip_at_view(f.handle))) {
        return false;
    }
    if (f.ts <= 0)
        return false;
    thread_local std::string preimage;  // reused: one signed text per record checked
    build_signing_preimage_into(r, f, preimage);
    return point != nullptr ? verify_bsm_signature(preimage, *point, t.signature)
                            : verify_bsm_signature(preimage, t.pubkey, t.signature);
}

}  // namespace

bool is_app_protocol_id(std::string_view id) {
    if (id.empty() || id.size() > 32)
        return false;
    for (char c : id) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-';
        if (!ok)
            return false;
    }
    const std::string lowered = to_lower_copy(id);
    for (std::string_view reserved : kReservedProtocolIds) {
        if (lowered == reserved)
            return false;
    }
    return true;
}

bool verify_record_signature(const json& r) {
    return r.is_object() && record_signature_holds(r, record_texts(r));
}

RecordTrust check_signed_record(const json& r) {
    if (!r.is_object())
        return RecordTrust::Rejected;
    const RecordTexts t = record_texts(r);
    if (t.protocol == kTradingProtocol)
        return check_trading_record(r);
    if (is_web_gate_type(t.fields.type))
        return check_web_gate_record(r);
    // A signer this thread bound before, with the key it was bound to: the
    // binding's point checks the signature and the binding stands as it is.
    secp256k1_pubkey point;
    if (standing_binding_point(t.fields.actor, t.pubkey, t.paymail, point)) {
        return record_signature_holds(r, t, &point) ? RecordTrust::Verified : RecordTrust::Rejected;
    }
    if (!record_signature_holds(r, t))
        return RecordTrust::Rejected;
    return trust_of(pubkey_binding(t.fields.actor, t.pubkey, t.paymail));
}

bool verify_signed_record(const json& record) {
    return check_signed_record(record) == RecordTrust::Verified;
}

}  // namespace vn
