// Account list and WIF export. Both hold the wallet lock for the whole
// command and wipe every private key they derive as soon as it was used.
#include "node/walletcmd/wallet_key_display.h"

#include <charconv>
#include <mutex>
#include <sstream>

#include "node/core/tagged_output.h"
#include "node/wallet/hd_keys.h"
#include "node/wallet/keys.h"
#include "node/wallet/keystore.h"
#include "node/wallet/trel_lines.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_bytes.h"
#include "node/wallet/wallet_state.h"
#include "node/walletcmd/secret_output.h"

namespace vn {
namespace {

struct WalletAccount {
    std::uint32_t number;       // m/44'/236'/<number>'
    std::string_view name;      // as printed
    std::string_view words[2];  // accepted by "trel wif" (the second may be empty)
    // Printed as it stands, so a note brings its own leading blanks.
    std::string_view note;      // printed after the address by "trel accounts"
};

// Entry n must carry number n: trel_wif finds the name as kAccounts[account], and trel_accounts
// uses the number as the index into wallet.recv. A new account needs a place in both.
constexpr WalletAccount kAccounts[6] = {
    {0, "zpt", {"zpt", ""}, ""},
    {1, "messenger", {"messenger", ""}, "  (this app)"},
    {2, "marketplace", {"market", "marketplace"}, ""},
    {3, "v-mail", {"vmail", "v-mail"}, ""},
    {4, "ancestry", {"ancestry", ""}, ""},
    {5, "ordinals", {"ordinals", "ord"}, "  (ordinals - not spent)"},
};

// The account a "trel wif" word names; 1 for any other word.
std::uint32_t account_for_word(std::string_view word) {
    for (const WalletAccount& account : kAccounts) {
        for (std::string_view accepted : account.words) {
            // The comparison is exact, so "Ord" is not "ord". Without the empty test, an empty
            // word would match the unused second word of zpt and give account 0 instead of 1.
            if (!accepted.empty() && word == accepted)
                return account.number;
        }
    }
    return 1;
}

// Leading decimal digits as an index; 0 when there are none or too many.
std::uint32_t leading_index(std::string_view text) {
    std::uint32_t value = 0;
    // from_chars takes no blank or sign and stops at the first other character: "12abc" gives 12,
    // "-3" gives 0, and 4294967296 is out of range for 32 bits and gives 0.
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return result.ec == std::errc() ? value : 0;
}

// Account 3 at index 7 gives "3 v-mail  m/44'/236'/3'/0/7  " and then the address.
std::string account_line(const WalletAccount& account, std::uint32_t index) {
    SecretString priv;
    std::string pub, address;
    derive_account_key(account.number, index, priv, pub, address);
    // Only the address is needed here, so the private key goes before the line is put together.
    priv.clear();
    return std::to_string(account.number) + " " + std::string(account.name) + "  m/44'/236'/" +
           std::to_string(account.number) + "'/0/" + std::to_string(index) + "  " + address +
           std::string(account.note) + "\n";
}

// Prints the WIF of a 64-hex private key under its label.
void print_wif(const SecretString& priv_hex, const std::string& label, const std::string& address) {
    SecretArray<32> key;
    // Anything but exactly 32 bytes of hex is refused before to_wif reads the key.
    if (!decode_hex_exact(priv_hex.view(), key.data(), key.size())) {
        trel_error_line("error: could not derive that longcode.");
        return;
    }
    SecretString wif = to_wif(key.data());
    console_print("WIF for " + label + " (" + address +
                  "). This is one address; the seed is the wallet.\n");
    // The label line above goes through console_print in both cases; only the WIF itself takes one
    // of the two secret outputs.
    if (stdout_is_console()) {
        console_print_secret("", wif.view(), "\n");
    } else {
        emit_secret_event("wif", wif.view());
    }
}

}  // namespace

void trel_accounts() {
    std::lock_guard<std::recursive_mutex> hold(wallet_lock());
    if (!load_wallet()) {
        trel_error_line(kNoTrelWallet);
        return;
    }
    const TrelWallet& wallet = trel_wallet();
    // A single-key wallet has no account paths to derive, so its one address is the whole list.
    if (!wallet.hd) {
        console_print("Legacy single-key: " + wallet.current_address + "\n");
        return;
    }
    // The identity address is shown as the wallet holds it; the six account addresses below are
    // derived anew at their current receive index.
    std::string text = "Identity m/44'/236'/100'/0/0  " + wallet.identity_address + "\n";
    for (const WalletAccount& account : kAccounts) {
        text += account_line(account, wallet.recv[account.number]);
    }
    console_print(text);
}

void trel_wif(const std::string& rest) {
    std::lock_guard<std::recursive_mutex> hold(wallet_lock());
    if (!load_wallet()) {
        trel_error_line(kNoTrelWallet);
        return;
    }
    const TrelWallet& wallet = trel_wallet();
    // Comes before the HD test, so the current key of a single-key wallet can be exported as well.
    if (rest.empty()) {
        print_wif(wallet.current_priv, "current", wallet.current_address);
        return;
    }
    if (!wallet.hd) {
        trel_error_line("error: legacy wallet has one WIF. It was shown at create.");
        return;
    }
    // Splits at whitespace and ignores everything after the second word: "ord 4" becomes
    // ordinals/4, and "ord" alone becomes ordinals/0.
    std::istringstream tokens(rest);
    std::string word, index_text;
    tokens >> word >> index_text;
    const std::uint32_t account = account_for_word(word);
    std::uint32_t index = leading_index(index_text);
    // A bare number is an index of the messenger account: "7" matches no account word, gives
    // account 1 and is then read as the index, so the label is messenger/7. An unknown word such
    // as "foo 3" keeps its second part and gives messenger/3.
    if (account == 1 && !word.empty() && word[0] >= '0' && word[0] <= '9') {
        index = leading_index(word);
    }
    SecretString priv;
    std::string pub, address;
    if (!derive_account_key(account, index, priv, pub, address)) {
        trel_error_line("error: could not derive that longcode.");
        return;
    }
    // account_for_word returns only numbers from the table, 0 to 5, so this lookup stays in range.
    const std::string label = std::string(kAccounts[account].name) + "/" + std::to_string(index);
    print_wif(priv, label, address);
}

}  // namespace vn
