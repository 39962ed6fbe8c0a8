// Create and restore. Both hold the wallet lock while they replace the
// wallet, so the status refresh never sees a half-built one; the previous
// wallet's secrets are wiped before the registry changes.
#include "node/walletcmd/wallet_creation.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <mutex>

#include "node/core/settings.h"
#include "node/core/tagged_output.h"
#include "node/wallet/bip39.h"
#include "node/wallet/hd_keys.h"
#include "node/wallet/keystore.h"
#include "node/wallet/trel_lines.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_state.h"
#include "node/walletcmd/app_binding.h"
#include "node/walletcmd/paymail_sync.h"
#include "node/walletcmd/secret_output.h"
#include "node/walletcmd/wallet_registry.h"

namespace vn {
namespace {

// Wipes the entropy on every way out of the scope.
struct Entropy {
    std::array<std::uint8_t, 16> bytes{};
    Entropy() = default;
    Entropy(const Entropy&) = delete;
    Entropy& operator=(const Entropy&) = delete;
    ~Entropy() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// A new registry wallet under `name`, bound to this app; the caller holds the
// wallet lock and has wiped the previous wallet.
void bind_new_wallet(const std::string& name) {
    write_bind(add_registry_wallet(name));
}

// The words become the loaded HD wallet with fresh counters; then its keys
// are derived and its file written.
bool store_hd_wallet(std::string_view words, bool backup) {
    TrelWallet& wallet = trel_wallet();
    wallet.hd = true;
    wallet.backup = backup;
    wallet.mnemonic.assign(words);
    wallet.recv.fill(0);
    wallet.show = 0;
    return refresh_wallet_keys() && save_wallet();
}

}  // namespace

SecretString normalize_mnemonic_words(std::string_view words) {
    std::string out;
    out.reserve(words.size());
    bool blank = true;
    for (char c : words) {
        if (c == ' ' || c == '\t') {
            blank = true;
            continue;
        }
        if (blank && !out.empty())
            out += ' ';
        blank = false;
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return SecretString(std::move(out));
}

void show_new_seed(std::string_view words) {
    if (stdout_is_console()) {
        console_print_secret("Seed (backup now, not shown again): ", words, "\n");
    } else {
        emit_secret_event("mnemonic", words);
    }
}

std::string trel_create() {
    std::lock_guard<std::recursive_mutex> hold(wallet_lock());
    wipe_wallet_secrets();
    bind_new_wallet("New wallet");
    Entropy entropy;
    if (RAND_bytes(entropy.bytes.data(), static_cast<int>(entropy.bytes.size())) != 1) {
        return trel_error_line("error: RAND_bytes failed.");
    }
    SecretString words = mnemonic_from_entropy(entropy.bytes);
    if (words.empty())
        return trel_error_line("error: mnemonic failed.");
    if (!store_hd_wallet(words.view(), false)) {
        wipe_wallet_secrets();
        return trel_error_line("error: could not write the new named wallet.");
    }
    const TrelWallet& wallet = trel_wallet();
    console_print("VelkoNode Trel HD wallet created (non-custodial).\nVN longcode: " +
                  wallet.current_address + "\nIdentity: " + wallet.identity_address +
                  " (paymail PKI)\nChoose a @" + settings().paymail_domain +
                  " name next (Trel Create or Paymail labels).\n");
    emit_fields_line("[VN-TREL]", "created", wallet.current_address);
    show_new_seed(words.view());
    return "success";
}

void trel_restore(const std::string& typed) {
    // Capitals and repeated blanks would otherwise change the derived seed
    // and show an empty wallet.
    SecretString words = normalize_mnemonic_words(typed);
    if (!mnemonic_is_valid(words.view())) {
        trel_error_line("error: bad seed checksum. Need 12 BIP39 words.");
        return;
    }
    std::lock_guard<std::recursive_mutex> hold(wallet_lock());
    wipe_wallet_secrets();
    bind_new_wallet("Restored");
    if (!store_hd_wallet(words.view(), true)) {
        wipe_wallet_secrets();
        trel_error_line("error: could not write restored wallet.");
        return;
    }
    sync_trel_paymail(true);
    const TrelWallet& wallet = trel_wallet();
    console_print("Restored HD wallet. VN longcode: " + wallet.current_address + "\n");
    emit_fields_line("[VN-TREL]", "address-hd", wallet.current_address);
    const std::string& domain = settings().paymail_domain;
    if (!wallet.paymail_alias.empty()) {
        console_print("Paymail: " + wallet.paymail_alias + "@" + domain + "\n");
    } else {
        console_print("No @" + domain +
                      " name on this seed yet. Claim the name you already use in Trel "
                      "(Paymail labels).\n");
    }
    publish_own_paymail();
}

}  // namespace vn
