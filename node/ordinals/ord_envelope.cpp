// Script pushes, inscription envelopes and raw transaction outputs.
#include "node/ordinals/ord_envelope.h"

#include <span>

#include "node/chain/raw_tx.h"

namespace vn {
namespace {

// Reads inscriptions and single outputs out of raw bytes, moving a position forward and checking
// each length against the bytes that remain. locate_ord_envelope finds the P2PKH lock before or
// after the envelope, parse_ord_envelope walks the envelope's fields, and read_script_push takes
// one data push at a time. raw_tx_output_script stands apart: it cuts one output's script out of a
// transaction, in the form that locate_ord_envelope accepts. The length checks subtract the
// position from the size, so a position must never pass the end.
constexpr std::uint8_t kOpFalse = 0x00;
constexpr std::uint8_t kOpIf = 0x63;
constexpr std::uint8_t kOpEndIf = 0x68;
constexpr std::uint8_t kTagContentType = 0x51;
constexpr std::uint8_t kTagMetadata = 0x55;
constexpr std::size_t kLockSize = 25;

// Little-endian length of `width` bytes at pos, or false when they are missing.
bool read_length(const Bytes& script, std::uint64_t& pos, unsigned width, std::uint64_t& length) {
    if (script.size() - pos < width)
        return false;
    length = 0;
    // The low byte comes first: the length bytes 00 01 after 0x4d give 0 + (1 << 8) = 256.
    for (unsigned i = 0; i < width; ++i)
        length |= std::uint64_t(script[pos + i]) << (8 * i);
    pos += width;
    return true;
}

// The P2PKH lock 76 a9 14 <20> 88 ac at `at`.
bool is_p2pkh_lock_at(const Bytes& script, std::size_t at) {
    return script.size() >= at + kLockSize && script[at] == 0x76 && script[at + 1] == 0xa9 &&
           script[at + 2] == 0x14 && script[at + 23] == 0x88 && script[at + 24] == 0xac;
}

// Call only after is_p2pkh_lock_at accepted the same position, since nothing here checks bounds.
// The 3 steps over 76 a9 14 to the hash.
void copy_owner(const Bytes& script, std::size_t lock_at, OwnerHash& owner) {
    for (std::size_t i = 0; i < owner.size(); ++i)
        owner[i] = script[lock_at + 3 + i];
}

std::string as_text(const Bytes& data) {
    return std::string(data.begin(), data.end());
}

bool skip(std::span<const std::uint8_t> bytes, std::size_t& pos, std::uint64_t n) {
    // Compared with what is left rather than as pos + n, which could wrap for a huge n and pass.
    if (n > bytes.size() - pos)
        return false;
    pos += static_cast<std::size_t>(n);
    return true;
}

}  // namespace

// On failure pos may already stand past the opcode or the length bytes, so a caller that needs the
// old position must work on a copy, as parse_ord_envelope does with `at`.
bool read_script_push(const Bytes& script, std::uint64_t& pos, Bytes& data) {
    data.clear();
    if (pos >= script.size())
        return false;
    const std::uint8_t opcode = script[pos++];
    // Opcodes 0x00 to 0x4b are their own length, so 0x00 is a valid push of no bytes. 0x4c, 0x4d
    // and 0x4e are followed by a length of 1, 2 or 4 bytes, and anything higher is no data push.
    std::uint64_t length = opcode;
    if (opcode == 0x4c) {
        if (!read_length(script, pos, 1, length))
            return false;
    } else if (opcode == 0x4d) {
        if (!read_length(script, pos, 2, length))
            return false;
    } else if (opcode == 0x4e) {
        if (!read_length(script, pos, 4, length))
            return false;
    } else if (opcode > 0x4e) {
        return false;
    }
    if (length > script.size() - pos)
        return false;
    data.assign(script.begin() + static_cast<std::ptrdiff_t>(pos),
                script.begin() + static_cast<std::ptrdiff_t>(pos + length));
    pos += length;
    return true;
}

// Example: 00 63 03 6f 72 64 51 0a "text/plain" 00 02 68 69 68 gives that type and the content
// "hi", and moves pos from 0 to 23. The 0x68 inside the push is not taken for the end, because
// pushes are stepped over whole. pos stays put unless the closing 0x68 is reached; content_type
// may hold a value even when the result is false.
bool parse_ord_envelope(const Bytes& script, std::uint64_t& pos, std::string& content_type,
                        Bytes* content, std::string* metadata) {
    content_type.clear();
    if (metadata != nullptr)
        metadata->clear();
    // Six bytes are the least that can hold the start: 00 63, then the push 03 6f 72 64 for "ord".
    if (pos >= script.size() || script.size() - pos < 6 || script[pos] != kOpFalse ||
        script[pos + 1] != kOpIf)
        return false;
    std::uint64_t at = pos + 2;
    Bytes data;
    if (!read_script_push(script, at, data) || as_text(data) != "ord")
        return false;
    Bytes local_content;
    std::string local_metadata;
    while (at < script.size()) {
        const std::uint8_t tag = script[at];
        if (tag == kOpEndIf) {
            pos = at + 1;
            if (content != nullptr)
                *content = std::move(local_content);
            if (metadata != nullptr)
                *metadata = std::move(local_metadata);
            return !content_type.empty();
        }
        // A field tag is one byte, 0x00 for the content or 0x51 to 0x60, followed by exactly one
        // push. Tags without a use here are read and dropped, and a repeated tag replaces the
        // earlier value.
        if (tag != kOpFalse && (tag < 0x51 || tag > 0x60))
            return false;
        ++at;
        if (!read_script_push(script, at, data))
            return false;
        if (tag == kOpFalse)
            local_content = std::move(data);
        else if (tag == kTagContentType)
            content_type = as_text(data);
        else if (tag == kTagMetadata)
            local_metadata = as_text(data);
    }
    return false;
}

bool locate_ord_envelope(const Bytes& script, std::string& content_type, Bytes& content,
                         std::string& metadata, OwnerHash& owner) {
    // A script that starts with the lock needs no second try: its first byte is 0x76, and an
    // envelope must start with 0x00.
    if (script.size() > kLockSize && is_p2pkh_lock_at(script, 0)) {
        std::uint64_t pos = kLockSize;
        if (!parse_ord_envelope(script, pos, content_type, &content, &metadata))
            return false;
        copy_owner(script, 0, owner);
        return true;
    }
    std::uint64_t pos = 0;
    // Parsing leaves pos just behind the closing 0x68, which is where the lock has to begin in
    // this layout. The owner is written only when both parts fit.
    if (!parse_ord_envelope(script, pos, content_type, &content, &metadata) ||
        !is_p2pkh_lock_at(script, static_cast<std::size_t>(pos)))
        return false;
    copy_owner(script, static_cast<std::size_t>(pos), owner);
    return true;
}

bool raw_tx_output_script(const Bytes& tx, std::int32_t index, std::uint64_t& value,
                          Bytes& script) {
    value = 0;
    script.clear();
    if (tx.size() < 10 || index < 0)
        return false;
    const std::span<const std::uint8_t> bytes(tx);
    // The first 4 bytes are the transaction version; the inputs follow.
    std::size_t pos = 4;
    if (!skip_raw_tx_inputs(bytes, pos))
        return false;
    std::uint64_t outputs = 0;
    if (!read_compact_size(bytes, pos, outputs) || std::uint64_t(index) >= outputs)
        return false;
    // Outputs vary in length, so those before the wanted one have to be walked. Outputs after it
    // are not looked at.
    for (std::int32_t i = 0; i <= index; ++i) {
        std::uint64_t v = 0;
        std::size_t value_at = pos;
        std::uint64_t script_length = 0;
        if (!skip(bytes, pos, 8) || !read_compact_size(bytes, pos, script_length) ||
            script_length > bytes.size() - pos)
            return false;
        if (i == index) {
            // The value is 8 bytes, low byte first: e8 03 and six zero bytes give 232 + 3 * 256 =
            // 1000 satoshis.
            for (int b = 0; b < 8; ++b)
                v |= std::uint64_t(tx[value_at + b]) << (8 * b);
            value = v;
            script.assign(tx.begin() + static_cast<std::ptrdiff_t>(pos),
                          tx.begin() + static_cast<std::ptrdiff_t>(pos + script_length));
        }
        pos += static_cast<std::size_t>(script_length);
    }
    // An output with an empty script counts as failure, although value has been set by then.
    return !script.empty();
}

}  // namespace vn
