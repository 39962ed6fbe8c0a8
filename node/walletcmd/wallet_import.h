// "trel import": a wallet file from elsewhere copied byte for byte into a new
// registry wallet "Imported", bound to this app and loaded.
#pragma once

#include <string>

namespace vn {

// "success" or the error text (also printed as the error line). Sealed files
// of another login and locked files are refused before the registry changes.
std::string trel_import(const std::string& path);

}  // namespace vn
