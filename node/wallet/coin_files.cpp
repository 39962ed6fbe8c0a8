// Names, reads and writes of the coin-state files.
#include "node/wallet/coin_files.h"

#include "node/core/data_dir.h"
#include "node/core/json_parse.h"
#include "node/wallet/trel_wallet.h"
#include "platform/durable_file.h"

namespace vn {
namespace {

constexpr std::size_t kMaxKeyLength = 80;
constexpr char kFallbackKey[] = "wallet";

std::string coin_state_dir() {
    return data_dir() + "/ord_snap";
}

std::string coin_file(const char* suffix) {
    return coin_state_dir() + "/" + wallet_file_key() + suffix;
}

// Spelled out as ranges because std::isalnum depends on the locale and is undefined for the
// negative char values that non-ASCII bytes can have.
bool is_ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string wallet_file_key() {
    const TrelWallet& w = trel_wallet();
    // The first non-empty name wins, so a wallet that gains an id later looks for its files under
    // a new name.
    std::string key = !w.wallet_id.empty()          ? w.wallet_id
                      : !w.identity_address.empty() ? w.identity_address
                                                    : w.current_address;
    // Works byte by byte: "a-b.c" becomes "a_b_c", and a two-byte UTF-8 letter becomes "__". The
    // cut to length below therefore cannot split a character.
    for (char& c : key) {
        if (!is_ascii_alnum(c))
            c = '_';
    }
    if (key.empty())
        return kFallbackKey;
    if (key.size() > kMaxKeyLength)
        key.resize(kMaxKeyLength);
    return key;
}

bool wallet_file_key_is_fallback(const std::string& key) {
    return key == kFallbackKey;
}

std::string spent_set_path() {
    return coin_file("_spent.json");
}

std::string change_coins_path() {
    return coin_file("_change.json");
}

bool read_coin_file(const std::string& path, nlohmann::json& out) {
    // Cleared first so that a failed read cannot leave the caller with an earlier document. A file
    // holding a plain JSON null still returns true, which is why load_change_coins checks for an
    // object as well.
    out = nullptr;
    std::string text;
    if (!read_file_text(path, text))
        return false;
    out = parse_json_bounded(text);
    if (out.is_discarded()) {
        out = nullptr;
        return false;
    }
    return true;
}

bool write_coin_file(const std::string& path, const nlohmann::json& doc) {
    make_private_dirs(coin_state_dir());
    std::string text;
    try {
        text = doc.dump();
    } catch (const nlohmann::json::exception&) {
        return false;  // a text that is not UTF-8; the old file stays
    }
    return write_file_atomic(path, text);
}

}  // namespace vn
