// Wallet file import under the wallet lock for the whole command.
#include "node/walletcmd/wallet_import.h"

#include <sys/stat.h>

#include <mutex>

#include "node/core/data_dir.h"
#include "node/core/json_parse.h"
#include "node/core/secret.h"
#include "node/wallet/bip39.h"
#include "node/wallet/keystore.h"
#include "node/wallet/trel_lines.h"
#include "node/wallet/trel_wallet.h"
#include "node/wallet/wallet_state.h"
#include "node/walletcmd/paymail_sync.h"
#include "node/walletcmd/wallet_registry.h"
#include "platform/durable_file.h"

namespace vn {
namespace {

using nlohmann::json;

// A wallet file holds words, keys, counters, ordinals and contacts: far below
// this. Anything larger is not read into memory.
constexpr off_t kImportFileMax = 16 * 1024 * 1024;

// A member of another type counts as missing, so a numeric "priv" or a null "mnemonic" does not
// qualify.
bool has_string(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string();
}

// The "lock" member: absent, a string, or (refused) any other type.
enum class LockMark { none, sealed, locked, other_text, not_text };

LockMark lock_mark(const json& object) {
    auto it = object.find("lock");
    if (it == object.end())
        return LockMark::none;
    // A lock of true or null must not pass for an unlocked file, so it is told apart from a
    // missing one.
    if (!it->is_string())
        return LockMark::not_text;
    const std::string& mark = it->get_ref<const std::string&>();
    if (mark == kSealedLock)
        return LockMark::sealed;
    if (mark == kLockedMark)
        return LockMark::locked;
    // Other text is no ground for refusal: check_import_file goes on to the mnemonic and priv
    // tests.
    return LockMark::other_text;
}

// Steps that only read the file; the empty string when it may be imported.
std::string check_import_file(const std::string& path, SecretString& text) {
    if (path.empty())
        return "error: empty path.";
    if (!path_exists(path))
        return "error: file not found.";
    struct stat info {};
    std::string raw;
    // Type and size are tested before the read, so a folder or pipe is never opened here. A file
    // of exactly 16777216 bytes still passes.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size > kImportFileMax || !read_file_text(path, raw)) {
        return "error: cannot read file.";
    }
    // The caller stores these bytes as they were read. Unsealing below changes only doc, so a
    // sealed file stays sealed in its new place.
    text = SecretString(std::move(raw));
    SecretJson doc;
    doc.value = parse_json_bounded(text.view());
    if (doc.value.is_discarded())
        return "error: not valid JSON.";
    if (!doc.value.is_object())
        return "error: not a Trel wallet file.";
    LockMark mark = lock_mark(doc.value);
    if (mark == LockMark::not_text)
        return "error: not a Trel wallet file.";
    if (mark == LockMark::sealed) {
        if (!unseal_wallet_json(doc.value)) {
            return "error: that wallet is sealed to another login's key. Restore from the 12 words "
                   "instead.";
        }
        // The unsealed content can carry its own lock mark, so it is read again. Content that is
        // no object has no members to find and ends at "not a Trel wallet file".
        mark = doc.value.is_object() ? lock_mark(doc.value) : LockMark::not_text;
    }
    if (mark == LockMark::locked) {
        return "error: that wallet is locked. Restore from the 12 words instead.";
    }
    // A mnemonic string decides alone: with a bad checksum the file is refused even if it has a
    // priv too. Without one, priv only has to be a string here; its content is not checked.
    if (has_string(doc.value, "mnemonic")) {
        if (!mnemonic_is_valid(doc.value["mnemonic"].get_ref<const std::string&>())) {
            return "error: bad BIP39 checksum in file.";
        }
    } else if (!has_string(doc.value, "priv")) {
        return "error: not a Trel wallet file.";
    }
    return {};
}

}  // namespace

std::string trel_import(const std::string& path) {
    // add_registry_wallet takes this lock again further down, which works because the mutex is
    // recursive.
    std::lock_guard<std::recursive_mutex> hold(wallet_lock());
    SecretString text;
    const std::string refused = check_import_file(path, text);
    if (!refused.empty())
        return trel_error_line(refused);

    // The loaded wallet is given up only here, after every check on the file has passed; a refused
    // file leaves it as it was.
    wipe_wallet_secrets();
    write_bind(add_registry_wallet("Imported"));
    // Asked for only after add_registry_wallet has made the new id the bound one; an earlier call
    // could name the previous wallet's file.
    const std::string dest = keystore_path();
    if (!make_private_dirs(dest.substr(0, dest.rfind('/'))) ||
        !write_file_atomic(dest, text.view())) {
        return trel_error_line("error: could not copy into " + dest);
    }
    if (!load_wallet())
        return trel_error_line("error: imported file would not load.");
    // By now a single-key file is copied, registered and loaded. The error tells the user to
    // upgrade it, and the address and paymail steps are left out.
    if (!trel_wallet().hd) {
        return trel_error_line(
            "error: imported a legacy single-key wallet. Upgrade to HD in Trel first.");
    }
    emit_fields_line("[VN-TREL]", "address-hd", trel_wallet().current_address);
    announce_trel_paymail();
    publish_own_paymail();
    return "success";
}

}  // namespace vn
