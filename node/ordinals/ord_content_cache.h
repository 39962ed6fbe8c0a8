// The disk cache of inscription contents, content types and display names,
// three small files per origin in "ord_cache" of the data folder (shared
// with the wallet program), and the name harvest that copies names of owned
// ordinals from the other wallet files on this machine into it.
#pragma once

#include <string>
#include <string_view>

#include "node/core/hash_hex.h"

namespace vn {

// Contents above this are never stored nor read.
inline constexpr std::size_t kOrdCacheMaxBytes = 10485760;

// The cache folder: data_dir() + "/ord_cache".
std::string ord_cache_dir();

// True for an origin that may name cache files: 64 hex digits, optionally
// followed by "_" and 1 to 10 decimal digits. Anything else (separators,
// dots, other text) is refused, so no name can leave the cache folder.
bool is_cache_origin(std::string_view origin);

// Stores 1 byte to 10 MiB of content (and the type when not empty). Each
// file is written whole through a temporary file and a rename, and a ".sum"
// file beside the content records its length and SHA-256.
void ord_cache_put(const std::string& origin, const std::string& content_type,
                   const Bytes& content);

// Stores the clipped name; nothing for an empty clipped name.
void ord_cache_put_name(const std::string& origin, const std::string& name);

// The cached name (first line, clipped); empty when none.
std::string ord_cache_name(const std::string& origin);

// True when content was read: a file of 1 byte to 10 MiB whose length and
// hash agree with its ".sum" record when there is one (content that does not
// agree counts as not cached). The type is the ".typ" file's first line, or
// empty without one.
bool ord_cache_get(const std::string& origin, std::string& content_type, Bytes& content);

// Copies the names of owned ordinals from the other registry wallets, the
// detached wallet files and the parked wallets into the cache, never over a
// cached name. Wallet files are read into wiping holders; only "ord_owned"
// is looked at. The caller holds the wallet lock.
void harvest_ord_names();

}  // namespace vn
