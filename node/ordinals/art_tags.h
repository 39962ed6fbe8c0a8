// Art tags: the encrypted "tag" of an inscription's MAP data (AES-256-GCM
// under the SHA-256 of the art-tag label setting) and the tags file that
// remembers, per origin, the tags learnt ("art/tags.json" in the data folder).
#pragma once

#include <string>
#include <string_view>

namespace vn {

// Hex of IV (12 bytes), GCM tag (16 bytes) and ciphertext: the plaintext, or
// empty on bad hex, fewer than 28 bytes or any cipher or tag failure.
std::string art_tag_decrypt(std::string_view hex);

// The tags file's key for an origin: lower-case txid and the origin's
// "_index" suffix ("_0" for a bare txid); empty when the origin is not one.
std::string art_tag_key(std::string_view origin);

// data_dir() + "/art/tags.json"; the "art" folder is created on each call.
std::string art_tags_path();

// Records one pair. The file is rewritten whole through a temporary file and
// a rename, under the art-tag lock. A tags file that does not parse as a JSON
// object is moved aside (to "tags.json.bad") and never replaced by one that
// holds only the new pair.
void art_tags_store(std::string_view origin, std::string_view tag);

// The tag stored under the origin's key, else under the origin as given;
// empty when none.
std::string art_tags_load(std::string_view origin);

}  // namespace vn
