// The settings override file: refused or applied whole, never half; the
// defaults are restored (and the services pointed away again) after each run.
#include "fuzz_support.h"
#include "node/core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vn::fuzz::isolate_process();
    const std::string before = vn::settings().woc_api_base;
    std::string error;
    const bool applied = vn::apply_settings_json(vn::fuzz::as_text(data, size), error);
    if (!applied && (error.empty() || vn::settings().woc_api_base != before))
        vn::fuzz::invariant_broken();
    vn::testing::reset_settings_for_tests();
    vn::fuzz::point_services_at_loopback();
    return 0;
}
