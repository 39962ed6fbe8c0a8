// A record signer for tests: a fixed identity private key signs in place of
// the wallet, with the alias's paymail address and a given longcode.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "node/core/settings.h"
#include "node/messaging/record_signing.h"
#include "node/wallet/identity_signing.h"
#include "node/wallet/keys.h"

namespace vn::test {

inline std::string pubkey_of(const std::string& priv) {
    std::string pub;
    EXPECT_TRUE(pubkey_from_priv(priv, pub));
    return pub;
}

inline RecordSigner identity_signer(const std::string& alias, const std::string& identity_priv,
                                    const std::string& longcode) {
    RecordSigner signer;
    signer.alias = alias;
    signer.paymail_address = alias.empty() ? "" : alias + "@" + settings().paymail_domain;
    signer.longcode = longcode;
    signer.sign = [identity_priv](std::string_view text, std::string& pub, std::string& sig,
                                  std::string& error) {
        pub = pubkey_of(identity_priv);
        if (!sign_message_plain(identity_priv, text, sig))
            error = "Trel identity sign failed";
        return error.empty();
    };
    return signer;
}

}  // namespace vn::test
