// The coins companion apps hold in their reserve files for the bound wallet
// (the emporium, the gallery, the Veltrade desk and the V-button): coin
// selection never spends them. Until the reserve files are read, no coin
// counts as reserved.
#pragma once

#include <cstdint>
#include <string_view>

namespace vn {

// True when that app's reserve file of the current wallet holds the coin
// (txid, vout). Each answers false until the reserve files are read.
bool is_emporium_reserved(std::string_view txid, std::int64_t vout);
bool is_gallery_reserved(std::string_view txid, std::int64_t vout);
bool is_veltrade_held(std::string_view txid, std::int64_t vout);
bool is_vbutton_input(std::string_view txid, std::int64_t vout);

}  // namespace vn
