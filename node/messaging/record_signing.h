// Signing of outgoing records: the signer's identity fields are written into
// the record, its signed text is signed with the identity key, and the result
// must pass the same full check that receivers run before it may leave VNS.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vn {

// Who signs: the wallet's identity fields and its identity-key signer
// (sign_with_identity_key's shape: text in; public key hex, signature and
// error out).
struct RecordSigner {
    std::string alias;            // the paymail alias, the user's handle
    std::string paymail_address;  // alias "@" paymail domain; empty without alias
    std::string longcode;         // the current messenger address
    std::function<bool(std::string_view text, std::string& pub_hex, std::string& signature,
                       std::string& error)>
        sign;
};

// Signs the record with the loaded wallet (sign_record_with and the wallet's
// signer). On false the error is set; fields written before the failure stay,
// so the caller throws the record away.
bool sign_record(nlohmann::json& record, std::string& error);

// The same with a given signer. Trading records ("protocol" "VN-VelTrade"),
// web-gate records ("web_gate", "v_button", "xbsv") and all others get the
// fields of their kind, then "pubkey" and "sig". Errors: "Connect Trel", the
// signer's error, "identity signature did not verify against <operator
// domain> PKI", "VelTrade signature did not verify".
bool sign_record_with(nlohmann::json& record, const RecordSigner& signer, std::string& error);

}  // namespace vn
