// The destination cache and the notify thread. The cache lock and the wallet
// lock are never held together: signing happens first, under the wallet lock
// alone, and only then are the matching destinations taken out.
#include "node/paymail/paymail_notify.h"

#include <exception>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

#include "node/paymail/receiver_post.h"
#include "node/core/base58.h"
#include "node/wallet/bip32.h"
#include "node/wallet/coin_clock.h"
#include "node/wallet/hd_keys.h"
#include "node/wallet/identity_signing.h"
#include "node/wallet/keys.h"
#include "node/wallet/keystore.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_state.h"

namespace vn {
namespace {

struct DestCache {
    std::mutex lock;
    std::unordered_map<std::string, PaymailDest> by_address;
};

DestCache& dest_cache() {
    // Never destroyed: a late notify may still run while the process ends.
    static DestCache* cache = new DestCache();
    return *cache;
}

// The 20 bytes of a plain P2PKH locking script (76 a9 14 <20> 88 ac).
bool p2pkh_hash(const Bytes& script, Hash160& hash) {
    if (script.size() != 25 || script[0] != 0x76 || script[1] != 0xA9 || script[2] != 0x14 ||
        script[23] != 0x88 || script[24] != 0xAC)
        return false;
    std::copy(script.begin() + 3, script.begin() + 23, hash.begin());
    return true;
}

// Signs the txid text with the identity key m/44'/236'/100'/0/0 of an HD
// wallet. False for no wallet, a single-key wallet or any failed step.
bool sign_txid_with_identity(const std::string& txid, std::string& pub_hex,
                             std::string& signature) {
    std::lock_guard<std::recursive_mutex> hold(wallet_lock());
    if (!load_wallet() || trel_wallet().mnemonic.empty())
        return false;
    SecretString priv_hex;
    std::string address;
    const std::array<std::uint32_t, 5> path{kPurpose | kHardened, kCoinType | kHardened,
                                            kIdentityAccount | kHardened, 0, 0};
    if (!derive_path_key(path, priv_hex, pub_hex, address) || priv_hex.size() != 64)
        return false;
    bool signed_ok = sign_message_compact(priv_hex.view(), txid, signature);
    priv_hex.clear();
    return signed_ok && !pub_hex.empty();
}

bool cache_is_empty() {
    DestCache& cache = dest_cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    return cache.by_address.empty();
}

}  // namespace

void remember_paymail_dest(const std::string& address, const std::string& receive_url,
                           const std::string& reference, const std::string& sender,
                           std::int64_t sats) {
    if (address.empty() || receive_url.empty() || reference.empty() || sats < 1)
        return;
    const std::int64_t now = coin_clock_ns();
    DestCache& cache = dest_cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    for (auto it = cache.by_address.begin(); it != cache.by_address.end();) {
        if (now - it->second.stored_at_ns > kPaymailDestLifeNs)
            it = cache.by_address.erase(it);
        else
            ++it;
    }
    if (cache.by_address.size() > kPaymailDestMaxKept)
        cache.by_address.clear();
    cache.by_address[address] = PaymailDest{receive_url, reference, sender, sats, now};
}

std::vector<PaymailNotifyTarget> take_paymail_targets(const std::vector<TxOut>& outputs) {
    std::vector<PaymailNotifyTarget> targets;
    DestCache& cache = dest_cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    for (const TxOut& out : outputs) {
        Hash160 hash{};
        if (!p2pkh_hash(out.script, hash))
            continue;
        auto it =
            cache.by_address.find(base58check_encode(kAddressVersion, hash.data(), hash.size()));
        if (it == cache.by_address.end() || it->second.sats != out.sats)
            continue;
        targets.push_back({it->second.receive_url, it->second.reference, it->second.sender});
        cache.by_address.erase(it);
    }
    return targets;
}

void notify_paymail_receivers(const std::string& raw_hex, const std::string& txid,
                              const std::vector<TxOut>& outputs) {
    if (!is_txid_hex(txid) || raw_hex.empty() || cache_is_empty())
        return;
    auto job = std::make_unique<PaymailNotifyJob>();
    if (!sign_txid_with_identity(txid, job->pubkey_hex, job->signature))
        return;
    job->targets = take_paymail_targets(outputs);
    if (job->targets.empty())
        return;
    job->raw_hex = raw_hex;
    try {
        std::thread(paymail_notify_thread, std::move(job)).detach();
    } catch (const std::exception&) {
        // No thread could be started: the notification is dropped, as any
        // other delivery failure would be.
    }
}

std::string paymail_notify_body(const PaymailNotifyJob& job, const PaymailNotifyTarget& target) {
    nlohmann::json body = {
        {"hex", job.raw_hex},
        {"metadata",
         {{"note", "payment"},
          {"pubkey", job.pubkey_hex},
          {"sender", target.sender},
          {"signature", job.signature}}},
        {"reference", target.reference},
    };
    // The reference comes from another host: bytes that are not UTF-8 are replaced.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void paymail_notify_thread(std::unique_ptr<PaymailNotifyJob> job) {
    if (!job)
        return;
    for (const PaymailNotifyTarget& target : job->targets)
        post_to_receiver(target.receive_url, paymail_notify_body(*job, target));
}

namespace testing {

void clear_paymail_dests_for_tests() {
    DestCache& cache = dest_cache();
    std::lock_guard<std::mutex> hold(cache.lock);
    cache.by_address.clear();
}

}  // namespace testing
}  // namespace vn
