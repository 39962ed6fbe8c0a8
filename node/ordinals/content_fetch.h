// An inscription's content and content type by origin: from the content
// cache, else (when the network is allowed) from WhatsOnChain's transaction
// document, hex and raw transaction in turn, decoding the envelope here, and
// last from the ordinals service's content routes, typed by magic bytes.
#pragma once

#include <string>

#include "node/core/hash_hex.h"

namespace vn {

// The working slots of one fetch.
struct FetchedInscription {
    std::string content_type;
    Bytes content;
    std::string name;
};

// Outputs are emptied first; true when content was found (and then stored in
// the cache with the envelope's display name when it gave one).
bool fetch_inscription_content(const std::string& origin, std::string& content_type, Bytes& content,
                               bool allow_network);

// Fills the slots from an inscribed output script with a non-empty body.
bool decode_output_inscription(FetchedInscription& slots, const Bytes& script);

// Stores the slots in the cache under the origin (under the wallet lock) and
// copies type and bytes to the caller's outputs.
void store_fetched_content(const std::string& origin, const FetchedInscription& slots,
                           std::string& content_type, Bytes& content);

// The ordinals service's content routes ("/content/" + id, then
// "/api/files/inscriptions/" + id; id = origin, "_0" added to a bare txid).
bool inscription_art_fetch(const std::string& origin, FetchedInscription& slots,
                           std::string& content_type, Bytes& content);

// The content type that the first bytes announce (PNG, JPEG, WebP, GIF, PDF),
// else "application/octet-stream".
std::string sniff_content_type(const Bytes& content);

}  // namespace vn
