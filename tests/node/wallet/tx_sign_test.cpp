// FORKID signing: the BIP143 digests of the Bitcoin SV sighash vectors, the
// preimage layout, RFC 6979 signatures with the low-S rule, and the
// unlocking script with its refusals.
#include "node/wallet/tx_sign.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "node/wallet/keys.h"
#include "node/wallet/tx_fee.h"
#include "node/wallet/tx_serialize.h"
#include "node/wallet/wallet_bytes.h"
#include "support/hex_input.h"
#include "support/test_files.h"
#include "tx_test_support.h"

namespace vn {
namespace {

using test::hex;

// The secp256k1 group order, big-endian.
const Bytes kOrder = hex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");

// n - s for a big-endian s below n.
Bytes order_minus(const Bytes& s) {
    // Subtracts byte by byte from the last one up, as on paper. If the order's byte is 0x41 and
    // that of s is 0x42, d is -1, 255 is stored and 1 is borrowed from the next byte. s must have
    // 32 bytes; a borrow left after the top byte would be lost, hence the need for s below n.
    Bytes out(32);
    int borrow = 0;
    for (int i = 31; i >= 0; --i) {
        int d = int(kOrder[i]) - int(s[i]) - borrow;
        borrow = d < 0 ? 1 : 0;
        out[i] = std::uint8_t(d + 256 * borrow);
    }
    return out;
}

// (n - 1) / 2: the largest low s.
Bytes half_order() {
    // Long division by two from the top byte down, with the remainder carried as 256 into the next
    // byte: 255 gives 127 remainder 1, then 256 + 255 = 511 gives 255 remainder 1. n is odd, so
    // the last remainder of 1 is dropped, and that makes the result (n - 1) / 2.
    Bytes h(32);
    int carry = 0;
    for (int i = 0; i < 32; ++i) {
        int v = carry * 256 + kOrder[i];
        h[i] = std::uint8_t(v / 2);
        carry = v % 2;
    }
    return h;
}

// The compact form is r then s, 32 big-endian bytes each, so the tests can cut out either number
// at a fixed offset; in DER their lengths vary.
Bytes compact_of_der(const Bytes& der) {
    secp256k1_ecdsa_signature sig;
    Bytes compact(64);
    EXPECT_EQ(secp256k1_ecdsa_signature_parse_der(secp_context(), &sig, der.data(), der.size()), 1);
    secp256k1_ecdsa_signature_serialize_compact(secp_context(), compact.data(), &sig);
    return compact;
}

Bytes der_of_compact(const Bytes& compact) {
    secp256k1_ecdsa_signature sig;
    EXPECT_EQ(secp256k1_ecdsa_signature_parse_compact(secp_context(), &sig, compact.data()), 1);
    // 72 bytes is the longest DER signature: a 2-byte header and two integers of 2 + 33 bytes, the
    // 33rd being a leading zero. size goes in as the capacity and comes back as the length
    // written.
    Bytes der(72);
    std::size_t size = der.size();
    secp256k1_ecdsa_signature_serialize_der(secp_context(), der.data(), &size, &sig);
    der.resize(size);
    return der;
}

// libsecp256k1 accepts only low-S signatures in verification, so this also fails for a correct
// signature with a high s. The && order matters: point and sig are uninitialised until their parse
// calls succeed.
bool verifies(const Bytes& der, const Digest32& digest, const std::string& pub_hex) {
    const Bytes pub = from_hex(pub_hex);
    secp256k1_pubkey point;
    secp256k1_ecdsa_signature sig;
    return secp256k1_ec_pubkey_parse(secp_context(), &point, pub.data(), pub.size()) == 1 &&
           secp256k1_ecdsa_signature_parse_der(secp_context(), &sig, der.data(), der.size()) == 1 &&
           secp256k1_ecdsa_verify(secp_context(), &sig, digest.data(), &point) == 1;
}

// There is no bounds check; at + n must not exceed the size of b.
Bytes slice(const Bytes& b, std::size_t at, std::size_t n) {
    return Bytes(b.begin() + at, b.begin() + at + n);
}

TEST(ForkidSighash, BitcoinSvVectors) {
    const nlohmann::json doc = test::read_test_json("wallet/sighash_forkid.json");
    ASSERT_FALSE(doc["vectors"].empty());
    // Each vector is an array: raw transaction, script code, input index, hash type and the
    // expected digest.
    for (const nlohmann::json& v : doc["vectors"]) {
        const std::string label = v.dump().substr(0, 80);
        test::RawTx raw;
        ASSERT_TRUE(test::parse_raw_tx(hex(v[0].get<std::string>()), raw)) << label;
        std::vector<SpendCoin> inputs;
        for (const test::RawInput& in : raw.inputs) {
            SpendCoin c;
            c.txid = test::display_txid(in.txid);
            c.vout = in.vout;
            inputs.push_back(std::move(c));
        }
        SighashTx tx;
        ASSERT_TRUE(sighash_tx_of(inputs, raw.outputs, tx)) << label;
        // The coins carry no version, sequence or lock time, so sighash_tx_of can only fill in
        // defaults. The vector's own values must replace them before hashing, since all three are
        // part of the preimage.
        tx.version = raw.version;
        tx.lock_time = raw.lock_time;
        for (std::size_t i = 0; i < raw.inputs.size(); ++i)
            tx.inputs[i].sequence = raw.inputs[i].sequence;
        const std::size_t index = v[2].get<std::size_t>();
        ASSERT_LT(index, tx.inputs.size()) << label;
        // The type is read as a signed number and converted modulo 2^32, so -1 would become
        // 0xFFFFFFFF; the digest covers all 32 bits.
        const auto type = static_cast<std::uint32_t>(v[3].get<std::int64_t>());
        // The 0 is the value of the spent output; the vectors give no amount.
        Digest32 digest =
            forkid_sighash(tx, tx.inputs[index], hex(v[1].get<std::string>()), 0, type);
        std::reverse(digest.begin(), digest.end());  // shown as a uint256
        EXPECT_EQ(bytes_to_hex(digest.data(), digest.size()), v[4].get<std::string>()) << label;
    }
}

TEST(ForkidSighash, PreimageLayoutOfOneInput) {
    SpendCoin c;
    c.txid = std::string(62, '0') + "ab";
    c.vout = 2;
    c.sats = 5000;
    std::vector<SpendCoin> inputs;
    inputs.push_back(std::move(c));
    SighashTx tx;
    ASSERT_TRUE(sighash_tx_of(inputs, {{4000, Bytes{0x51}}}, tx));
    Hash160 h160;
    h160.fill(0x77);
    const Bytes preimage =
        forkid_preimage(tx, tx.inputs[0], p2pkh_script(h160), 5000, kSighashAllForkid);
    // The fields are version, hashPrevouts, hashSequence, outpoint, script with its length byte,
    // value, sequence, hashOutputs, lock time and hash type, 182 bytes in all. The offsets below
    // are running sums of these: the outpoint starts at 4 + 32 + 32 = 68, the script at 104 and
    // the value at 130.
    ASSERT_EQ(preimage.size(), 4u + 32 + 32 + 36 + 26 + 8 + 4 + 32 + 4 + 4);
    EXPECT_EQ(slice(preimage, 0, 4), hex("01000000"));
    // The display txid ends in ab, so the internal order starts with it; vout 2 follows in
    // little-endian.
    EXPECT_EQ(slice(preimage, 68, 36), hex("ab" + std::string(62, '0') + "02000000"));
    EXPECT_EQ(slice(preimage, 104, 26), hex("1976a914" + std::string(40, '7') + "88ac"));
    // 5000 is 0x1388, stored low byte first.
    EXPECT_EQ(slice(preimage, 130, 8), hex("8813000000000000"));
    EXPECT_EQ(slice(preimage, 138, 4), hex("ffffffff"));
    // The last eight bytes are lock time 0 and the hash type 0x41 widened to four bytes.
    EXPECT_EQ(slice(preimage, preimage.size() - 8, 8), hex("0000000041000000"));
    // hashPrevouts and hashSequence over the one input.
    const Bytes prevout = slice(preimage, 68, 36);
    const Digest32 prevouts = digest_sha256d(prevout.data(), prevout.size());
    EXPECT_EQ(slice(preimage, 4, 32), Bytes(prevouts.begin(), prevouts.end()));
    // With a single input the hashed list of sequences is just these four bytes, as the list of
    // outpoints above is just one outpoint.
    const Bytes sequence = hex("ffffffff");
    const Digest32 sequences = digest_sha256d(sequence.data(), sequence.size());
    EXPECT_EQ(slice(preimage, 36, 32), Bytes(sequences.begin(), sequences.end()));
}

TEST(EcdsaLowS, Rfc6979VectorsComeOutWithLowS) {
    const nlohmann::json doc = test::read_test_json("wallet/rfc6979_secp256k1.json");
    ASSERT_FALSE(doc["vectors"].empty());
    const Bytes h = half_order();
    for (const nlohmann::json& v : doc["vectors"]) {
        const std::string key = v["key"].get<std::string>();
        const std::string message = v["message"].get<std::string>();
        const Bytes published = hex(v["signature"].get<std::string>());
        const Bytes r = slice(published, 0, 32);
        const Bytes high_s = slice(published, 32, 32);
        // Both sides are 32 big-endian bytes, so comparing the vectors byte by byte orders them as
        // numbers. A vector whose s is already low would make the n - s check below wrong.
        ASSERT_GT(high_s, h) << message;  // every published s here is a high one
        const Digest32 digest =
            sha256_bytes(reinterpret_cast<const std::uint8_t*>(message.data()), message.size());

        Bytes der;
        ASSERT_TRUE(ecdsa_sign_low_s(key, digest, der)) << message;
        const Bytes compact = compact_of_der(der);
        // Lowering replaces s by n - s and leaves r alone, since both pairs are valid for the same
        // digest and key. So r must equal the published one, which also shows that the nonce is
        // the one RFC 6979 derives.
        EXPECT_EQ(slice(compact, 0, 32), r) << message;
        EXPECT_EQ(slice(compact, 32, 32), order_minus(high_s)) << message;
        EXPECT_LE(slice(compact, 32, 32), h) << message;
        std::string pub;
        ASSERT_TRUE(pubkey_from_priv(key, pub));
        EXPECT_TRUE(verifies(der, digest, pub)) << message;

        Bytes lowered;
        // The published signature, lowered after the fact, must give the same DER bytes as the
        // signer, so both routes apply one rule.
        ASSERT_TRUE(der_signature_low_s(der_of_compact(published), lowered)) << message;
        EXPECT_EQ(lowered, der) << message;
    }
}

TEST(EcdsaLowS, HalfOrderStaysAndLowSIsKept) {
    const Bytes r = hex("934b1ea10a4b3c1757e2b0c017d0b6143ce3c9a7e6a4a49860d7a6ab210ee3d8");
    // The two values are the ends of the low range: (n - 1) / 2, the largest s that must stay as
    // it is, and 1, the smallest.
    for (const Bytes& s : {half_order(), hex(std::string(63, '0') + "1")}) {
        Bytes compact = r;
        compact.insert(compact.end(), s.begin(), s.end());
        Bytes out;
        ASSERT_TRUE(der_signature_low_s(der_of_compact(compact), out));
        EXPECT_EQ(compact_of_der(out), compact);
    }
    // out starts non-empty, so finding it empty afterwards shows that a refusal clears it.
    Bytes out = {1};
    // The header 30 06 covers six bytes, the two integers of value 1; the final ff lies outside
    // the sequence, and such a trailing byte is refused.
    EXPECT_FALSE(der_signature_low_s(hex("3006020101020101ff"), out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(der_signature_low_s({}, out));
}

TEST(EcdsaLowS, RefusesKeysThatAreNoSecretKey) {
    // Secret keys run from 1 to n - 1, so n is the first value too large. The other entries
    // include wrong lengths and a digit that is not hex.
    const std::string bad_keys[] = {
        std::string(63, '1'),
        std::string(65, '1'),
        std::string(64, '0'),
        "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141",  // n
        std::string(63, '1') + "x",
        ""};
    const Digest32 digest{};
    for (const std::string& key : bad_keys) {
        // Old bytes in der must not survive a refusal, or a caller that ignores the result could
        // use them as a signature.
        Bytes der = {1, 2};
        EXPECT_FALSE(ecdsa_sign_low_s(key, digest, der)) << key;
        EXPECT_TRUE(der.empty()) << key;
    }
}

// googletest builds a new fixture object for each test, but the key comes from a fixed label and
// is therefore the same in each. All coins are locked to it, so one key signs a whole transaction.
class SignInputTest : public ::testing::Test {
  protected:
    test::TestKey key_ = test::test_key("sign input test");

    std::vector<SpendCoin> inputs(std::vector<std::int64_t> sats) {
        std::vector<SpendCoin> list;
        for (std::size_t i = 0; i < sats.size(); ++i) {
            SpendCoin c;
            // The last digit sets the txids apart. It is valid hex only up to index 9; the
            // character after '9' would make the txid unusable.
            c.txid = std::string(63, 'a') + char('0' + i);
            c.vout = std::uint32_t(i);
            c.sats = sats[i];
            c.hash160 = key_.hash160;
            list.push_back(std::move(c));
        }
        return list;
    }
    std::vector<TxOut> pay(std::int64_t sats) { return {{sats, p2pkh_script(Hash160{})}}; }
};

TEST_F(SignInputTest, UnlockingScriptVerifiesAgainstTheDigest) {
    std::vector<SpendCoin> in = inputs({3000, 4000});
    const std::vector<TxOut> out = pay(6970);
    // The coin being signed is an element of the list passed beside it. That works because the
    // digest covers no script_sig: filling in the first input leaves the second one's digest
    // unchanged, and the digests computed again below still match.
    for (SpendCoin& coin : in)
        ASSERT_TRUE(sign_inputs_forkid(coin, in, out, key_.hash160, key_.priv.view(), key_.pub));
    SighashTx tx;
    ASSERT_TRUE(sighash_tx_of(in, out, tx));
    for (std::size_t i = 0; i < in.size(); ++i) {
        const Bytes& script = in[i].script_sig;
        // The length is asserted before script[0] is read and used as an offset.
        ASSERT_GE(script.size(), 2u + 34);
        const std::size_t sig_size = script[0];
        // The first byte counts the DER signature plus the hash type. For 72, the type sits at
        // offset 72, the push of 33 at 73 and the key from 74, 107 bytes in total.
        ASSERT_EQ(script.size(), 1 + sig_size + 1 + 33);
        EXPECT_EQ(script[sig_size], kSighashAllForkid);
        EXPECT_EQ(script[1 + sig_size], 33);
        EXPECT_EQ(bytes_to_hex(slice(script, 2 + sig_size, 33)), key_.pub);
        const Digest32 digest = forkid_sighash(tx, tx.inputs[i], p2pkh_script(key_.hash160),
                                               std::uint64_t(in[i].sats), kSighashAllForkid);
        // The hash type byte is part of the push but not of the DER signature, so it is cut off
        // before parsing.
        EXPECT_TRUE(verifies(slice(script, 1, sig_size - 1), digest, key_.pub)) << i;
    }
    const Bytes raw = serialize_tx(in, out, false);
    // Each input: outpoint 36, length byte, script, sequence 4.
    EXPECT_EQ(raw.size(), 4u + 1 + (41 + in[0].script_sig.size()) + (41 + in[1].script_sig.size()) +
                              1 + 34 + 4);
}

TEST_F(SignInputTest, RefusalsLeaveTheScriptSig) {
    // The first four cases fail on amounts. The last two pay 977 out of 1000, which is accepted
    // with a good key, so only the key can cause their refusal.
    struct Case {
        const char* name;
        std::vector<std::int64_t> in;
        std::int64_t out;
        std::string priv;
        std::string pub;
    } cases[] = {
        {"outputs above inputs", {1000}, 1001, key_.priv.str(), key_.pub},
        {"fee above the rule", {1000}, 976, key_.priv.str(), key_.pub},
        {"negative input value", {-5}, 0, key_.priv.str(), key_.pub},
        {"input sum beyond all money", {kMaxMoneySats, 1}, 100, key_.priv.str(), key_.pub},
        {"key of 63 digits", {1000}, 977, key_.priv.str().substr(1), key_.pub},
        {"public key not hex", {1000}, 977, key_.priv.str(), "zz"},
    };
    for (const Case& c : cases) {
        std::vector<SpendCoin> in = inputs(c.in);
        // A marker byte that no signing would leave behind; finding it unchanged shows that the
        // refused call wrote nothing.
        in[0].script_sig = {0xEE};
        EXPECT_FALSE(sign_inputs_forkid(in[0], in, pay(c.out), key_.hash160, c.priv, c.pub))
            << c.name;
        EXPECT_EQ(in[0].script_sig, Bytes{0xEE}) << c.name;
    }
    // 192 bytes measured: up to fee(226) = 23 may stay with the miners.
    std::vector<SpendCoin> in = inputs({1000});
    // This is the boundary from the other side: 1000 - 977 = 23 passes, while the 976 case above
    // leaves 24 and is refused.
    EXPECT_TRUE(sign_inputs_forkid(in[0], in, pay(977), key_.hash160, key_.priv.view(), key_.pub));
}

// One signer prepared for the whole transaction writes, input by input, the
// very bytes the one-input form writes (the nonce is derived, so equal
// digests give equal signatures); an unprepared or refused signer writes
// nothing.
TEST_F(SignInputTest, PreparedSignerWritesWhatTheOneInputFormWrites) {
    // Two equal lists are needed because both forms write script_sig into the coins they are
    // given.
    std::vector<SpendCoin> one_by_one = inputs({3000, 4000, 5000});
    std::vector<SpendCoin> prepared = inputs({3000, 4000, 5000});
    const std::vector<TxOut> out = pay(11950);
    ForkidTxSigner signer;
    // prepare runs once over all inputs and outputs and must succeed before the first sign.
    ASSERT_TRUE(signer.prepare(prepared, out));
    for (std::size_t i = 0; i < prepared.size(); ++i) {
        ASSERT_TRUE(sign_inputs_forkid(one_by_one[i], one_by_one, out, key_.hash160,
                                       key_.priv.view(), key_.pub));
        ASSERT_TRUE(signer.sign(prepared[i], key_.hash160, key_.priv.view(), key_.pub));
        EXPECT_EQ(prepared[i].script_sig, one_by_one[i].script_sig) << i;
    }

    std::vector<SpendCoin> in = inputs({1000});
    in[0].script_sig = {0xEE};
    ForkidTxSigner unprepared;
    EXPECT_FALSE(unprepared.sign(in[0], key_.hash160, key_.priv.view(), key_.pub));
    ForkidTxSigner refused;
    // 1001 out of 1000 fails the amount check in prepare, and sign must then go on refusing even
    // with a good key.
    EXPECT_FALSE(refused.prepare(in, pay(1001)));
    EXPECT_FALSE(refused.sign(in[0], key_.hash160, key_.priv.view(), key_.pub));
    EXPECT_EQ(in[0].script_sig, Bytes{0xEE});
}

}  // namespace
}  // namespace vn
