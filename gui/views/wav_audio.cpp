// The WAV reader, the resampler and the effect synthesiser.
#include "gui/views/wav_audio.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vn {
namespace {

// Loads WAV clips, converts them for playback and generates the built-in effects. read_wav_file
// checks the size on disk and passes the bytes to read_wav_bytes, whose format and samples are the
// input of resample_linear. On the other path, synthesise_sound_effect looks an id up in a
// constant table, mixes its notes as doubles and wraps them in a WAV header that read_wav_bytes
// accepts. read_le and append_le are the matching byte-level halves of the two paths.
constexpr std::uint32_t kSynthRate = 22050;

// Starts at the highest byte and shifts down to the lowest: 22 56 in hex gives 0x5622, which is
// 22050. There is no bounds check, so the caller must know that the bytes exist.
std::uint32_t read_le(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<std::uint8_t>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

void append_le(std::string& b, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// One note of an effect: start and length in seconds, start and end
// frequency in Hz (a glide), loudness 0..1, and a touch of the octave.
struct Note {
    double start, length, from_hz, to_hz, level, octave;
};

struct Effect {
    int id;
    const char* file;
    std::vector<Note> notes;
};

// Built once on the first call and never changed, so the pointers that find_effect returns stay
// valid.
const std::vector<Effect>& effect_table() {
    // Each theme: mention, whisper received, whisper sent, thread reply.
    static const std::vector<Effect> table = {
        {201, "scifi_mention.wav", {{0, .18, 880, 1320, .6, .2}, {.2, .5, 1320, 1760, .5, .3}}},
        {202, "scifi_whisper.wav", {{0, .7, 660, 440, .5, .25}}},
        {203, "scifi_whisper_self.wav", {{0, .7, 440, 660, .45, .25}}},
        {204, "scifi_reply.wav", {{0, .25, 990, 990, .5, .1}, {.3, .45, 740, 740, .45, .1}}},
        {205,
         "flowers_mention.wav",
         {{0, .45, 784, 784, .5, .35}, {.25, .9, 1047, 1047, .45, .35}}},
        {206, "flowers_whisper.wav", {{0, .8, 659, 659, .45, .4}}},
        {207, "flowers_whisper_self.wav", {{0, .8, 523, 523, .45, .4}}},
        {208, "flowers_reply.wav", {{0, .4, 698, 698, .45, .3}, {.3, .6, 880, 880, .4, .3}}},
        {209, "dragon_mention.wav", {{0, 1.1, 110, 165, .6, .5}, {.1, 1.0, 220, 330, .3, .2}}},
        {210, "dragon_whisper.wav", {{0, .9, 196, 147, .55, .45}}},
        {211, "dragon_whisper_self.wav", {{0, .9, 147, 196, .55, .45}}},
        {212, "dragon_reply.wav", {{0, .5, 131, 131, .55, .4}, {.35, .7, 175, 175, .5, .4}}},
    };
    return table;
}

const Effect* find_effect(int id) {
    for (const Effect& e : effect_table()) {
        if (e.id == id)
            return &e;
    }
    return nullptr;
}

// The buffer reaches to the end of the latest note, and notes are added into it, so overlapping
// ones mix. Sums may exceed 1; the caller scales them.
std::vector<double> render_notes(const std::vector<Note>& notes) {
    double end = 0;
    for (const Note& n : notes)
        end = std::max(end, n.start + n.length);
    std::vector<double> out(static_cast<std::size_t>(end * kSynthRate) + 1, 0.0);
    for (const Note& n : notes) {
        double phase = 0;
        const auto first = static_cast<std::size_t>(n.start * kSynthRate);
        const auto count = static_cast<std::size_t>(n.length * kSynthRate);
        // Start, length and total are each cut to whole samples separately, so the second test
        // keeps a note inside the buffer.
        for (std::size_t i = 0; i < count && first + i < out.size(); ++i) {
            const double t = static_cast<double>(i) / kSynthRate;
            // A straight glide over the note: from 880 to 1320 Hz in 0.18 s, it is at 1100 Hz
            // after 0.09 s.
            const double hz = n.from_hz + (n.to_hz - n.from_hz) * t / n.length;
            // The phase is accumulated because the frequency changes; computing it from t and the
            // current frequency would bend the glide. Doubling it below gives the octave in step
            // with the tone.
            phase += 2 * std::numbers::pi * hz / kSynthRate;
            // A quick rise and an exponential fall keep the clip free of clicks.
            const double envelope = std::min(1.0, t / 0.01) * std::exp(-4.0 * t / n.length);
            out[first + i] +=
                n.level * envelope * (std::sin(phase) + n.octave * std::sin(2 * phase));
        }
    }
    return out;
}

// The index counts single samples, not frames. The cast restores the sign: 0xFFFF becomes -1.
std::int16_t sample_at(const std::string& pcm, std::size_t index) {
    return static_cast<std::int16_t>(read_le(pcm, index * 2, 2));
}

}  // namespace

// The samples are cleared first and filled last, so a refused file leaves them empty. The format
// may already hold the values of a refused file; use it only after true.
bool read_wav_bytes(const std::string& file, WavFormat& format, std::string& pcm) {
    pcm.clear();
    if (file.size() < kMinWavFileBytes || file.size() > kMaxWavFileBytes)
        return false;
    if (file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "WAVE") != 0)
        return false;
    std::size_t fmt_at = 0, fmt_size = 0, data_at = 0, data_size = 0;
    bool have_fmt = false, have_data = false;
    std::size_t at = 12;
    // The subtraction cannot wrap: at starts at 12 in a file of at least 44 bytes, and each step
    // taken below ends before the end of the file.
    while (file.size() - at >= 8) {
        const std::string id = file.substr(at, 4);
        const std::size_t size = read_le(file, at + 4, 4);
        const std::size_t left = file.size() - at - 8;
        // A chunk that claims more than is left ends the walk, but chunks found before it still
        // count.
        if (size > left)
            break;
        // A repeated chunk replaces the earlier one.
        if (id == "fmt ") {
            have_fmt = true;
            fmt_at = at + 8;
            fmt_size = size;
        } else if (id == "data") {
            have_data = true;
            data_at = at + 8;
            data_size = size;
        }
        // RIFF chunks are padded to an even length: a chunk of 5 bytes occupies 6.
        const std::size_t padded = size + (size & 1);
        if (padded >= left)
            break;
        at += 8 + padded;
    }
    // 16 format bytes cover the reads below, the last of which takes offsets 14 and 15.
    if (!have_fmt || fmt_size < 16 || !have_data || data_size < 16)
        return false;
    format.format_tag = static_cast<std::uint16_t>(read_le(file, fmt_at, 2));
    format.channels = static_cast<std::uint16_t>(read_le(file, fmt_at + 2, 2));
    format.samples_per_second = read_le(file, fmt_at + 4, 4);
    format.average_bytes_per_second = read_le(file, fmt_at + 8, 4);
    format.block_align = static_cast<std::uint16_t>(read_le(file, fmt_at + 12, 2));
    format.bits_per_sample = static_cast<std::uint16_t>(read_le(file, fmt_at + 14, 2));
    // Tag 1 is plain PCM. The lowest rate, 8000, limits resampling to six output frames per input
    // frame.
    if (format.format_tag != 1 || format.channels < 1 || format.samples_per_second < 8000 ||
        format.bits_per_sample != 16)
        return false;
    pcm = file.substr(data_at, data_size);
    return !pcm.empty();
}

bool read_wav_file(const QString& path, WavFormat& format, std::string& pcm) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Checked before reading, so an oversized file is not loaded into memory.
    const qint64 size = file.size();
    if (size < static_cast<qint64>(kMinWavFileBytes) ||
        size > static_cast<qint64>(kMaxWavFileBytes))
        return false;
    const QByteArray bytes = file.read(size);
    if (bytes.size() != size)
        return false;
    return read_wav_bytes(bytes.toStdString(), format, pcm);
}

