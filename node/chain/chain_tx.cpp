// The one reader of transaction answers: documents and raw bytes into ChainTx,
// each member checked for kind, form and binding to the asked txid.
#include "node/chain/chain_tx.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>

#include "node/chain/payload_parse.h"
#include "node/chain/raw_tx.h"
#include "node/core/answer_forms.h"

namespace vn {
namespace {

using nlohmann::json;

// A member that is absent or null where the services leave it out.
const json* present_member(const json& object, const char* key) {
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// Little-endian unsigned integer of `width` bytes at pos; pos advances.
bool read_le(std::span<const std::uint8_t> bytes, std::size_t& pos, std::size_t width,
             std::uint64_t& value) {
    if (bytes.size() - pos < width)
        return false;
    value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= std::uint64_t(bytes[pos + i]) << (8 * i);
    pos += width;
    return true;
}

// A script: its length then its bytes; false when they run past the end.
bool read_script(std::span<const std::uint8_t> bytes, std::size_t& pos,
                 std::span<const std::uint8_t>& script) {
    std::uint64_t length = 0;
    if (!read_compact_size(bytes, pos, length) || length > bytes.size() - pos)
        return false;
    script = bytes.subspan(pos, static_cast<std::size_t>(length));
    pos += script.size();
    return true;
}

bool is_coinbase_outpoint(std::span<const std::uint8_t> hash, std::uint64_t index) {
    if (index != 0xffffffffu)
        return false;
    for (std::uint8_t b : hash) {
        if (b != 0)
            return false;
    }
    return true;
}

bool read_raw_inputs(std::span<const std::uint8_t> bytes, std::size_t& pos, ChainTx& tx) {
    std::uint64_t count = 0;
    if (!read_compact_size(bytes, pos, count) || count > kMaxRawTxInputs)
        return false;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (bytes.size() - pos < 32)
            return false;
        const std::span<const std::uint8_t> hash = bytes.subspan(pos, 32);
        pos += 32;
        std::uint64_t index = 0;
        std::uint64_t sequence = 0;
        std::span<const std::uint8_t> script;
        if (!read_le(bytes, pos, 4, index) || !read_script(bytes, pos, script) ||
            !read_le(bytes, pos, 4, sequence))
            return false;
        if (is_coinbase_outpoint(hash, index))
            continue;
        // Txids are shown in the reverse of their byte order.
        std::string txid;
        txid.reserve(64);
        for (std::size_t b = 32; b-- > 0;)
            append_hex(txid, &hash[b], 1);
        tx.inputs.push_back({std::move(txid), static_cast<std::uint32_t>(index)});
    }
    return true;
}

bool read_raw_outputs(std::span<const std::uint8_t> bytes, std::size_t& pos, ChainTx& tx) {
    std::uint64_t count = 0;
    if (!read_compact_size(bytes, pos, count) || count == 0 || count > kMaxRawTxOutputs)
        return false;
    tx.outputs.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint64_t value = 0;
        std::span<const std::uint8_t> script;
        // Eight bytes of amount: anything above the supply (a value of 2^63
        // or more among them) is no amount at all, never a negative one.
        if (!read_le(bytes, pos, 8, value) || value > static_cast<std::uint64_t>(kMaxMoneySats) ||
            !read_script(bytes, pos, script))
            return false;
        tx.outputs.push_back(
            {static_cast<std::int64_t>(value), Bytes(script.begin(), script.end())});
    }
    return true;
}

// An output's value in BSV as whole satoshis within the supply: a JSON number
// with at most eight decimal places, read from its shortest decimal form so
// that 0.000003 is exactly 300.
bool read_bsv_value(const json& value, std::int64_t& sats) {
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()
                ? value.get<std::uint64_t>() > 21'000'000u
                : (value.get<std::int64_t>() < 0 || value.get<std::int64_t>() > 21'000'000))
            return false;
        sats = value.get<std::int64_t>() * 100'000'000;
        return true;
    }
    if (!value.is_number_float())
        return false;
    const double bsv = value.get<double>();
    if (!(bsv >= 0.0 && bsv <= 21'000'000.0))
        return false;
    char text[64];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, bsv, std::chars_format::fixed);
    if (error != std::errc())
        return false;
    std::int64_t whole = 0;
    std::int64_t fraction = 0;
    int decimals = -1;
    for (const char* c = text; c != end; ++c) {
        if (*c == '.') {
            decimals = 0;
            continue;
        }
        if (decimals < 0) {
            whole = whole * 10 + (*c - '0');
        } else if (++decimals <= 8) {
            fraction = fraction * 10 + (*c - '0');
        } else {
            return false;  // a fraction of a satoshi
        }
    }
    for (; decimals < 8; ++decimals)
        fraction *= 10;
    sats = whole * 100'000'000 + fraction;
    return sats <= kMaxMoneySats;
}

