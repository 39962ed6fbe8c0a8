// The web views' readers of outside bytes; the first byte picks the reader.
// 0: a sound file (the WAV reader and the resampler), 1: a fetched page or
// mirror answer (meta, title, JSON and URL scans), 2: the update page's
// version element, 3: the spend log file. Each finishes and keeps its bounds.
#include <string>

#include "fuzz_support.h"
#include "gui/views/spend_log.h"
#include "gui/views/update_check.h"
#include "gui/views/url_preview.h"
#include "gui/views/wav_audio.h"

namespace {

void sound_file(const std::string& bytes) {
    vn::WavFormat format;
    std::string pcm;
    if (!vn::read_wav_bytes(bytes, format, pcm))
        return;
    if (pcm.empty() || pcm.size() > bytes.size() || format.bits_per_sample != 16)
        vn::fuzz::invariant_broken();
    // Keep the resampler's output small enough to run: a low rate stretches.
    if (pcm.size() / format.samples_per_second > 8)
        return;
    const std::vector<std::int16_t> frames = vn::resample_linear(format, pcm);
    if (frames.size() % 2 != 0)
        vn::fuzz::invariant_broken();
}

void page_scans(const std::string& bytes) {
    for (const char* key : {"og:title", "og:image", "twitter:description"}) {
        if (vn::meta_content(bytes, key).size() > bytes.size())
            vn::fuzz::invariant_broken();
    }
    if (vn::page_title(bytes).size() > bytes.size() ||
        vn::json_string_field(bytes, "text").size() > bytes.size() ||
        vn::find_url_containing(bytes, ".mp4").size() > bytes.size())
        vn::fuzz::invariant_broken();
}

void version_page(const std::string& bytes) {
    const int build = vn::parse_version_token(bytes);
    if (build < -1 || build > 100000999)
        vn::fuzz::invariant_broken();
}

void spend_file(const std::string& bytes) {
    for (const vn::SpendRecord& r : vn::parse_spend_log(bytes)) {
        if (r.time <= 0 || r.amount <= 0)
            vn::fuzz::invariant_broken();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 4) {
        case 0:
            sound_file(bytes);
            break;
        case 1:
            page_scans(bytes);
            break;
        case 2:
            version_page(bytes);
            break;
        default:
            spend_file(bytes);
    }
    return 0;
}