std::vector<std::int16_t> resample_linear(const WavFormat& format, const std::string& pcm) {
    std::vector<std::int16_t> out;
    if (format.bits_per_sample != 16 || format.channels < 1)
        return out;
    const std::size_t c = format.channels;
    // Counts whole frames; bytes left over at the end are ignored, so 10 bytes of stereo make 2
    // frames.
    const std::size_t n = pcm.size() / (2 * c);
    const double rate = format.samples_per_second;
    if (n == 0 || rate <= 0)
        return out;
    const auto m =
        static_cast<std::size_t>(std::floor(static_cast<double>(n) * 48000.0 / rate + 0.5));
    // Averages the channels of one frame with whole-number division, which drops the fraction: 3
    // and 4 give 3.
    auto frame_value = [&](std::size_t k) {
        long sum = 0;
        for (std::size_t ch = 0; ch < c; ++ch)
            sum += sample_at(pcm, k * c + ch);
        return static_cast<double>(sum / static_cast<long>(c));
    };
    out.reserve(m * 2);
    for (std::size_t i = 0; i < m; ++i) {
        // Maps an output frame to its place in the input. At 24000 Hz, output frame 3 falls at
        // 1.5, halfway between input frames 1 and 2.
        const double p = static_cast<double>(i) * rate / 48000.0;
        const auto k = static_cast<std::size_t>(std::floor(p));
        const double f = p - static_cast<double>(k);
        // Past the last input frame its value is repeated, so the read stays inside the data.
        const double a = frame_value(std::min(k, n - 1));
        const double b = frame_value(std::min(k + 1, n - 1));
        const double v = std::clamp(std::trunc((1 - f) * a + f * b), -32768.0, 32767.0);
        out.push_back(static_cast<std::int16_t>(v));
        out.push_back(static_cast<std::int16_t>(v));
    }
    return out;
}

QString sound_file_name(int wave_id) {
    const Effect* e = find_effect(wave_id);
    return e == nullptr ? QString() : QString::fromLatin1(e->file);
}

std::string synthesise_sound_effect(int wave_id) {
    const Effect* e = find_effect(wave_id);
    if (e == nullptr)
        return {};
    const std::vector<double> wave = render_notes(e->notes);
    // Not zero, so that a silent wave can still be divided by it.
    double peak = 1e-9;
    for (double v : wave)
        peak = std::max(peak, std::abs(v));
    std::string data;
    // Scales the loudest sample to 22000, below the 16-bit limit of 32767. A note's level
    // therefore matters only relative to the other notes of the same effect.
    for (double v : wave)
        append_le(
            data,
            static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v / peak * 22000.0))),
            2);
    std::string file = "RIFF";
    // The 36 bytes are "WAVE" (4), the format chunk with its header (24) and the data header (8).
    append_le(file, static_cast<std::uint32_t>(36 + data.size()), 4);
    file += "WAVEfmt ";
    append_le(file, 16, 4);
    append_le(file, 1, 2);
    append_le(file, 1, 2);
    append_le(file, kSynthRate, 4);
    // Bytes per second: one channel of 2-byte samples, so 44100.
    append_le(file, kSynthRate * 2, 4);
    append_le(file, 2, 2);
    append_le(file, 16, 2);
    file += "data";
    append_le(file, static_cast<std::uint32_t>(data.size()), 4);
    return file + data;
}

}  // namespace vn
