// Wallet accessors, the counter re-read and the wipe.
#include "node/wallet/wallet_state.h"

#include <limits>

#include "node/core/settings.h"
#include "node/wallet/change_coins.h"
#include "node/wallet/hd_keys.h"
#include "node/wallet/keystore.h"
#include "node/wallet/ord_cache.h"
#include "node/wallet/spent_set.h"
#include "node/wallet/trel_wallet.h"
#include "node/walletcmd/app_binding.h"
#include "node/walletcmd/paymail_sync.h"

namespace vn {
namespace {

using nlohmann::json;
using Hold = std::lock_guard<std::recursive_mutex>;

// Answers questions about the selected wallet from the one in-memory wallet, under a process-wide
// recursive lock. Most accessors take the lock, have load_wallet bring the wallet in and return
// copies, so results stay valid after the release. The address query instead falls back to reading
// the file without loading keys, and the counter re-read merges newer file values into a wallet
// already loaded, relying on its caller for the lock.
std::string paymail_of(const std::string& alias) {
    return alias.empty() ? std::string() : alias + "@" + settings().paymail_domain;
}

// The returned pointer refers into `object` itself, so it is valid only while that JSON lives
// unchanged; null covers both a missing key and a non-string value.
const std::string* string_member(const json& object, const char* key) {
    auto it = object.find(key);
    return (it != object.end() && it->is_string()) ? &it->get_ref<const std::string&>() : nullptr;
}

// Raises each counter to the file's value where that is a whole number in
// the range the keystore accepts; counters never go down here.
void raise_counters(const json& recv, TrelWallet& w) {
    if (!recv.is_array())
        return;
    for (std::size_t i = 0; i < kAccountCount && i < recv.size(); ++i) {
        const json& v = recv[i];
        if (!v.is_number_integer())
            continue;
        const std::int64_t n = v.get<std::int64_t>();
        // The lower bound also rejects unsigned values above the int64 range, which turn negative
        // in the conversion. With a counter at 5, a file value of 7 raises it, while 3 or -1
        // leaves it at 5.
        if (n >= 0 && n <= std::numeric_limits<std::int32_t>::max() &&
            static_cast<std::uint32_t>(n) > w.recv[i]) {
            w.recv[i] = static_cast<std::uint32_t>(n);
        }
    }
}

}  // namespace

std::recursive_mutex& wallet_lock() {
    // Allocated once and never deleted, so the mutex still exists for code that runs during static
    // destruction at exit.
    static std::recursive_mutex* lock = new std::recursive_mutex();
    return *lock;
}

bool trel_hd_connected() {
    // An app with no wallet at all answers without waiting for the wallet lock.
    if (registry_is_app() && selected_wallet_id().empty() && bound_wallet_id().empty())
        return false;
    Hold hold(wallet_lock());
    return load_wallet() && trel_wallet().hd;
}

std::string trel_paymail_alias() {
    Hold hold(wallet_lock());
    if (!load_wallet())
        return {};
    sync_trel_paymail(false);
    return trel_wallet().paymail_alias;
}

std::string trel_paymail_address() {
    return paymail_of(trel_paymail_alias());
}

std::string trel_longcode() {
    Hold hold(wallet_lock());
    return load_wallet() ? trel_wallet().current_address : std::string();
}

std::string trel_identity_pubkey() {
    Hold hold(wallet_lock());
    if (!load_wallet())
        return {};
    const TrelWallet& w = trel_wallet();
    return w.hd ? w.identity_pub : w.current_pub;
}

bool trel_address_and_paymail(std::string& address, std::string& paymail, bool& hd) {
    address.clear();
    paymail.clear();
    hd = false;
    Hold hold(wallet_lock());
    const TrelWallet& w = trel_wallet();
    // Memory wins when it holds an address; the file is read only otherwise, and only with a
    // wallet id set and the keystore unlocked.
    if (!w.current_address.empty()) {
        address = w.current_address;
        hd = w.hd;
        paymail = paymail_of(w.paymail_alias);
        return true;
    }
    if (w.wallet_id.empty() || keystore_is_locked())
        return false;
    SecretJson file;
    if (!read_wallet_json(keystore_path(), file))
        return false;
    // A "mnemonic" string marks the HD form and a "priv" string the legacy one; a file with
    // neither is refused.
    hd = string_member(file.value, "mnemonic") != nullptr;
    if (!hd && string_member(file.value, "priv") == nullptr)
        return false;
    if (const std::string* a = string_member(file.value, "address"))
        address = *a;
    if (const std::string* alias = string_member(file.value, "paymail"))
        paymail = paymail_of(*alias);
    return true;
}

void reload_wallet_counters() {
    TrelWallet& w = trel_wallet();
    if (w.current_priv.empty() || w.current_address.empty())
        return;
    SecretJson file;
    if (!read_wallet_json(keystore_path(), file))
        return;
    // Taken before the counters are raised, as the comparison at the end needs the old value to
    // tell whether the keys must be refreshed.
    const std::uint32_t messenger_before = w.recv[kChatAccount];
    auto recv = file.value.find("recv");
    if (recv != file.value.end())
        raise_counters(*recv, w);
    const std::string* avatar = string_member(file.value, "ord_avatar");
    // A missing avatar clears the one in memory, whereas a missing "paymail" below leaves the
    // loaded alias as it was.
    w.ord_avatar = avatar != nullptr ? *avatar : std::string();
    if (const std::string* alias = string_member(file.value, "paymail"))
        w.paymail_alias = *alias;
    if (w.hd && w.recv[kChatAccount] != messenger_before)
        refresh_wallet_keys();
}

void wipe_wallet_secrets() {
    Hold hold(wallet_lock());
    TrelWallet& w = trel_wallet();
    clear_loaded_wallet(w);
    w.next_scan_index = 0;
    // -1 stands for no known balance, since 0 would be a valid one.
    w.cached_balance = -1;
    spent_set().keys.clear();
    pending_change().coins.clear();
    pending_change().last_txid.clear();
    reset_coin_caches();
}

}  // namespace vn
