// The companion apps' reserve files: any bytes in any of the four files read
// without harm, a file that is not understood holds every coin, and a holds
// move leaves a file that still reads.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "node/walletcmd/app_reserves.h"
#include "platform/durable_file.h"

namespace {

const std::string kTxid(64, 'a');

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vn::fuzz::isolate_process();
    unsigned selector = 0;
    std::string_view text;
    if (!vn::fuzz::split_selector(data, size, selector, text))
        return 0;
    std::string (*const paths[])() = {vn::emporium_reserves_path, vn::gallery_reserves_path,
                                      vn::veltrade_reserves_path, vn::vbutton_uses_path};
    for (auto path : paths)
        vn::write_file_text(path(), "{}");
    const std::string path = paths[selector % 4]();
    vn::write_file_text(path, text);

    std::vector<vn::EmporiumReserve> emporium;
    std::vector<vn::GalleryReserve> gallery;
    std::vector<vn::VelTradeHold> holds;
    std::vector<vn::PayButtonUse> uses;
    const vn::ReserveFileState states[] = {
        vn::read_emporium_reserves(emporium), vn::read_gallery_reserves(gallery),
        vn::read_veltrade_holds(holds), vn::read_vbutton_uses(uses)};
    const bool reserved = vn::is_app_reserved_coin(kTxid, 0);
    // A file that is not understood holds every coin back.
    if (states[selector % 4] == vn::ReserveFileState::unparsable && !reserved)
        vn::fuzz::invariant_broken();
    vn::move_veltrade_holds({kTxid + "_0", kTxid + ":1"}, std::string(64, 'b') + "_2", 5);
    if (states[2] == vn::ReserveFileState::read &&
        vn::read_veltrade_holds(holds) != vn::ReserveFileState::read)
        vn::fuzz::invariant_broken();
    return 0;
}
