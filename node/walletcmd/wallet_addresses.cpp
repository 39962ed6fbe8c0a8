// Address stepping, the balance from the coin cache, the paymail claim and
// the ordinal-avatar readers. The commands hold the wallet lock for their
// whole run; the claim holds it through its request as well.
#include "node/walletcmd/wallet_addresses.h"

#include <algorithm>
#include <mutex>

#include "node/core/settings.h"
#include "node/core/tagged_output.h"
#include "node/core/text_helpers.h"
#include "node/paymail/paymail_names.h"
#include "node/wallet/balances.h"
#include "node/wallet/hd_keys.h"
#include "node/wallet/keystore.h"
#include "node/wallet/trel_lines.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_state.h"
#include "node/walletcmd/app_binding.h"
#include "node/walletcmd/paymail_claim.h"
#include "node/walletcmd/paymail_sync.h"
#include "node/walletcmd/wallet_registry.h"

namespace vn {
namespace {

using WalletHold = std::lock_guard<std::recursive_mutex>;

// Builds the path as text for the console; index 3 gives m/44'/236'/1'/0/3.
std::string longcode_path(std::uint32_t index) {
    return "m/44'/236'/1'/0/" + std::to_string(index);
}

// A missing member and one that is not a string both read as empty, so callers have one case to
// test and an odd file raises no type error.
std::string json_text_member(const nlohmann::json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A paymail handle as the registry compares it: no leading "@", "$" or
// blanks, nothing from the first "@" on, ASCII lower case.
std::string handle_key(std::string_view text) {
    while (!text.empty() && (text.front() == '@' || text.front() == '$' || text.front() == ' '))
        text.remove_prefix(1);
    // Without a further "@" find gives npos and substr keeps the whole text; "@Some@host" ends as
    // "some".
    return to_lower_copy(text.substr(0, text.find('@')));
}

// `handle` has been through handle_key, while `key` is the text as the caller got it. The paymail
// is therefore compared in its reduced form, but the address and identity exactly, since Base58
// text is case-sensitive.
bool registry_wallet_matches(const nlohmann::json& file, const std::string& handle,
                             const std::string& key) {
    const std::string paymail = json_text_member(file, "paymail");
    return (!paymail.empty() && handle_key(paymail) == handle) ||
           json_text_member(file, "address") == key || json_text_member(file, "identity") == key;
}

}  // namespace

std::string trel_address() {
    WalletHold hold(wallet_lock());
    if (!load_wallet())
        return trel_error_line(kNoTrelWallet);
    const TrelWallet& w = trel_wallet();
    if (w.hd) {
        console_print("VN longcode: " + w.current_address + "\n" + longcode_path(w.show) +
                      "\nIdentity: " + w.identity_address);
        emit_fields_line("[VN-TREL]", "address-hd", w.current_address);
    } else {
        console_print("VelkoNode Trel address: " + w.current_address);
        emit_fields_line("[VN-TREL]", "address", w.current_address);
    }
    return "success";
}

std::string trel_address_new() {
    WalletHold hold(wallet_lock());
    if (!load_wallet())
        return trel_error_line(kNoTrelWallet);
    TrelWallet& w = trel_wallet();
    if (!w.hd) {
        return trel_error_line(
            "error: legacy single-key wallet has one address. Create a new HD wallet to get "
            "longcodes.");
    }
    // The counter is the highest index handed out and `show` the one in use. A new longcode
    // follows the highest, not the one shown: with a counter of 4 and 2 shown, both become 5.
    w.recv[kChatAccount] += 1;
    w.show = w.recv[kChatAccount];
    // Keys first, then the file: when the keys cannot be derived, the save is not tried.
    if (!refresh_wallet_keys() || !save_wallet()) {
        // No index is handed out that the file does not hold.
        w.recv[kChatAccount] -= 1;
        w.show = w.recv[kChatAccount];
        // The keys may already be those of the abandoned index, so they are derived again for the
        // restored one.
        refresh_wallet_keys();
        return trel_error_line("error: could not save new longcode.");
    }
    console_print("New VN longcode: " + w.current_address + "\n" + longcode_path(w.show));
    emit_fields_line("[VN-TREL]", "address-hd", w.current_address);
    return "success";
}

std::string trel_address_prev() {
    WalletHold hold(wallet_lock());
    if (!load_wallet())
        return trel_error_line(kNoTrelWallet);
    const TrelWallet& w = trel_wallet();
    // Index 0 must be refused before the subtraction below: the index is unsigned, and 0 - 1 would
    // wrap to 4294967295.
    if (!w.hd || w.show == 0)
        return trel_error_line("error: no previous VN longcode.");
    if (!select_longcode_index(w.show - 1))
        return trel_error_line("error: could not select previous longcode.");
    return "success";
}

// Makes an index already handed out the current one, saves that choice and announces it. The
// counter is not touched, so stepping back loses none of the later longcodes.
bool select_longcode_index(std::uint32_t index) {
    // trel_address_prev already holds this lock when it calls; the mutex is recursive, so the same
    // thread may take it again.
    WalletHold hold(wallet_lock());
    if (!load_wallet())
        return false;
    TrelWallet& w = trel_wallet();
    // The counter itself is a valid index: a counter of 4 allows 0 to 4, which is five longcodes.
    if (!w.hd || index > w.recv[kChatAccount])
        return false;
    w.show = index;
    if (!refresh_wallet_keys() || !save_wallet())
        return false;
    emit_fields_line("[VN-TREL]", "address-use", w.current_address);
    announce_trel_paymail();
    return true;
}

std::string trel_balance() {
    WalletHold hold(wallet_lock());
    if (!load_wallet())
        return trel_error_line(kNoTrelWallet);
    reload_wallet_counters();
    const CoinCount count = count_over_addresses();
    const TrelWallet& w = trel_wallet();
    const std::string where = w.hd ? "VN longcodes" : w.current_address;
    // The figure passes as current only when nothing is held back and no listing is stale; either
    // one alone leads to the marked output below.
    if (count.hold == CoinHold::none && !count.stale) {
        const std::string sats = std::to_string(count.spendable);
        console_print("VelkoNode Trel balance: " + sats + " sats on " + where);
        emit_fields_line("[VN-TREL]", "balance", sats, where);
        return "success";
    }
    // Coins held back or a listing that failed: the coins as last read (or
    // the cached balance when none were read), said to be not current.
    const std::string sats =
        std::to_string(std::max<std::int64_t>(last_view_sats(count, cached_balance_sats()), 0));
    console_print("VelkoNode Trel balance: " + sats + " sats on " + where +
                  " (not current: " + coin_hold_reason(count) + ")");
    // The extra last field is what tells this line from that of a current balance; the command
    // still returns "success".
    emit_fields_line("[VN-TREL]", "balance", sats, where, kNotCurrentMark);
    return "success";
}

// Posts the claim, registers the name and only then saves the alias in the wallet. A failure stops
// the steps after it, but what an earlier step did is not taken back here.
std::string trel_claim(const std::string& alias) {
    WalletHold hold(wallet_lock());
    if (!load_wallet())
        return trel_error_line("error: no Trel wallet. Create first.");
    TrelWallet& w = trel_wallet();
    // An HD wallet claims with its identity key, not with the key of the longcode now shown; a
    // single-key wallet uses its current key.
    const std::string pubkey = w.hd ? w.identity_pub : w.current_pub;
    // An avatar found for this public key wins; the one in the wallet file is read only when there
    // is none, and it may be empty too.
    std::string avatar = paymail_avatar_for_pubkey(pubkey);
    if (avatar.empty())
        avatar = trel_ord_avatar();
    const std::string longcode = w.current_address;
    std::string error = post_paymail_claim(alias, pubkey, longcode, avatar, ord_receive_address());
    if (!error.empty())
        return trel_error_line("error: " + error);
    error = register_paymail_name(alias, pubkey, longcode);
    if (!error.empty())
        return trel_error_line("error: " + error);
    w.paymail_alias = normalize_paymail_alias(alias);
    if (!save_wallet())
        return trel_error_line(kWalletNotSaved);
    // Reached only once the alias is saved; an alias that normalises to nothing leaves the
    // registry's name as it is.
    if (!w.paymail_alias.empty())
        rename_registry_wallet(current_wallet_id());
    console_print("Paymail claimed: " + w.paymail_alias + "@" + settings().paymail_domain);
    emit_trel_paymail_line(w.paymail_alias);
    return "success";
}

// For callers that do not hold the lock: takes it, loads the wallet and gives an empty address
// when none loads.
std::string ord_receive_address_locked() {
    WalletHold hold(wallet_lock());
    return load_wallet() ? ord_receive_address() : std::string();
}

std::string read_wallet_ord_avatar() {
    SecretJson file;
    if (!read_wallet_json(keystore_path(), file))
        return {};
    return json_text_member(file.value, "ord_avatar");
}

std::string trel_ord_avatar() {
    WalletHold hold(wallet_lock());
    if (!load_wallet())
        return {};
    TrelWallet& w = trel_wallet();
    // The file's value replaces the one in memory on each call, even with an empty string when the
    // file cannot be read or has no such member.
    w.ord_avatar = read_wallet_ord_avatar();
    return w.ord_avatar;
}

std::string registry_ord_avatar(const std::string& key) {
    const std::string handle = handle_key(key);
    // Also rules out an empty `key`, which would otherwise equal the empty text read from a file
    // that has no address or identity.
    if (handle.empty())
        return {};
    for (const WalletRegistryEntry& entry : list_registry_wallets()) {
        // Declared inside the loop, so one wallet's contents are gone before the next file is
        // read.
        SecretJson file;
        const std::string path = wallet_file_path(entry.id);
        if (path.empty() || !read_wallet_json(path, file))
            continue;
        if (!registry_wallet_matches(file.value, handle, key))
            continue;
        const std::string avatar = json_text_member(file.value, "ord_avatar");
        // A matching wallet without an avatar does not end the search; a later entry that matches
        // as well may have one.
        if (!avatar.empty())
            return avatar;
    }
    return {};
}

}  // namespace vn
