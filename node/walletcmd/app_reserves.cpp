// Companion-app reserves: no reserve file is read yet, so nothing is held.
#include "node/walletcmd/app_reserves.h"

namespace vn {

bool is_emporium_reserved(std::string_view, std::int64_t) {
    return false;
}

bool is_gallery_reserved(std::string_view, std::int64_t) {
    return false;
}

bool is_veltrade_held(std::string_view, std::int64_t) {
    return false;
}

bool is_vbutton_input(std::string_view, std::int64_t) {
    return false;
}

}  // namespace vn
