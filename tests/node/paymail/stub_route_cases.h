// The local paymail host's world for tests: a data folder with a names file,
// fixed outside sources, and the table of requests with the exact answers
// the host must give. The router test and the TLS test share it.
#pragma once

#include <string>
#include <vector>

#include "node/core/data_dir.h"
#include "node/core/settings.h"
#include "node/paymail/paymail_stub_sources.h"
#include "node/paymail/paymail_stub_view.h"
#include "platform/durable_file.h"
#include "support/test_files.h"

namespace vn::stubtest {

// The generator point of secp256k1 (compressed) and its well-known address.
inline const std::string kKeyG =
    "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798";
inline const std::string kAddressG = "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH";
// The output script expected for a payment to alice and to bob alike. Alice's entry names
// kAddressG and bob's has only kKeyG, so both ways must lead to the same script.
inline const std::string kScriptG = "76a914751e76e8199196d454941c45d1b3a323f1433bd688ac";
// 66 hex digits, the length of a compressed public key, in lower case. The route table also asks
// with the letters in upper case and expects this form back.
inline const std::string kAliceKey = "02" + std::string(64, 'a');
// The answers repeat this text unchanged for alice. For bob the source returns an empty string,
// and his answers then have no ordAddress field at all.
inline const std::string kOrdAddress = "1OrdAddressOfAliceForTestsOnlyx";

inline std::string names_file_text() {
    // Three kinds of entry: alice with key and address, bob with a key and an empty address, and
    // "broken", which is no object and must be answered as an unknown handle. The role is written
    // "Dev" here while the quota answer gives "dev".
    return R"({"host_role": "Dev", "self": "Alice", "names": {)"
           R"("alice": {"pubkey": ")" +
           kAliceKey + R"(", "address": ")" + kAddressG +
           R"("},)"
           R"("bob": {"pubkey": ")" +
           kKeyG +
           R"(", "address": ""},)"
           R"("broken": "not an object"}})";
}

// A temporary data folder holding the names file, loaded into the stub view
// with the role captured, and sources that answer without a wallet.
class StubWorld {
  public:
    // env_ can use dir_.path() because dir_ is declared first and members are built in that order.
    StubWorld() : env_("LOCALAPPDATA", dir_.path().c_str()) {
        vn::testing::reset_settings_for_tests();
        // Inside the class this is the member data_dir() below, which hides the free function of
        // the same name. The two must agree on the folder, or the loader would not find the file.
        make_private_dirs(data_dir());
        write_file_text(dir_.path() + "/VelkoNode/velkonode_paymail.json", names_file_text());
        // The file has to be on disk before this load, and the role is captured after it.
        load_paymail_names();
        capture_stub_host_role();
        StubHostSources sources;
        sources.labels_for_pubkey = [](const std::string& key) {
            // An exact, case-sensitive match: a labels request with the upper-case key finds
            // "alice" only if the host lowers the key before asking.
            return key == kAliceKey ? std::vector<std::string>{"alice"}
                                    : std::vector<std::string>{};
        };
        sources.avatar_for_alias = [](const std::string&) { return std::string(); };
        sources.ord_address_for_alias = [](const std::string& alias) {
            return alias == "alice" ? kOrdAddress : std::string();
        };
        sources.registry_ord_avatar = [](const std::string&) { return std::string(); };
        // This source takes no alias. Alice's profile must show abc_0, since the two avatar
        // sources above return nothing, while bob's must stay empty, so the host has to use it for
        // its own alias only.
        sources.wallet_ord_avatar = [] { return std::string("abc_0"); };
        sources.identity_pubkey = [] { return std::string(); };
        sources.own_alias = [] { return std::string("Alice"); };
        vn::testing::set_stub_host_sources_for_tests(sources);
    }
    // The body runs before the members are destroyed, so sources and view are reset while the
    // folder and the variable still exist.
    ~StubWorld() {
        vn::testing::reset_stub_host_sources_for_tests();
        vn::testing::reset_stub_view_for_tests();
    }
    const std::string& path() const { return dir_.path(); }
    std::string data_dir() const { return dir_.path() + "/VelkoNode"; }

