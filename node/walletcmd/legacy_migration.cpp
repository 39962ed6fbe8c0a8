// The migration holds the wallet lock for its whole run (the coin refresh
// releases it during its requests), so no payment picks a coin of the old
// address or a key of the half-made HD wallet meanwhile.
#include "node/walletcmd/legacy_migration.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <mutex>

#include "node/core/data_dir.h"
#include "node/core/json_parse.h"
#include "node/core/tagged_output.h"
#include "node/wallet/bip39.h"
#include "node/wallet/coin_refresh.h"
#include "node/wallet/hd_keys.h"
#include "node/wallet/keys.h"
#include "node/wallet/keystore.h"
#include "node/wallet/trel_lines.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_state.h"
#include "node/walletcmd/paymail_sync.h"
#include "node/walletcmd/sweep_tx.h"
#include "node/walletcmd/wallet_creation.h"
#include "platform/durable_file.h"

namespace vn {
namespace {

// The old single key, kept until the HD wallet is saved.
struct LegacyKey {
    SecretString priv;
    std::string pub;
    std::string address;
    Hash160 hash160{};
};

// Wipes the drawn entropy on every way out.
struct MigrationEntropy {
    std::array<std::uint8_t, 16> bytes{};
    MigrationEntropy() = default;
    MigrationEntropy(const MigrationEntropy&) = delete;
    MigrationEntropy& operator=(const MigrationEntropy&) = delete;
    ~MigrationEntropy() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// Back to the single-key wallet of the unchanged file.
void put_back() {
    wipe_wallet_secrets();
    load_wallet();
}

// Copies a wallet file to the backup so that the copy is sealed: a sealed
// file byte for byte, a plain one sealed on the way. Locked or unreadable
// files give no backup.
bool copy_sealed(const std::string& source, const std::string& dest) {
    std::string raw;
    if (!read_file_text(source, raw))
        return false;
    const SecretString text(std::move(raw));
    SecretJson doc;
    doc.value = parse_json_bounded(text.view());
    if (!doc.value.is_object())
        return false;
    const auto lock = doc.value.find("lock");
    if (lock == doc.value.end())
        return keystore_seal(dest, text.view());
    if (lock->is_string() && lock->get<std::string>() == kSealedLock)
        return write_file_atomic(dest, text.view());
    return false;
}

std::string sweep_outcome_text(const LegacyKey& old, const SweepResult& r) {
    if (r.end == SweepEnd::too_small) {
        console_print("Legacy balance too small to sweep after fee (" + std::to_string(r.total) +
                      " sats). HD keystore is ready.\nOld key backup: " + legacy_backup_path());
        return {};
    }
    const std::string txid = outcome_txid(r.outcome);
    if (txid.empty()) {
        console_print("HD keystore saved, but sweep failed: " + r.outcome +
                      "\nCoins may still be on " + old.address + " (backup " +
                      legacy_backup_path() + ").");
        return {};
    }
    console_print("Swept " + std::to_string(r.total - r.fee) + " sats from " + old.address +
                  " to HD longcode.\n" + explorer_tx_url(txid));
    return txid;
}

// Steps after the HD wallet is saved: the old address's coins (inscribed
// and app-reserved ones stay) move to the new longcode. The sweep's txid, or
// empty when nothing was broadcast.
std::string sweep_legacy_coins(WalletGuard& guard, const LegacyKey& old) {
    std::vector<Utxo> coins;
    std::string ignored;
    refresh_address_coins(guard, old.address, coins, ignored);
    if (coins.empty())
        return {};
    Hash160 longcode_hash{};
    if (!address_to_hash160(trel_wallet().current_address, longcode_hash))
        return {};
    std::vector<SpendCoin> inputs;
    append_sweep_inputs(inputs, sweepable_coins(old.address, coins, true), old.priv.view(), old.pub,
                        old.hash160);
    const SweepResult r = sweep_to_hash(inputs, longcode_hash, old.hash160);
    if (r.end == SweepEnd::not_built)
        return {};
    return sweep_outcome_text(old, r);
}

}  // namespace

std::string legacy_backup_path() {
    return data_dir() + "/velkonode_trel.legacy.json";
}

bool backup_legacy_wallet() {
    make_private_dirs(data_dir());
    const std::string dest = legacy_backup_path();
    return copy_sealed(keystore_path(), dest) ||
           copy_sealed(userinfo_path("velkonode_trel.json"), dest);
}

std::string trel_migrate() {
    WalletGuard guard(wallet_lock());
    if (!load_wallet())
        return trel_error_line("error: no Trel wallet. Use trel create or restore first.");
    TrelWallet& w = trel_wallet();
    if (w.hd) {
        console_print("Already HD. VN longcode: " + w.current_address + "\nm/44'/236'/1'/0/" +
                      std::to_string(w.show));
        emit_fields_line("[VN-TREL]", "address-hd", w.current_address);
        announce_trel_paymail();
        return "success: already HD";
    }
    LegacyKey old;
    old.priv.assign(w.current_priv.view());
    old.pub = w.current_pub;
    old.address = w.current_address;
    if (!address_to_hash160(old.address, old.hash160))
        return trel_error_line("error: legacy address decode failed.");
    if (!backup_legacy_wallet())
        return trel_error_line("error: could not write " + legacy_backup_path() + " backup.");
    MigrationEntropy entropy;
    if (RAND_bytes(entropy.bytes.data(), static_cast<int>(entropy.bytes.size())) != 1)
        return trel_error_line("error: RAND_bytes failed.");
    SecretString words = mnemonic_from_entropy(entropy.bytes);
    if (words.empty())
        return trel_error_line("error: mnemonic failed.");
    w.hd = true;
    w.backup = false;
    w.mnemonic.assign(words.view());
    w.recv = {};
    w.show = 0;
    if (!refresh_wallet_keys()) {
        put_back();
        return trel_error_line("error: HD derive failed.");
    }
    Hash160 longcode_hash{};
    if (!address_to_hash160(w.current_address, longcode_hash)) {
        put_back();
        return trel_error_line("error: new longcode decode failed.");
    }
    if (!save_wallet()) {
        put_back();
        show_new_seed(words.view());
        return trel_error_line(
            "error: could not write velkonode_trel.json. SAVE THIS SEED if "
            "shown.");
    }
    const std::string txid = sweep_legacy_coins(guard, old);
    console_print(
        "Migrated to HD wallet (BIP44 messenger account 1).\nNew longcode: " + w.current_address +
        "\nIdentity: " + w.identity_address + "\nLegacy backup: " + legacy_backup_path());
    show_new_seed(words.view());
    publish_own_paymail();
    announce_trel_paymail();
    return txid.empty() ? "success" : "success: " + txid;
}

}  // namespace vn
