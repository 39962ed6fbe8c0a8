// The paymail claim. Only the identity key signs; the BN key adds its public
// key and address. The last accepted fingerprint lives in memory only, so
// the first status refresh after every start claims again.
#include "node/walletcmd/paymail_claim.h"

#include <nlohmann/json.hpp>

#include <ctime>
#include <mutex>

#include "node/core/json_parse.h"
#include "node/core/secret.h"
#include "node/core/settings.h"
#include "node/core/text_helpers.h"
#include "node/wallet/hd_keys.h"
#include "node/wallet/identity_signing.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_http.h"

namespace vn {
namespace {

constexpr long kClaimTimeout = 25;
constexpr int kClaimTries = 4;

// Shared by the threads that claim; `lock` guards both other fields and is not held while a clock
// runs or a request is sent.
struct ClaimState {
    std::mutex lock;
    // Empty until a claim is accepted in this process. Empty matches no built fingerprint, since
    // those end in "|bn1".
    std::string last_fingerprint;
    std::function<std::int64_t()> clock;
};

ClaimState& claim_state() {
    // Allocated once and never destroyed, so a thread still claiming during process exit does not
    // meet a dead mutex.
    static ClaimState* state = new ClaimState();
    return *state;
}

std::int64_t claim_now() {
    ClaimState& s = claim_state();
    std::function<std::int64_t()> clock;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        // Copied under the lock and called after its release, so a clock that sets another clock
        // does not deadlock on this mutex.
        clock = s.clock;
    }
    return clock ? clock() : static_cast<std::int64_t>(std::time(nullptr));
}

// Half a pair counts as no BN key. The signed text and the JSON body both ask here, so they agree
// on whether the key is part of the claim.
bool has_bn_key(const PaymailClaim& claim) {
    return !claim.bn_pub.empty() && !claim.bn_address.empty();
}

// Alias "bob" at address "1A" without ordinals address or avatar gives "bob|1A|||bn1"; empty
// values keep their place between the bars.
std::string claim_fingerprint(const std::string& alias, const std::string& address,
                              const std::string& ord_address, const std::string& avatar) {
    return alias + "|" + address + "|" + ord_address + "|" + avatar + "|bn1";
}

}  // namespace

std::string normalize_paymail_alias(std::string_view text) {
    while (!text.empty() && (text.front() == '@' || text.front() == '$' || text.front() == ' '))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return to_lower_copy(text.substr(0, text.find('@')));
}