  private:
    // Keep this above env_: the variable is set from the folder's path, and on the way out env_ is
    // destroyed first.
    vn::test::TempDir dir_;
    vn::test::ScopedEnv env_;
};

struct RouteCase {
    std::string method;
    // Goes into the request line as it stands, so escapes such as %40 reach the host undecoded.
    std::string target;
    std::string body;  // sent with POST
    int status;
    // The full text of the answer, where layout counts: errors are compact on one line, the other
    // answers are indented by two spaces with their keys in sorted order.
    std::string answer;
};

inline std::string error_body(const std::string& text) {
    // The text is inserted without escaping, so it must hold no quote or backslash.
    return R"({"error":")" + text + R"("})";
}

inline std::string pki_body(const std::string& alias, const std::string& key) {
    // The domain is fixed in lower case, so a request for VelkoNode.io must still be answered with
    // velkonode.io.
    return "{\n  \"bsvalias\": \"1.0\",\n  \"handle\": \"" + alias +
           "@velkonode.io\",\n  \"pubkey\": \"" + key + "\"\n}";
}

inline std::string capabilities_body(int port) {
    // The port is that of the running host, so the caller passes it in and the expected URLs
    // follow it.
    const std::string base = "https://127.0.0.1:" + std::to_string(port);
    // Used for two entries, "pki" as it is and another with /{pubkey} appended. The braces are
    // literal text for the client to fill in.
    const std::string id = base + "/api/bsvalias/id/{alias}@{domain.tld}";
    // Also stands under two entries. The route behind it answers GET with an address and POST with
    // an output script.
    const std::string address = base + "/api/bsvalias/address/{alias}@{domain.tld}";
    // Keys are sorted as text, digits before letters, so a new capability has to be added at its
    // sorted place.
    return "{\n  \"bsvalias\": \"1.0\",\n  \"capabilities\": {\n"
           "    \"0c4339ef99c2f5cc\": \"" +
           id +
           "\",\n"
           "    \"759684b1a7631987\": \"" +
           address +
           "\",\n"
           "    \"a9f510c16bba\": \"" +
           id +
           "/{pubkey}\",\n"
           "    \"f12f968c92d6\": \"" +
           base +
           "/api/bsvalias/public-profile/{alias}@{domain.tld}\",\n"
           "    \"paymentDestination\": \"" +
           address +
           "\",\n"
           "    \"pki\": \"" +
           id + "\"\n  }\n}";
}

