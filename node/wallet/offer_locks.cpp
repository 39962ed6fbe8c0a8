// Path, reader and merging writer of the offer-locks file.
#include "node/wallet/offer_locks.h"

#include <algorithm>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "node/core/data_dir.h"
#include "node/core/json_parse.h"
#include "node/wallet/trel_wallet.h"
#include "platform/durable_file.h"

namespace vn {
namespace {

// Keeps a wallet's offer locks in step with a JSON document that another program also writes.
// Loading turns its "utxos" array into lower-case strings; saving compares the caller's shortened
// list with the list as loaded, rereads the document and filters the array by the difference. Both
// directions find the path from the wallet selected at that moment, so the selection must not
// change between them.
bool is_tag_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// Filtering keeps separators and dots out of the file name: "my/wallet.2" becomes "mywallet2".
std::string wallet_tag() {
    std::string tag;
    for (char c : trel_wallet().wallet_id) {
        if (is_tag_char(c))
            tag.push_back(c);
    }
    return tag.empty() ? "none" : tag;
}

std::string gallery_dir() {
    return data_dir() + "/gallery";
}

std::string lower_ascii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
        // Only A to Z move, whatever the locale: 'A' (65) + 32 gives 'a' (97).
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    });
    return text;
}

// The document when it is an object whose "utxos" is an array; else null.
nlohmann::json read_locks_document(const std::string& path) {
    std::string text;
    if (!read_file_text(path, text))
        return nullptr;
    nlohmann::json doc = parse_json_bounded(text);
    // The order matters: on this non-const document, operator[] would insert a missing "utxos" as
    // null.
    if (!doc.is_object() || !doc.contains("utxos") || !doc["utxos"].is_array())
        return nullptr;
    return doc;
}

// The lock key an entry stands for; empty for an entry that is none.
std::string lock_of(const nlohmann::json& entry) {
    return entry.is_string() ? lower_ascii(entry.get<std::string>()) : std::string();
}

}  // namespace

std::string offer_locks_path() {
    make_private_dirs(gallery_dir());
    return gallery_dir() + "/offer_locks_" + wallet_tag() + ".json";
}

void load_offer_locks(std::vector<std::string>& locks) {
    locks.clear();
    const nlohmann::json doc = read_locks_document(offer_locks_path());
    if (doc.is_null())
        return;
    for (const nlohmann::json& entry : doc["utxos"]) {
        std::string lock = lock_of(entry);
        if (!lock.empty())
            locks.push_back(std::move(lock));
    }
}

bool save_offer_locks(const std::vector<std::string>& locks,
                      const std::vector<std::string>& as_read) {
    // With `as_read` {a, b, c} and `locks` {a, c}, only b is dropped; a file now holding a, b, d
    // is written as a, d.
    const std::unordered_set<std::string> kept(locks.begin(), locks.end());
    std::unordered_set<std::string> dropped;
    for (const std::string& entry : as_read) {
        if (kept.count(entry) == 0)
            dropped.insert(entry);
    }
    const std::string path = offer_locks_path();
    nlohmann::json doc = read_locks_document(path);
    if (doc.is_null())
        return false;
    nlohmann::json list = nlohmann::json::array();
    for (nlohmann::json& entry : doc["utxos"]) {
        const std::string lock = lock_of(entry);
        // Entries that are not strings, or are empty, have no key to match and are carried over
        // unchanged.
        if (lock.empty() || dropped.count(lock) == 0)
            list.push_back(std::move(entry));
    }
    doc["utxos"] = std::move(list);
    std::string text;
    try {
        text = doc.dump(2);
    } catch (const nlohmann::json::exception&) {
        return false;  // a text that is not UTF-8; the app's file stays as it is
    }
    return write_file_atomic(path, text);
}

}  // namespace vn
