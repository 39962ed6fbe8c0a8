// The normal form of a payment destination.
#include <gtest/gtest.h>

#include "node/core/settings.h"
#include "node/wallet/wallet_file_json.h"

namespace vn {
namespace {

TEST(ContactDest, NormalForm) {
    const std::string domain = settings().paymail_domain;
    // The rows below append the domain after an "@", so an empty one would leave them testing
    // something else.
    ASSERT_FALSE(domain.empty());
    std::string upper_domain = domain;
    for (char& c : upper_domain)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    // Second row traced: the outer whitespace goes, then the leading "$@", then the own domain
    // whatever its case, and "Bob" becomes "bob". The domain must end the text, so "carol" keeps
    // hers. Addresses keep their capitals because Base58 is case-sensitive.
    struct Case {
        std::string text;
        std::string normal;
    } cases[] = {
        {"@@MixedCase@" + domain, "mixedcase"},
        {" \t$@Bob@" + upper_domain + "\r\n", "bob"},
        {"alice", "alice"},
        {"Alice@Other.Example", "alice@other.example"},
        {"carol@" + domain + ".evil", "carol@" + domain + ".evil"},
        {"1FsSia9rv4NeEwvJ2GvXrX7LyxYspbN2mo", "1FsSia9rv4NeEwvJ2GvXrX7LyxYspbN2mo"},
        {"  @1FsSia9rv4NeEwvJ2GvXrX7LyxYspbN2mo ", "1FsSia9rv4NeEwvJ2GvXrX7LyxYspbN2mo"},
        {"1ShortButUpper", "1shortbutupper"},  // 14 characters: not taken for an address
        {"@$@$", ""},
        {"@ $ @", "$ @"},  // only the leading run goes
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalize_contact_dest(c.text), c.normal) << c.text;
}

}  // namespace
}  // namespace vn