// Every row of the host's route table with the world above.
inline std::vector<RouteCase> route_cases(int port) {
    const std::string alice_pki = pki_body("alice", kAliceKey);
    const std::string upper_key = "02" + std::string(64, 'A');
    return {
        {"GET", "/.well-known/bsvalias", "", 200, capabilities_body(port)},
        {"GET", "/.well-known/bsvalias/?x=1", "", 200, capabilities_body(port)},
        {"POST", "/.well-known/bsvalias", "{}", 405, error_body("GET only")},
        {"PUT", "/.well-known/bsvalias", "", 405, error_body("GET or POST")},
        {"get", "/.well-known/bsvalias", "", 405, error_body("GET or POST")},
        {"GET", "/api/paymail/quota", "", 200,
         "{\n  \"domain\": \"velkonode.io\",\n  \"limit\": 20,\n  \"role\": \"dev\",\n  \"used\": "
         "0\n}"},
        {"POST", "/api/paymail/quota", "", 405, error_body("GET only")},
        {"GET", "/api/paymail/labels/" + upper_key, "", 200,
         "{\n  \"labels\": [\n    \"alice\"\n  ],\n  \"limit\": 20,\n  \"pubkey\": \"" + kAliceKey +
             "\"\n}"},
        {"POST", "/api/paymail/labels/x", "", 405, error_body("GET only")},
        {"GET", "/api/bsvalias/id/ALICE@velkonode.io", "", 200, alice_pki},
        {"GET", "/api/bsvalias/id/alice%40velkonode.io", "", 200, alice_pki},
        {"GET", "/api/bsvalias/id/alice%2540VelkoNode.io", "", 200, alice_pki},
        {"GET", "/api/bsvalias/id/alice@other.io", "", 404, error_body("unknown paymail host")},
        {"GET", "/api/bsvalias/id/@velkonode.io", "", 400, error_body("paymail required")},
        {"GET", "/api/bsvalias/id/alice@", "", 400, error_body("paymail required")},
        {"POST", "/api/bsvalias/id/alice@velkonode.io", "", 405, error_body("GET only")},
        {"GET", "/api/bsvalias/id/carol@velkonode.io", "", 404, error_body("unknown handle")},
        {"GET", "/api/bsvalias/id/broken@velkonode.io", "", 404, error_body("unknown handle")},
        {"GET", "/api/bsvalias/id/alice@velkonode.io/" + upper_key, "", 200, alice_pki},
        {"GET", "/api/bsvalias/id/alice@velkonode.io/03ff", "", 404,
         error_body("pubkey does not match")},
        {"GET", "/alice@velkonode.io/id", "", 200, alice_pki},
        {"POST", "/alice@velkonode.io/id", "", 405, error_body("GET only")},
        {"GET", "/x/@velkonode.io/id", "", 400, error_body("paymail required")},
        {"GET", "/alice@other.io/id", "", 404, error_body("unknown paymail host")},
        {"GET", "/carol@velkonode.io/id", "", 404, error_body("unknown handle")},
        {"GET", "/api/other/alice@velkonode.io/id", "", 404, error_body("not found")},
        {"GET", "/api/bsvalias/public-profile/alice@velkonode.io", "", 200,
         "{\n  \"avatar\": \"https://ordinals.gorillapool.io/content/abc_0\",\n  \"name\": "
         "\"alice\",\n"
         "  \"ord\": \"abc_0\",\n  \"ordAddress\": \"" +
             kOrdAddress + "\",\n  \"paymail\": \"alice@velkonode.io\"\n}"},
        {"GET", "/api/bsvalias/public-profile/bob@velkonode.io", "", 200,
         "{\n  \"avatar\": \"\",\n  \"name\": \"bob\",\n  \"paymail\": \"bob@velkonode.io\"\n}"},
        {"POST", "/api/bsvalias/public-profile/bob@velkonode.io", "", 405, error_body("GET only")},
        {"GET", "/api/bsvalias/public-profile/carol@velkonode.io", "", 404,
         error_body("unknown handle")},
        {"GET", "/api/bsvalias/public-profile/bob@x.io", "", 404,
         error_body("unknown paymail host")},
        {"GET", "/api/bsvalias/address/alice@velkonode.io", "", 200,
         "{\n  \"address\": \"" + kAddressG +
             "\",\n  \"handle\": \"alice@velkonode.io\",\n  \"ordAddress\": \"" + kOrdAddress +
             "\"\n}"},
        {"GET", "/api/bsvalias/address/bob@velkonode.io", "", 200,
         "{\n  \"address\": \"" + kAddressG + "\",\n  \"handle\": \"bob@velkonode.io\"\n}"},
        {"GET", "/api/bsvalias/address/carol@velkonode.io", "", 404, error_body("unknown handle")},
        {"POST", "/api/bsvalias/address/alice@velkonode.io", R"({"satoshis":500})", 200,
         "{\n  \"output\": \"" + kScriptG + "\"\n}"},
        {"POST", "/api/bsvalias/address/bob@velkonode.io", "anything at all", 200,
         "{\n  \"output\": \"" + kScriptG + "\"\n}"},
        {"POST", "/api/bsvalias/address/carol@velkonode.io", "", 404,
         error_body("no payment output")},
        {"GET", "/api/bsvalias/address/alice@other.io", "", 404,
         error_body("unknown paymail host")},
        {"GET", "/api/bsvalias/address/nobody", "", 400, error_body("paymail required")},
        {"GET", "/", "", 404, error_body("not found")},
    };
}

// The request text a client sends for a case.
inline std::string request_text(const RouteCase& c) {
    std::string text = c.method + " " + c.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // A case without a body sends no length header, even when the method is POST. For
    // {"satoshis":500} the header says 16.
    if (!c.body.empty())
        text += "Content-Length: " + std::to_string(c.body.size()) + "\r\n";
    // The empty line ends the headers and is needed even when no body follows.
    return text + "\r\n" + c.body;
}

}  // namespace vn::stubtest
