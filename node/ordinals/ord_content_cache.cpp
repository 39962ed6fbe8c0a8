// Content, type and name files per origin, and the name harvest.
#include "node/ordinals/ord_content_cache.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "node/core/data_dir.h"
#include "node/core/file_replace.h"
#include "node/core/secret.h"
#include "node/ordinals/ord_text.h"
#include "node/wallet/coins.h"
#include "node/wallet/keystore.h"
#include "node/wallet/trel_wallet.h"
#include "node/walletcmd/wallet_registry.h"

namespace vn {
namespace {

namespace fs = std::filesystem;

// Keeps the content, type, checksum and name of an inscription in separate files that share the
// origin as their base name, and fills in missing names from other wallet files. The public put
// and get calls test the origin with is_cache_origin before they build a path, because cache_file
// joins the text unchecked. Content is written ahead of its checksum and compared with it on
// reading, so a half-finished update reads as not cached. The harvest goes through ord_cache_name
// and ord_cache_put_name, which makes the first name found for an origin the one that stays.
constexpr std::string_view kDetachedPrefix = "velkonode_trel.detached";

std::string cache_file(const std::string& origin, const char* extension) {
    return ord_cache_dir() + "/" + origin + extension;
}

bool write_whole(const std::string& path, std::string_view contents) {
    std::string error;
    return replace_file_contents(path, contents, error);
}

// `opened` tells a missing file from an empty one, which both give an empty line.
// content_matches_sum depends on this: no ".sum" file accepts the content, an empty one refuses
// it.
std::string first_line_of(const std::string& path, bool& opened) {
    std::ifstream in(path);
    opened = static_cast<bool>(in);
    std::string line;
    if (opened)
        std::getline(in, line);
    return line;
}

// "<length> <sha256 hex>" of the content.
std::string sum_record(const std::uint8_t* data, std::size_t size) {
    // Three bytes of content give "3", a space and 64 hex digits. Reader and writer both build the
    // record here, so a changed format would make content cached with the old one count as not
    // cached.
    const auto digest = sha256_bytes(data, size);
    return std::to_string(size) + " " + bytes_to_hex(digest.data(), digest.size());
}

// Reads at most kOrdCacheMaxBytes; false for an empty, larger or unreadable file.
bool read_content_file(const std::string& path, Bytes& content) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // A failed tellg gives -1, so this test also covers it and must come before the cast to an
    // unsigned size. The limit is checked before the buffer is allocated.
    if (size <= 0 || static_cast<std::uint64_t>(size) > kOrdCacheMaxBytes)
        return false;
    in.seekg(0, std::ios::beg);
    content.resize(static_cast<std::size_t>(size));
    // A file that shrank after it was measured gives a short read, and the partly filled buffer
    // must not reach the caller.
    if (!in.read(reinterpret_cast<char*>(content.data()), size)) {
        content.clear();
        return false;
    }
    return true;
}

// A ".sum" record, when there is one, must describe exactly these bytes.
bool content_matches_sum(const std::string& origin, const Bytes& content) {
    bool opened = false;
    const std::string recorded = first_line_of(cache_file(origin, ".sum"), opened);
    return !opened || recorded == sum_record(content.data(), content.size());
}

// Wallet files that cannot be read, or that have no "ord_owned" array, add nothing and do not stop
// the harvest of the others.
void harvest_from_file(const std::string& path) {
    SecretJson wallet;
    if (!read_wallet_json(path, wallet))
        return;
    auto owned = wallet.value.find("ord_owned");
    if (owned == wallet.value.end() || !owned->is_array())
        return;
    for (const nlohmann::json& item : *owned) {
        if (!item.is_object())
            continue;
        auto origin_it = item.find("origin");
        auto name_it = item.find("name");
        // A member of another type ends this file; what was written stays.
        if ((origin_it != item.end() && !origin_it->is_string()) ||
            (name_it != item.end() && !name_it->is_string()))
            return;
        // A missing member becomes an empty text, which the test below passes over, so such an
        // item does not end the file as a wrong type does.
        const std::string origin = origin_it == item.end() ? "" : origin_it->get<std::string>();
        const std::string name =
            clip_ord_name(name_it == item.end() ? "" : name_it->get<std::string>());
        // ord_cache_name also returns empty for an origin that may not name a file;
        // ord_cache_put_name then refuses it, so no separate check is needed here.
        if (!origin.empty() && !name.empty() && ord_cache_name(origin).empty())
            ord_cache_put_name(origin, name);
    }
}

// Regular files directly in the folder that pass the test, in name order.
template <typename Test>
void harvest_folder(const std::string& folder, Test keep) {
    std::error_code ec;
    // The error code form makes a folder that is missing or cannot be opened count as empty
    // instead of throwing.
    fs::directory_iterator it(folder, ec);
    if (ec)
        return;
    std::vector<std::string> paths;
    for (const fs::directory_entry& entry : it) {
        if (entry.is_regular_file(ec) && keep(entry.path()))
            paths.push_back(entry.path().string());
    }
    // Directory order is unspecified. As the first name stored for an origin stays, sorting makes
    // the same files give the same result each time.
    std::sort(paths.begin(), paths.end());
    for (const std::string& path : paths)
        harvest_from_file(path);
}

}  // namespace

