// Rebuilding a transaction document into its bytes, and the txid check.
#include "node/chain/tx_doc_bytes.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "node/chain/payload_parse.h"
#include "node/chain/raw_tx.h"
#include "node/core/answer_forms.h"

namespace vn {
namespace {

using nlohmann::json;

// 21,000,000 coins of 100,000,000 satoshis each. The figure is below 2^53, so output_sats can
// compare it as a double without losing precision.
constexpr std::int64_t kMaxSats = 2'100'000'000'000'000;

// Appends the low `size` bytes of value, lowest first: 0x1234 with size 2 gives 34 12. A size
// above 8 would shift by 64 bits or more, which is undefined.
void put_le(Bytes& out, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// Picks the shortest form that holds n, because any other form would change the hash: 252 is the
// single byte fc, 253 becomes fd fd 00 and 65536 becomes fe 00 00 01 00.
void put_compact_size(Bytes& out, std::uint64_t n) {
    if (n < 0xfd) {
        out.push_back(static_cast<std::uint8_t>(n));
    } else if (n <= 0xffff) {
        out.push_back(0xfd);
        put_le(out, n, 2);
    } else if (n <= 0xffffffff) {
        out.push_back(0xfe);
        put_le(out, n, 4);
    } else {
        out.push_back(0xff);
        put_le(out, n, 8);
    }
}

// An unsigned integer member within max.
bool uint_member(const json& object, const char* key, std::uint64_t max, std::uint64_t& value) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer())
        return false;
    // The JSON parser stores non-negative integers as unsigned, but a value built in code may be
    // signed and still positive, so both kinds are read and just a negative one is refused.
    if (it->is_number_unsigned()) {
        value = it->get<std::uint64_t>();
    } else {
        const std::int64_t v = it->get<std::int64_t>();
        if (v < 0)
            return false;
        value = static_cast<std::uint64_t>(v);
    }
    return value <= max;
}

bool hex_member(const json& object, const char* key, Bytes& out) {
    out.clear();
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return false;
    return hex_to_bytes(it->get_ref<const std::string&>(), out);
}

void put_script(Bytes& raw, const Bytes& script) {
    put_compact_size(raw, script.size());
    raw.insert(raw.end(), script.begin(), script.end());
}

// Members are checked before the first byte is appended, so a refused input adds nothing to raw.
bool put_input(const json& in, Bytes& raw) {
    if (!in.is_object())
        return false;
    Bytes script;
    std::uint64_t sequence = 0;
    if (!uint_member(in, "sequence", 0xffffffff, sequence))
        return false;
    if (in.contains("coinbase")) {
        if (!hex_member(in, "coinbase", script))
            return false;
        // A coinbase input spends no earlier output; the transaction format marks it with 32 zero
        // bytes and the index ffffffff.
        raw.insert(raw.end(), 32, 0);
        put_le(raw, 0xffffffff, 4);
    } else {
        Bytes prev;
        std::uint64_t vout = 0;
        auto sig = in.find("scriptSig");
        if (!hex_member(in, "txid", prev) || prev.size() != 32 ||
            !uint_member(in, "vout", 0xffffffff, vout) || sig == in.end() ||
            !hex_member(*sig, "hex", script))
            return false;
        // The text of a txid shows the hash in the reverse of its order inside a transaction,
        // hence the copy from back to front.
        raw.insert(raw.end(), prev.rbegin(), prev.rend());
        put_le(raw, vout, 4);
    }
    put_script(raw, script);
    put_le(raw, sequence, 4);
    return true;
}

// An output's value: BSV as a number, whole satoshis within the supply.
bool output_sats(const json& out, std::int64_t& sats) {
    auto it = out.find("value");
    if (it == out.end() || !it->is_number())
        return false;
    const double bsv = it->get<double>();
    if (!std::isfinite(bsv) || bsv < 0)
        return false;
    // Most decimal fractions are inexact in binary: 0.29 * 1e8 comes out just below 29000000, and
    // a bare cast would make it 28999999.
    const double scaled = std::round(bsv * 1e8);
    // Has to come before the cast, since converting a double beyond the int64 range is undefined.
    if (scaled > static_cast<double>(kMaxSats))
        return false;
    sats = static_cast<std::int64_t>(scaled);
    return true;
}

bool put_output(const json& out, Bytes& raw) {
    if (!out.is_object())
        return false;
    std::int64_t sats = 0;
    auto spk = out.find("scriptPubKey");
    Bytes script;
    if (!output_sats(out, sats) || spk == out.end() || !spk->is_object() ||
        script_is_truncated(*spk) || !hex_member(*spk, "hex", script))
        return false;
    put_le(raw, static_cast<std::uint64_t>(sats), 8);
    put_script(raw, script);
    return true;
}

// A document with neither member passes and is left to the hash check; a member that is present
// but not text counts as naming another transaction.
bool names_other_tx(const json& doc, const std::string& txid) {
    for (const char* key : {"txid", "hash"}) {
        auto it = doc.find(key);
        if (it == doc.end())
            continue;
        if (!it->is_string() || !same_txid_form(it->get_ref<const std::string&>(), txid))
            return true;
    }
    return false;
}

}  // namespace

// The hash depends on this exact order: version, input count, inputs, output count, outputs,
// locktime. When an input or output is refused, raw keeps what was written before it, so its
// content is meaningful only on true.
bool tx_doc_rebuilt_bytes(const json& doc, Bytes& raw) {
    raw.clear();
    if (!doc.is_object())
        return false;
    std::uint64_t version = 0, locktime = 0;
    auto vin = doc.find("vin");
    auto vout = doc.find("vout");
    if (!uint_member(doc, "version", 0xffffffff, version) ||
        !uint_member(doc, "locktime", 0xffffffff, locktime) || vin == doc.end() ||
        !vin->is_array() || vin->empty() || vout == doc.end() || !vout->is_array() || vout->empty())
        return false;
    put_le(raw, version, 4);
    put_compact_size(raw, vin->size());
    for (const json& in : *vin)
        if (!put_input(in, raw))
            return false;
    put_compact_size(raw, vout->size());
    for (const json& out : *vout)
        if (!put_output(out, raw))
            return false;
    put_le(raw, locktime, 4);
    return true;
}

// The document is changed only on the "hex" path, and there only after the last check has passed.
bool bind_tx_doc(std::string_view asked, json& doc) {
    const std::optional<std::string> read = read_txid_form(asked);
    if (!doc.is_object() || !read || names_other_tx(doc, *read))
        return false;
    const std::string& txid = *read;
    Bytes raw;
    auto hex = doc.find("hex");
    if (hex != doc.end()) {
        // A "hex" that is unreadable or hashes to another txid ends in false; the members are not
        // tried as a second chance.
        if (!hex->is_string() || !hex_to_bytes(hex->get_ref<const std::string&>(), raw) ||
            txid_of_bytes(raw) != txid)
            return false;
        // Read into a separate value, so that a failure leaves the document's own "vout" in place.
        json outputs;
        if (!raw_tx_outputs_json(raw, outputs))
            return false;
        doc["vout"] = std::move(outputs["vout"]);
        return true;
    }
    // Without "hex", one differing satoshi, script byte or sequence gives other bytes and so
    // another txid.
    return tx_doc_rebuilt_bytes(doc, raw) && txid_of_bytes(raw) == txid;
}

}  // namespace vn