// A JSON integer from 0 up to the limit.
bool read_count(const json& value, std::uint64_t limit, std::uint64_t& out) {
    if (!value.is_number_integer())
        return false;
    if (!value.is_number_unsigned() && value.get<std::int64_t>() < 0)
        return false;
    out = value.get<std::uint64_t>();
    return out <= limit;
}

void append_le(Bytes& out, std::uint64_t value, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void append_compact_size(Bytes& out, std::uint64_t value) {
    if (value < 0xfd) {
        out.push_back(static_cast<std::uint8_t>(value));
    } else if (value <= 0xffff) {
        out.push_back(0xfd);
        append_le(out, value, 2);
    } else if (value <= 0xffffffffu) {
        out.push_back(0xfe);
        append_le(out, value, 4);
    } else {
        out.push_back(0xff);
        append_le(out, value, 8);
    }
}

// A script given as hex (empty text: an empty script), appended with its
// length.
bool append_script_hex(Bytes& out, const json* hex) {
    if (hex == nullptr || !hex->is_string())
        return false;
    const std::string& text = hex->get_ref<const std::string&>();
    Bytes script;
    if (!text.empty() && !hex_to_byte_vector(text, script))
        return false;
    append_compact_size(out, script.size());
    out.insert(out.end(), script.begin(), script.end());
    return true;
}

// A 32-bit member: a whole number from 0 to 2^32 - 1.
bool append_u32_member(Bytes& out, const json& object, const char* key) {
    const json* value = present_member(object, key);
    std::uint64_t number = 0;
    if (value == nullptr || !read_count(*value, 0xffffffffu, number))
        return false;
    append_le(out, number, 4);
    return true;
}

bool append_document_input(Bytes& raw, const json& item) {
    if (!item.is_object())
        return false;
    if (const json* coinbase = present_member(item, "coinbase")) {
        raw.insert(raw.end(), 32, 0);
        append_le(raw, 0xffffffffu, 4);
        return append_script_hex(raw, coinbase) && append_u32_member(raw, item, "sequence");
    }
    const json* txid = present_member(item, "txid");
    const json* script = present_member(item, "scriptSig");
    if (txid == nullptr || !txid->is_string() || script == nullptr || !script->is_object())
        return false;
    Bytes hash;
    const std::optional<std::string> parent = read_txid_form(txid->get_ref<const std::string&>());
    if (!parent || !hex_to_byte_vector(*parent, hash))
        return false;
    raw.insert(raw.end(), hash.rbegin(), hash.rend());
    return append_u32_member(raw, item, "vout") &&
           append_script_hex(raw, present_member(*script, "hex")) &&
           append_u32_member(raw, item, "sequence");
}

bool append_document_output(Bytes& raw, const json& item, std::size_t index) {
    if (!item.is_object())
        return false;
    const json* value = present_member(item, "value");
    const json* n = present_member(item, "n");
    const json* script = present_member(item, "scriptPubKey");
    std::int64_t sats = 0;
    std::uint64_t position = 0;
    if (value == nullptr || !read_bsv_value(*value, sats) || n == nullptr ||
        !read_count(*n, kMaxRawTxOutputs, position) || position != index || script == nullptr ||
        !script->is_object())
        return false;
    // A script the service cut short is no script.
    if (const json* cut = present_member(*script, "isTruncated");
        cut != nullptr && (!cut->is_boolean() || cut->get<bool>()))
        return false;
    append_le(raw, static_cast<std::uint64_t>(sats), 8);
    return append_script_hex(raw, present_member(*script, "hex"));
}

// The transaction's bytes as a document lists them: version, inputs (the
// spent outputs, scripts and sequences), outputs (values and scripts) and
// lock time. Hashed, they must give the asked txid, so that no member the
// node reads can differ from the transaction on the chain.
bool document_bytes(const json& answer, Bytes& raw) {
    const json* vin = present_member(answer, "vin");
    const json* vout = present_member(answer, "vout");
    const json* version = present_member(answer, "version");
    if (vin == nullptr || !vin->is_array() || vin->size() > kMaxRawTxInputs || vout == nullptr ||
        !vout->is_array() || vout->empty() || vout->size() > kMaxRawTxOutputs ||
        version == nullptr || !version->is_number_integer())
        return false;
    // The version is a signed 32-bit field; documents show it as a number.
    const std::int64_t v = version->is_number_unsigned()
                               ? static_cast<std::int64_t>(std::min<std::uint64_t>(
                                     version->get<std::uint64_t>(), 1ull << 40))
                               : version->get<std::int64_t>();
    if (v < std::numeric_limits<std::int32_t>::min() || v > 0xffffffffLL)
        return false;
    append_le(raw, static_cast<std::uint64_t>(v), 4);
    append_compact_size(raw, vin->size());
    for (const json& item : *vin) {
        if (!append_document_input(raw, item))
            return false;
    }
    append_compact_size(raw, vout->size());
    for (std::size_t i = 0; i < vout->size(); ++i) {
        if (!append_document_output(raw, (*vout)[i], i))
            return false;
    }
    return append_u32_member(raw, answer, "locktime");
}

// A block member: absent, null or a whole number from 0; into `out` unless
// already set by another name of the same thing.
bool read_block_member(const json& answer, const char* key, std::int64_t& out) {
    const json* value = present_member(answer, key);
    if (value == nullptr)
        return true;
    std::uint64_t number = 0;
    if (!read_count(*value, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()),
                    number))
        return false;
    if (out == 0)
        out = static_cast<std::int64_t>(number);
    return true;
}