std::string ord_cache_dir() {
    return data_dir() + "/ord_cache";
}

bool is_cache_origin(std::string_view origin) {
    return (origin.size() == 64 && is_txid_hex(origin)) || is_outpoint_id(origin);
}

void ord_cache_put(const std::string& origin, const std::string& content_type,
                   const Bytes& content) {
    if (!is_cache_origin(origin) || content.empty() || content.size() > kOrdCacheMaxBytes)
        return;
    make_private_dirs(ord_cache_dir());
    const std::string_view bytes(reinterpret_cast<const char*>(content.data()), content.size());
    // When the content cannot be replaced, the old ".sum" and ".typ" stay with the old content
    // they describe.
    if (!write_whole(cache_file(origin, ".bin"), bytes))
        return;
    // If the run stops between the two writes, an older ".sum" no longer fits the new content and
    // ord_cache_get refuses the pair until the next put.
    write_whole(cache_file(origin, ".sum"), sum_record(content.data(), content.size()));
    if (!content_type.empty())
        write_whole(cache_file(origin, ".typ"), content_type);
}

void ord_cache_put_name(const std::string& origin, const std::string& name) {
    const std::string clipped = clip_ord_name(name);
    if (!is_cache_origin(origin) || clipped.empty())
        return;
    make_private_dirs(ord_cache_dir());
    write_whole(cache_file(origin, ".nam"), clipped);
}

std::string ord_cache_name(const std::string& origin) {
    if (!is_cache_origin(origin))
        return {};
    bool opened = false;
    const std::string line = first_line_of(cache_file(origin, ".nam"), opened);
    // Clipped again on reading, since the folder is shared and the file may have been written by
    // another program.
    return opened ? clip_ord_name(line) : std::string();
}

bool ord_cache_get(const std::string& origin, std::string& content_type, Bytes& content) {
    content_type.clear();
    content.clear();
    if (!is_cache_origin(origin) || !read_content_file(cache_file(origin, ".bin"), content))
        return false;
    // The type is read only after this check, so refused content leaves both outputs empty.
    if (!content_matches_sum(origin, content)) {
        content.clear();
        return false;
    }
    bool opened = false;
    content_type = first_line_of(cache_file(origin, ".typ"), opened);
    return true;
}

void harvest_ord_names() {
    const std::string selected = trel_wallet().wallet_id;
    for (const WalletRegistryEntry& entry : list_registry_wallets()) {
        // The selected wallet is left out; only the other wallets are a source of names.
        if (entry.id == selected)
            continue;
        const std::string path = wallet_file_path(entry.id);
        if (!path.empty())
            harvest_from_file(path);
    }
    // The order of sources is also their rank: a name from a registry wallet beats one from a
    // detached file, and that beats one from a parked wallet.
    harvest_folder(data_dir(), [](const fs::path& p) {
        return p.filename().string().starts_with(kDetachedPrefix);
    });
    harvest_folder(parked_dir(), [](const fs::path& p) { return p.extension() == ".json"; });
}

}  // namespace vn
