// Sound clips: the defensive RIFF/WAVE reader (16-bit PCM only, every size
// checked before use), the linear resampler to the playback format (48000 Hz,
// two equal channels, signed 16-bit), and the program's own twelve effects,
// synthesised from a few tones so that no recording is shipped.
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace vn {

struct WavFormat {
    std::uint16_t format_tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t samples_per_second = 0;
    std::uint32_t average_bytes_per_second = 0;
    std::uint16_t block_align = 0;
    std::uint16_t bits_per_sample = 0;
};

inline constexpr std::size_t kMinWavFileBytes = 44;
inline constexpr std::size_t kMaxWavFileBytes = 4194304;

// Reads a whole WAV file's bytes: false unless 16-bit PCM with a "fmt " and a
// "data" chunk of at least 16 bytes each.
bool read_wav_bytes(const std::string& file, WavFormat& format, std::string& pcm);

// Reads a WAV file from disk (44 bytes to 4 MiB).
bool read_wav_file(const QString& path, WavFormat& format, std::string& pcm);

// 16-bit PCM of any channel count and rate to 48000 Hz stereo frames (left,
// right interleaved, both the mean of the input channels). Empty when the
// input is not usable.
std::vector<std::int16_t> resample_linear(const WavFormat& format, const std::string& pcm);

// The file name of a sound id (201 to 212), else empty.
QString sound_file_name(int wave_id);

// The bytes of the program's own effect for a sound id (a mono 22050 Hz
// 16-bit WAV file), else empty.
std::string synthesise_sound_effect(int wave_id);

}  // namespace vn
