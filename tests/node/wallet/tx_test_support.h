// Helpers of the transaction tests: a reader of raw transaction bytes that
// is independent of the serialiser under test, and fixed test keys with
// their public key, address and hash160.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "node/chain/raw_tx.h"
#include "node/core/hash_hex.h"
#include "node/core/secret.h"
#include "node/wallet/coins.h"
#include "node/wallet/keys.h"

namespace vn::test {

// Takes raw transaction bytes apart so the tests can compare fields without asking the serialiser,
// and makes repeatable keys. parse_raw_tx pulls the fields in wire order through one ByteReader,
// whose cursor moves forward with each read, and the first short read ends the parse. Txids stay
// in the order carried until display_txid reverses them. test_key is separate and leads from a
// label to a secret, a public key, an address and a hash160.
struct RawInput {
    std::array<std::uint8_t, 32> txid{};  // as carried: internal order
    std::uint32_t vout = 0;
    Bytes script;
    std::uint32_t sequence = 0;
};

// parse_raw_tx appends to the two lists and does not clear them, so it needs a fresh object. After
// a failed parse the fields read so far remain.
struct RawTx {
    std::uint32_t version = 0;
    std::vector<RawInput> inputs;
    std::vector<TxOut> outputs;
    std::uint32_t lock_time = 0;
};

class ByteReader {
  public:
    explicit ByteReader(const Bytes& bytes) : bytes_(bytes) {}
    // On success, at points into the buffer itself and is valid only as long as that is; on
    // failure, at and the cursor keep their values.
    bool take(std::size_t n, const std::uint8_t*& at) {
        // pos_ never passes the end, so the subtraction cannot wrap, whereas pos_ + n could for a
        // huge length. With 10 bytes and pos_ at 8, a request for 4 fails since 2 < 4.
        if (bytes_.size() - pos_ < n)
            return false;
        at = bytes_.data() + pos_;
        pos_ += n;
        return true;
    }
    // n may be at most 8, as a shift of 64 bits or more is undefined. The bytes 88 13 give 0x88 +
    // 0x1300 = 5000.
    bool uint_le(std::size_t n, std::uint64_t& value) {
        const std::uint8_t* at = nullptr;
        if (!take(n, at))
            return false;
        value = 0;
        for (std::size_t i = 0; i < n; ++i)
            value |= std::uint64_t(at[i]) << (8 * i);
        return true;
    }
    bool varint(std::uint64_t& value) {
        return read_compact_size(std::span<const std::uint8_t>(bytes_), pos_, value);
    }
    bool bytes(Bytes& out) {
        std::uint64_t n = 0;
        const std::uint8_t* at = nullptr;
        if (!varint(n) || !take(n, at))
            return false;
        out.assign(at, at + n);
        return true;
    }
    bool at_end() const { return pos_ == bytes_.size(); }

  private:
    // Only a reference is held, so the buffer must outlive the reader.
    const Bytes& bytes_;
    std::size_t pos_ = 0;
};

// Reads a whole legacy-format transaction; false on anything else.
inline bool parse_raw_tx(const Bytes& raw, RawTx& tx) {
    ByteReader r(raw);
    std::uint64_t v = 0, count = 0;
    if (!r.uint_le(4, v))
        return false;
    tx.version = std::uint32_t(v);
    if (!r.varint(count))
        return false;
    // count is not used to reserve memory; an absurd count simply ends at the first read past the
    // end.
    for (std::uint64_t i = 0; i < count; ++i) {
        RawInput in;
        const std::uint8_t* txid = nullptr;
        if (!r.take(32, txid) || !r.uint_le(4, v))
            return false;
        std::copy(txid, txid + 32, in.txid.begin());
        in.vout = std::uint32_t(v);
        if (!r.bytes(in.script) || !r.uint_le(4, v))
            return false;
        in.sequence = std::uint32_t(v);
        tx.inputs.push_back(in);
    }
    if (!r.varint(count))
        return false;
    for (std::uint64_t i = 0; i < count; ++i) {
        TxOut out;
        if (!r.uint_le(8, v) || !r.bytes(out.script))
            return false;
        out.sats = std::int64_t(v);
        tx.outputs.push_back(out);
    }
    if (!r.uint_le(4, v))
        return false;
    tx.lock_time = std::uint32_t(v);
    // Left-over bytes make the parse fail, so success means the whole buffer was one transaction.
    return r.at_end();
}

// Display-order hex of an internal-order txid.
inline std::string display_txid(const std::array<std::uint8_t, 32>& internal) {
    return bytes_to_hex(Bytes(internal.rbegin(), internal.rend()));
}

// A fixed key: SHA-256 of a label, with its public key, address and hash160.
struct TestKey {
    SecretString priv;
    std::string pub;
    std::string address;
    Hash160 hash160{};
};

// The checks are EXPECT because ASSERT returns without a value and cannot be used in a function
// that returns one.
inline TestKey test_key(const std::string& label) {
    TestKey key;
    const auto secret =
        sha256_bytes(reinterpret_cast<const std::uint8_t*>(label.data()), label.size());
    key.priv.assign(bytes_to_hex(secret.data(), secret.size()));
    EXPECT_TRUE(pubkey_from_priv(key.priv.view(), key.pub)) << label;
    key.address = address_from_pubkey(key.pub);
    EXPECT_TRUE(address_to_hash160(key.address, key.hash160)) << label;
    return key;
}

}  // namespace vn::test
