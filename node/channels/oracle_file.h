// The sealed format of the oracle cache files: a magic line, the HMAC-SHA256
// of the JSON text under the profile key in lower-case hex, and the JSON text
// encrypted with the profile cipher. A file that fails any check is not read.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace vn {

// Checks and opens one sealed file's bytes: three LF-ended lines (the last LF
// may be missing, bytes after the third line are ignored), the magic, a MAC
// that matches the decrypted text byte for byte, and a JSON object whose "v"
// is the format version. False, with out untouched, on any failure.
bool read_oracle_file(std::string_view bytes, nlohmann::json& out);

// Seals a JSON value (compact text, keys sorted, UTF-8 kept) into the file
// text. False without a 32-byte profile key or when the value cannot be written.
bool write_oracle_file(const nlohmann::json& value, std::string& text);

// Seals the value and replaces the file through a temporary file and a rename,
// creating the folder first; a failure leaves the old file as it was.
bool save_oracle_file(const std::string& path, const nlohmann::json& value);

// Reads and opens a sealed file. `exists` tells whether there was a file to read.
bool load_oracle_file(const std::string& path, nlohmann::json& out, bool& exists);

}  // namespace vn