// WhatsOnChain's "time", "blocktime" and "blockheight", and JungleBus's
// "block_time" and "block_height" standing for them.
bool read_block_fields(const json& answer, ChainTx& tx) {
    return read_block_member(answer, "time", tx.time) &&
           read_block_member(answer, "blocktime", tx.block_time) &&
           read_block_member(answer, "blockheight", tx.block_height) &&
           read_block_member(answer, "block_time", tx.time) &&
           read_block_member(answer, "block_time", tx.block_time) &&
           read_block_member(answer, "block_height", tx.block_height);
}

// The answer names the asked txid under "txid" or "id" (each one given must).
bool names_asked_txid(const json& answer, std::string_view asked) {
    bool named = false;
    for (const char* key : {"txid", "id"}) {
        const json* name = present_member(answer, key);
        if (name == nullptr)
            continue;
        if (!name->is_string() || !same_txid_form(name->get_ref<const std::string&>(), asked))
            return false;
        named = true;
    }
    return named;
}

// The bytes the answer carries, each text of them hashing to the asked txid;
// `carried` false when it carries none.
bool read_carried_bytes(const json& answer, std::string_view asked, ChainTx& tx, bool& carried) {
    carried = false;
    for (const char* key : {"transaction", "hex"}) {
        const json* text = present_member(answer, key);
        if (text == nullptr)
            continue;
        if (!text->is_string())
            return false;
        ChainTx read;
        if (!read_raw_tx_text(asked, text->get_ref<const std::string&>(), read))
            return false;
        if (!carried)
            tx = std::move(read);
        carried = true;
    }
    return true;
}

}  // namespace

bool read_raw_tx(std::string_view asked_txid, std::span<const std::uint8_t> bytes, ChainTx& out) {
    out = {};
    const std::optional<std::string> asked = read_txid_form(asked_txid);
    if (!asked || bytes.size() < 10 || txid_of_bytes(bytes.data(), bytes.size()) != *asked)
        return false;
    std::size_t pos = 4;  // version
    std::uint64_t lock_time = 0;
    if (!read_raw_inputs(bytes, pos, out) || !read_raw_outputs(bytes, pos, out) ||
        !read_le(bytes, pos, 4, lock_time) || pos != bytes.size()) {
        out = {};
        return false;
    }
    out.txid = *asked;
    return true;
}

bool read_raw_tx_text(std::string_view asked_txid, std::string_view text, ChainTx& out) {
    Bytes bytes;
    if (!hex_or_base64_bytes(text, bytes)) {
        out = {};
        return false;
    }
    return read_raw_tx(asked_txid, bytes, out);
}

bool read_tx_answer(std::string_view asked_txid, const json& answer, ChainTx& out) {
    out = {};
    const std::optional<std::string> asked = read_txid_form(asked_txid);
    if (!asked || !answer.is_object() || !names_asked_txid(answer, *asked))
        return false;
    bool carried = false;
    Bytes listed;
    const bool read =
        read_carried_bytes(answer, *asked, out, carried) &&
        (carried || (document_bytes(answer, listed) && read_raw_tx(*asked, listed, out))) &&
        read_block_fields(answer, out);
    if (!read) {
        out = {};
        return false;
    }
    out.txid = *asked;
    return true;
}

bool output_op_return_data(const ChainTxOutput& output, std::string& data) {
    return op_return_push_bytes(output.script, data);
}

bool output_is_op_return(const ChainTxOutput& output) {
    return script_starts_as_op_return(output.script);
}

bool chain_tx_has_op_return(const ChainTx& tx) {
    bool found = false;
    std::string data;
    for (const ChainTxOutput& output : tx.outputs) {
        if (!output_is_op_return(output))
            continue;
        if (!output_op_return_data(output, data))
            return false;
        found = true;
    }
    return found;
}

bool chain_tx_payload(const ChainTx& tx, json& payload) {
    payload = nullptr;
    std::string data;
    for (const ChainTxOutput& output : tx.outputs) {
        if (output_op_return_data(output, data) && parse_parlo_payload(data, payload))
            return true;
    }
    return false;
}

std::int64_t chain_tx_time(const ChainTx& tx) {
    return tx.time != 0 ? tx.time : tx.block_time;
}

}  // namespace vn
