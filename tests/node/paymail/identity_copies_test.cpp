// Copies of identity certificates: the certificates a transaction carries in
// either carrier, and a revocation of one place reaching every place of the
// same signed text while a re-issued certificate stays untouched.
#include "node/paymail/identity_copies.h"

#include <gtest/gtest.h>

#include <map>

#include "node/core/hash_hex.h"
#include "tests/node/ordinals/inscription_scripts.h"

namespace vn {
namespace {

using nlohmann::json;

// The three places are 64-digit txids. The revocations below name kRevokedPlace and kOtherPlace
// but never kCopyPlace, so a match at kCopyPlace can only come from equal certificate text.
const std::string kSubjectKey = "02" + std::string(64, 'b');
const std::string kRevokedPlace(64, '1');
const std::string kCopyPlace(64, '2');
const std::string kOtherPlace(64, '3');

// Only ts varies between calls: the same ts gives equal certificates, another ts gives a different
// one. Tests that need a revocation or another signature overwrite that member afterwards.
json addr_certificate(std::int64_t ts) {
    return {{"protocol", "VN-Identity"},
            {"type", "id_issue"},
            {"location", "ident"},
            {"house", "Corvel Org"},
            {"kind", "id_addr"},
            {"subject", kSubjectKey},
            {"subject_handle", "alice"},
            {"issuer_name", "Desk"},
            {"seal", std::string(64, 'e')},
            {"handle", "desk"},
            {"actor", "desk"},
            {"ts", ts},
            {"pubkey", "03" + std::string(64, 'a')},
            {"sig", "c2ln"}};
}

// EXPECT is used because ASSERT cannot return from a function with a result. Bad hex fails the
// test, yet the output is still returned.
ChainTxOutput copies_output(const std::string& script_hex) {
    ChainTxOutput output;
    EXPECT_TRUE(hex_to_bytes(script_hex, output.script)) << script_hex;
    return output;
}

std::string copies_inscription_hex(const json& body) {
    return bytes_to_hex(
        test::inscribed_script_bytes(std::string(40, '1'), "application/json", body.dump()));
}

// Builds OP_FALSE OP_RETURN OP_PUSHDATA2, a two-byte length with the low byte first, then the
// text. A text of 400 bytes is 0x0190 and gets the length bytes 90 01. The length field can hold
// at most 65535.
std::string copies_op_return_hex(const json& body) {
    const std::string text = body.dump();
    return "006a4d" +
           bytes_to_hex(Bytes{static_cast<std::uint8_t>(text.size() & 0xff),
                              static_cast<std::uint8_t>(text.size() >> 8)}) +
           bytes_to_hex(Bytes(text.begin(), text.end()));
}

TEST(IdentityCopies, ATransactionCarriesItsCertificatesInEitherCarrier) {
    const json in_op_return = addr_certificate(100);
    const json inscribed = addr_certificate(200);
    json revocation = addr_certificate(300);
    revocation["type"] = "id_revoke";
    ChainTx tx;
    // The last three outputs must add nothing: a revocation, a JSON inscription that is no
    // certificate, and a plain P2PKH script. The exact comparison also fixes the order of the
    // result to that of the outputs.
    tx.outputs = {copies_output(copies_op_return_hex(in_op_return)),
                  copies_output(copies_inscription_hex(inscribed)),
                  copies_output(copies_inscription_hex(revocation)),
                  copies_output(copies_inscription_hex(json{{"p", "bsv-20"}})),
                  copies_output("76a914" + std::string(40, '1') + "88ac")};
    EXPECT_EQ(tx_certificate_contents(tx),
              (std::vector<std::string>{certificate_content(in_op_return),
                                        certificate_content(inscribed)}));
    EXPECT_TRUE(tx_certificate_contents(ChainTx{}).empty());

    // A copy keeps its signed text whatever else changes around it; a new
    // issue time is a new certificate.
    json copy = addr_certificate(100);
    copy["sig"] = "b3RoZXI=";
    copy["extra"] = true;
    EXPECT_EQ(certificate_content(copy), certificate_content(in_op_return));
    EXPECT_NE(certificate_content(addr_certificate(101)), certificate_content(in_op_return));
}

TEST(IdentityCopies, ARevocationOfAnyPlaceOfTheSameCertificateApplies) {
    const json revoked = addr_certificate(100);
    // What each revoked transaction carried. kOtherPlace carried no certificate, so its row has no
    // text that a copy could equal.
    std::map<std::string, std::vector<std::string>> places = {
        {kRevokedPlace, {certificate_content(revoked)}}, {kOtherPlace, {}}};
    std::vector<std::string> looked_up;
    // The explicit return type keeps the result a reference into the map; a deduced one would be a
    // copy. The call also records each txid asked for, which the end of the test relies on.
    const IdPlaceContents contents =
        [&](const std::string& txid) -> const std::vector<std::string>& {
        looked_up.push_back(txid);
        return places[txid];
    };
    const std::vector<IdRevocation> list = {{kRevokedPlace, 120, "id_addr", kSubjectKey, "arch"},
                                            {kOtherPlace, 130, "id_addr", kSubjectKey, "arch2"}};
    struct Case {
        const char* what;
        json record;
        std::string place;
        std::string kind;
        std::optional<std::string> revoker;
    };
    // Times 110 and 125 lie on either side of the first row's 120, and both are below the second
    // row's 130. Neither is revoked, since their signed text differs from the one at
    // kRevokedPlace.
    const Case cases[] = {
        {"the revoked place itself", revoked, kRevokedPlace, "id_addr", "arch"},
        {"a copy at a new place", revoked, kCopyPlace, "id_addr", "arch"},
        {"another certificate of that kind", addr_certificate(110), kCopyPlace, "id_addr",
         std::nullopt},
        {"a re-issue after the revocation", addr_certificate(125), kCopyPlace, "id_addr",
         std::nullopt},
        {"another kind", revoked, kCopyPlace, "id_bank", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<IdRevocation> found =
            certificate_revocation(list, c.record, c.place, kSubjectKey, c.kind,
                                   c.record["ts"].get<std::int64_t>(), contents);
        ASSERT_EQ(found.has_value(), c.revoker.has_value());
        if (found) {
            EXPECT_EQ(found->revoker, *c.revoker);
            // The result names the place that was asked about, so for the copy it is kCopyPlace
            // and not the place listed in the revocation.
            EXPECT_EQ(found->origin, c.place);
        }
    }
    // Rows for another subject never cost a lookup of their place.
    looked_up.clear();
    // The subject differs from kSubjectKey only in its prefix, 03 for 02. The other arguments are
    // those of the revoked copy above, so the subject alone decides.
    EXPECT_FALSE(certificate_revocation(list, revoked, kCopyPlace, "03" + std::string(64, 'b'),
                                        "id_addr", 100, contents));
    EXPECT_TRUE(looked_up.empty());
}

}  // namespace
}  // namespace vn
