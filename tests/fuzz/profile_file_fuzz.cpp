// The profile file reader and the profile values parser over any text: a
// file that reads "ok" has its txid and HMAC, and the values of a text that
// parses are rebuilt into a text that parses to the same values.
#include <string>

#include "fuzz_support.h"
#include "node/paymail/profile_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vn::fuzz::isolate_process();
    const std::string_view text = vn::fuzz::as_text(data, size);
    vn::ProfileFileParts parts;
    if (vn::read_profile_file(text, parts) == vn::ProfileFileRead::ok &&
        (parts.txid.empty() || parts.hmac.empty() || (parts.current_form && parts.data.empty())))
        vn::fuzz::invariant_broken();
    vn::ProfileValues values;
    if (vn::parse_profile_values(text, values) && values.channel.find('\n') == std::string::npos) {
        vn::ProfileValues again;
        const std::string rebuilt = vn::build_profile_text("a", values.channel, values.autopay_mode,
                                                           values.reserved_counter);
        if (!vn::parse_profile_values(rebuilt, again) || again.channel != values.channel ||
            again.autopay_mode != values.autopay_mode ||
            again.reserved_counter != values.reserved_counter)
            vn::fuzz::invariant_broken();
    }
    return 0;
}
