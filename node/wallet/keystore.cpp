// Keystore file: sealed wrapper, HD and legacy loads, save.
#include "node/wallet/keystore.h"

#include <climits>
#include <iostream>

#include "node/core/data_dir.h"
#include "node/core/json_parse.h"
#include "node/wallet/bip39.h"
#include "node/wallet/hd_keys.h"
#include "node/wallet/keys.h"
#include "node/wallet/spent_set.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_bytes.h"
#include "node/wallet/wallet_file_json.h"
#include "node/walletcmd/wallet_registry.h"
#include "platform/durable_file.h"
#include "platform/seal.h"

namespace vn {
namespace {

using nlohmann::json;

bool lock_is(const json& value, std::string_view mark) {
    if (!value.is_object())
        return false;
    auto lock = value.find("lock");
    return lock != value.end() && lock->is_string() && lock->get_ref<const std::string&>() == mark;
}

// Parses without throwing; false (out null) on a parse error.
bool parse_json(std::string_view text, SecretJson& out) {
    out.value = parse_json_bounded(text);
    if (out.value.is_discarded()) {
        out.value = nullptr;
        return false;
    }
    return true;
}

bool read_and_parse(const std::string& path, SecretJson& out) {
    std::string raw;
    bool read = read_file_text(path, raw);
    SecretString text(std::move(raw));
    return read && parse_json(text.view(), out);
}

std::string text_or_empty(const json& object, const char* key) {
    auto it = object.find(key);
    return (it != object.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

// The members that both forms read the same way.
void load_shared_members(const json& object, TrelWallet& w) {
    w.paymail_alias = text_or_empty(object, "paymail");
    w.ord_avatar = text_or_empty(object, "ord_avatar");
    load_owned_ords(object, w.owned_ords);
    load_contacts(object);
}

bool load_hd_form(const json& object, TrelWallet& w) {
    w.mnemonic.assign(object.find("mnemonic")->get_ref<const std::string&>());
    if (!mnemonic_is_valid(w.mnemonic.view()))
        return false;
    w.hd = true;
    auto backup = object.find("backup");
    w.backup = backup != object.end() && backup->is_boolean() && backup->get<bool>();
    read_wallet_counters(object, w);
    load_shared_members(object, w);
    return refresh_wallet_keys();
}

bool load_legacy_form(const json& object, TrelWallet& w) {
    auto priv = object.find("priv");
    if (priv != object.end() && priv->is_string()) {
        w.current_priv.assign(priv->get_ref<const std::string&>());
    }
    w.current_pub = text_or_empty(object, "pub");
    w.current_address = text_or_empty(object, "address");
    load_shared_members(object, w);
    // The key must be a real secp256k1 key, not only 64 characters: a broken
    // one would load and then fail every signature.
    std::string computed_pub;
    if (w.current_priv.size() != 64 || !pubkey_from_priv(w.current_priv.view(), computed_pub)) {
        return false;
    }
    if (w.current_pub.empty())
        w.current_pub = computed_pub;
    if (w.current_address.empty())
        w.current_address = address_from_pubkey(w.current_pub);
    return !w.current_address.empty();
}

// The names of the wallet object's members that hold a text that is not
// UTF-8, joined by ", ". Each trial dump is wiped: members hold secrets.
std::string members_not_utf8(const json& wallet) {
    std::string names;
    for (const auto& [name, value] : wallet.items()) {
        try {
            SecretString trial(value.dump());
        } catch (const json::exception&) {
            names += (names.empty() ? "" : ", ") + name;
        }
    }
    return names;
}

}  // namespace

std::string keystore_path() {
    std::string id = selected_wallet_id();
    if (!id.empty())
        return wallet_file_path(id);
    return data_dir() + "/velkonode_trel.json";
}

bool load_wallet() {
    TrelWallet& w = trel_wallet();
    if (!w.current_priv.empty() && !w.current_address.empty())
        return true;
    if (w.wallet_id.empty())
        return false;
    const std::string path = wallet_file_path(w.wallet_id);

    std::string raw;
    if (!read_file_text(path, raw))
        return false;
    SecretString file_text(std::move(raw));
    SecretJson doc;
    if (!parse_json(file_text.view(), doc))
        return false;
    bool plain = false;
    if (lock_is(doc.value, kSealedLock)) {
        SecretString inner;
        if (!keystore_unseal(doc.value, inner))
            return false;
        SecretJson opened;
        if (!parse_json(inner.view(), opened))
            return false;
        doc.value.swap(opened.value);  // `opened` wipes the wrapper on its way out
    } else {
        plain = !lock_is(doc.value, kLockedMark);
    }
    if (!doc.value.is_object() || lock_is(doc.value, kLockedMark))
        return false;

    clear_loaded_wallet(w);
    auto words = doc.value.find("mnemonic");
    bool loaded = (words != doc.value.end() && words->is_string()) ? load_hd_form(doc.value, w)
                                                                   : load_legacy_form(doc.value, w);
    if (!loaded) {
        // Nothing half-loaded stays behind, so the next call reads the file again.
        clear_loaded_wallet(w);
        return false;
    }
    load_spent_set();
    // A plain file is sealed in place, its text exactly as read. A failure
    // here leaves the plain file and does not fail the load.
    if (plain)
        keystore_seal(path, file_text.view());
    return true;
}

bool save_wallet() {
    TrelWallet& w = trel_wallet();
    if (w.wallet_id.empty())
        return false;
    const std::string path = keystore_path();
    make_private_dirs(path.substr(0, path.find_last_of('/')));
    SecretJson inner;
    build_wallet_json(w, inner.value);
    SecretString dumped;
    try {
        dumped = SecretString(inner.value.dump(2));
    } catch (const json::exception&) {
        // One text that is not UTF-8 (a name from the chain, say) must not
        // stop every later save of the keys and counters: its bad bytes are
        // written as U+FFFD, and the members that held them are named.
        std::cerr << "The wallet was saved with U+FFFD in place of bytes that are not UTF-8 in: "
                  << members_not_utf8(inner.value) << "\n";
        dumped = SecretString(inner.value.dump(2, ' ', false, json::error_handler_t::replace));
    }
    return keystore_seal(path, dumped.view());
}

bool read_wallet_json(const std::string& path, SecretJson& out) {
    out.value = nullptr;
    if (!read_and_parse(path, out) || !out.value.is_object())
        return false;
    if (lock_is(out.value, kSealedLock) && !unseal_wallet_json(out.value))
        return false;
    return !lock_is(out.value, kLockedMark);
}

bool unseal_wallet_json(json& value) {
    if (!lock_is(value, kSealedLock))
        return true;
    SecretString inner;
    SecretJson opened;
    if (!keystore_unseal(value, inner) || !parse_json(inner.view(), opened) ||
        !opened.value.is_object()) {
        return false;
    }
    wipe_json_strings(value);
    value.swap(opened.value);
    return true;
}

bool keystore_seal(const std::string& path, std::string_view plain) {
    if (plain.empty() || plain.size() > std::size_t(INT_MAX))
        return false;
    Bytes blob;
    if (!seal(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size(), kSealedLock,
              blob)) {
        return false;
    }
    json wrapper = {{"ct", to_hex(blob)}, {"lock", kSealedLock}};
    cleanse_bytes(blob.data(), blob.size());
    return write_file_atomic(path, wrapper.dump(2));
}

bool keystore_unseal(const json& wrapper, SecretString& plain) {
    plain.clear();
    if (!lock_is(wrapper, kSealedLock))
        return false;
    Bytes blob = from_hex(text_or_empty(wrapper, "ct"));
    if (blob.empty())
        return false;
    SecretBytes opened;
    bool ok = unseal(blob.data(), blob.size(), opened);
    cleanse_bytes(blob.data(), blob.size());
    if (!ok)
        return false;
    plain.assign(std::string_view(reinterpret_cast<const char*>(opened.data()), opened.size()));
    return !plain.empty();
}

bool keystore_is_locked() {
    const std::string path = keystore_path();
    if (path.empty())
        return false;
    if (path_exists(path + ".seal"))
        return true;
    SecretJson doc;
    return read_and_parse(path, doc) && lock_is(doc.value, kLockedMark);
}

}  // namespace vn