std::string claim_error_text(std::string_view body) {
    const nlohmann::json answer = parse_json_bounded(body);
    if (!answer.is_object())
        return {};
    const auto it = answer.find("error");
    return it != answer.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string ord_receive_address() {
    const TrelWallet& w = trel_wallet();
    if (!w.hd || w.mnemonic.empty())
        return {};
    // The derivation also yields the private key, which is not needed here; the SecretString holds
    // it until return.
    SecretString priv;
    std::string pub, address;
    if (!derive_account_key(kOrdinalsAccount, w.recv[kOrdinalsAccount], priv, pub, address))
        return {};
    return address;
}

bool paymail_claim_message(const PaymailClaim& c, std::string& message) {
    message.clear();
    for (const std::string* field :
         {&c.alias, &c.pubkey, &c.address, &c.avatar, &c.ord_address, &c.bn_pub, &c.bn_address}) {
        if (field->find('|') != std::string::npos)
            return false;
    }
    message =
        "VN-PAYMAIL-CLAIM|" + c.alias + "|" + c.pubkey + "|" + c.address + "|" + c.avatar + "|";
    // With a BN key the ordinals field is written even when empty, so the BN fields keep their
    // position: "...|avatar||bnPub|bnAddress|ts". Without a BN key an empty ordinals address drops
    // its field altogether: "...|avatar|ts". Changing this layout changes the text that is signed.
    if (has_bn_key(c))
        message += c.ord_address + "|" + c.bn_pub + "|" + c.bn_address + "|";
    else if (!c.ord_address.empty())
        message += c.ord_address + "|";
    message += std::to_string(c.ts);
    return true;
}

std::string paymail_claim_body(const PaymailClaim& c, const std::string& signature) {
    // The json object sorts its members by name, so the optional ones added below still land in
    // order. An empty ordinals address is left out here even where the signed text keeps an empty
    // field for it.
    nlohmann::json body = {{"address", c.address}, {"alias", c.alias}, {"avatar", c.avatar},
                           {"pubkey", c.pubkey},   {"sig", signature}, {"ts", c.ts}};
    if (has_bn_key(c)) {
        body["bnAddress"] = c.bn_address;
        body["bnPub"] = c.bn_pub;
    }
    if (!c.ord_address.empty())
        body["ordAddress"] = c.ord_address;
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string post_paymail_claim(const std::string& alias, const std::string& pubkey,
                               const std::string& address, const std::string& avatar,
                               const std::string& ord_address) {
    PaymailClaim claim;
    claim.alias = normalize_paymail_alias(alias);
    claim.pubkey = to_lower_copy(pubkey);
    if (claim.alias.empty() || claim.pubkey.empty())
        return "need alias and pubkey";
    claim.address = address;
    claim.avatar = avatar;
    claim.ord_address = ord_address;
    {
        // The BN private key is a by-product that signs nothing, so its scope ends before the
        // signing. When the derivation fails, the claim goes on without the BN fields.
        SecretString bn_priv;
        std::string bn_pub, bn_address, ignored;
        if (derive_bn_key(bn_pub, bn_priv, bn_address, ignored)) {
            claim.bn_pub = to_lower_copy(bn_pub);
            claim.bn_address = bn_address;
        }
    }
    // Read once, so the signed text and the body carry the same time.
    claim.ts = claim_now();
    std::string message;
    if (!paymail_claim_message(claim, message))
        return "a paymail claim field may not contain \"|\"";
    std::string signer, signature, error;
    if (!sign_with_identity_key(message, signer, signature, error))
        return error.empty() ? "could not sign paymail claim" : error;
    // The signature comes from the wallet's identity key, while the claim names the caller's
    // `pubkey`. Comparing them in lower case stops a claim for another key before anything is
    // sent. A signer left empty skips the comparison.
    signer = to_lower_copy(signer);
    if (!signer.empty() && signer != claim.pubkey)
        return "identity pubkey mismatch";
    std::string response;
    // Drops any text left by the signing step, so what is reported below belongs to the request.
    error.clear();
    if (http_post_json(settings().operator_origin + "/api/paymail/claim",
                       paymail_claim_body(claim, signature), response, error, kClaimTimeout,
                       kClaimTries))
        return {};
    // The service's own reason comes first, then the request's error. The fixed text is the last
    // resort, because an empty return would read as success.
    std::string why = claim_error_text(response);
    if (why.empty())
        why = error;
    return why.empty() ? "paymail host refused" : why;
}

void reclaim_paymail_if_changed(const std::string& alias, const std::string& pubkey,
                                const std::string& address, const std::string& avatar,
                                const std::string& ord_address) {
    if (alias.empty() || pubkey.empty())
        return;
    const std::string fingerprint = claim_fingerprint(alias, address, ord_address, avatar);
    ClaimState& s = claim_state();
    {
        // Held only for the comparison. The request can last through several tries of up to 25
        // seconds, and other threads should not wait on this mutex that long.
        std::lock_guard<std::mutex> hold(s.lock);
        if (s.last_fingerprint == fingerprint)
            return;
    }
    // A failed claim leaves the stored fingerprint as it was, so the next call with these values
    // tries again.
    if (!post_paymail_claim(alias, pubkey, address, avatar, ord_address).empty())
        return;
    std::lock_guard<std::mutex> hold(s.lock);
    s.last_fingerprint = fingerprint;
}

namespace testing {
void set_claim_clock_for_tests(std::function<std::int64_t()> clock) {
    ClaimState& s = claim_state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.clock = std::move(clock);
}

void forget_last_claim_for_tests() {
    ClaimState& s = claim_state();
    std::lock_guard<std::mutex> hold(s.lock);
    s.last_fingerprint.clear();
}
}  // namespace testing

}  // namespace vn
