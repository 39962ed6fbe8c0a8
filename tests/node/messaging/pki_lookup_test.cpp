// The operator's key lookup against the loopback fake network (keys set through
// its control API, requests counted by it), the 30-minute cache, unreachable
// and failing services, and redirects served by a small loopback server.
#include "node/messaging/pki_lookup.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>

#include "node/core/data_dir.h"
#include "node/core/hash_hex.h"
#include "node/core/http_client.h"
#include "node/core/settings.h"
#include "node/paymail/paymail_stub_view.h"
#include "platform/durable_file.h"
#include "support/test_files.h"

extern char** environ;

namespace vn {
namespace {

using nlohmann::json;

// The fake network as a child process; it exits when its standard input closes.
class FakeNet {
  public:
    FakeNet() {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string server = std::string(VN_TEST_DATA_DIR) + "/../fakenet/server.mjs";
        char* argv[] = {const_cast<char*>("node"), server.data(),
                        const_cast<char*>("--exit-with-stdin"), nullptr};
        if (posix_spawnp(&pid_, "node", &actions, nullptr, argv, environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        FILE* ready = fdopen(out[0], "r");
        char line[8192];
        if (pid_ > 0 && ready && fgets(line, sizeof line, ready)) {
            info_ = json::parse(line, nullptr, false);
        }
        if (ready)
            fclose(ready);
    }
    ~FakeNet() {
        if (stdin_ >= 0)
            close(stdin_);
        if (pid_ > 0)
            waitpid(pid_, nullptr, 0);
    }
    FakeNet(const FakeNet&) = delete;
    FakeNet& operator=(const FakeNet&) = delete;

    bool ready() const { return info_.is_object() && info_.contains("settings"); }
    const json& settings_override() const { return info_.at("settings"); }

    json control(const std::string& method, const std::string& path, const json& body = {}) {
        HttpRequest r;
        r.method = method == "POST" ? HttpMethod::Post : HttpMethod::Get;
        r.url = info_.at("base").get<std::string>() + "/__control" + path;
        if (r.method == HttpMethod::Post) {
            r.body = body.dump();
            r.headers = {"Content-Type: application/json"};
        }
        HttpResponse response = http_request(r);
        EXPECT_TRUE(response.status_ok())
            << path << ": " << response.status << " " << response.body;
        return json::parse(response.body, nullptr, false);
    }
    int pki_requests() {
        json counts = control("GET", "/counts");
        return counts["routes"].value("operator.pki", 0);
    }

  private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    json info_;
};

constexpr const char* kAliceKey =
    "023dabe3bcd191707dd35d91242c931e52176619136eec8c7599fbc8cd69199596";
constexpr const char* kBobKey =
    "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798";
constexpr const char* kAliceUncompressed =
    "043dabe3bcd191707dd35d91242c931e52176619136eec8c7599fbc8cd691995966fe209ef4ab6d41f7085a80a6"
    "16c049afb5f24badc8482af7eac130e57920a28";

class PkiLookup : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { fake_ = new FakeNet(); }
    static void TearDownTestSuite() {
        delete fake_;
        fake_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(fake_->ready()) << "the fake network did not start (is node installed?)";
        std::string error;
        ASSERT_TRUE(apply_settings_json(fake_->settings_override().dump(), error)) << error;
        fake_->control("POST", "/reset", {{"scope", "all"}});
        testing::clear_pki_cache_for_tests();
    }
    void TearDown() override {
        testing::clear_pki_cache_for_tests();
        testing::reset_settings_for_tests();
    }

    static FakeNet* fake_;
};

FakeNet* PkiLookup::fake_ = nullptr;

TEST_F(PkiLookup, FoundKeysAreCachedForThirtyMinutes) {
    fake_->control("POST", "/pki", {{"handle", "alice"}, {"pubkey", kAliceKey}});
    EXPECT_EQ(pki_pubkey_for_handle(" @Alice ", ""), kAliceKey);
    EXPECT_EQ(fake_->pki_requests(), 1);
    EXPECT_EQ(pki_pubkey_for_handle("alice", "alice@fakenet.test"), kAliceKey);
    EXPECT_TRUE(pubkey_matches_handle("ALICE", kAliceUncompressed, ""));
    EXPECT_EQ(fake_->pki_requests(), 1);  // answered from the cache
    testing::age_pki_cache_for_tests(std::chrono::minutes(30));
    EXPECT_EQ(pki_pubkey_for_handle("alice", ""), kAliceKey);
    EXPECT_EQ(fake_->pki_requests(), 2);
}

TEST_F(PkiLookup, UncompressedAnswersAreStoredCompressed) {
    fake_->control("POST", "/pki", {{"handle", "alice"}, {"pubkey", kAliceUncompressed}});
    EXPECT_EQ(pki_pubkey_for_handle("alice", ""), kAliceKey);
    EXPECT_TRUE(pubkey_matches_handle("alice", kAliceKey, ""));
}

TEST_F(PkiLookup, MissesAreNotCached) {
    EXPECT_EQ(pki_lookup_handle("alice", "").status, KeyLookup::NotFound);
    EXPECT_EQ(pki_lookup_handle("alice", "").status, KeyLookup::NotFound);
    EXPECT_EQ(fake_->pki_requests(), 2);
    EXPECT_FALSE(pubkey_matches_handle("alice", kAliceKey, ""));
    // A paymail of the handle at another domain never reaches the service.
    fake_->control("POST", "/pki", {{"handle", "alice"}, {"pubkey", kAliceKey}});
    EXPECT_EQ(pki_lookup_handle("alice", "alice@elsewhere.example").status, KeyLookup::NotFound);
    EXPECT_EQ(pki_lookup_handle("", "").status, KeyLookup::NotFound);
    EXPECT_EQ(fake_->pki_requests(), 3);
}

TEST_F(PkiLookup, FailingServiceCannotTellYet) {
    fake_->control("POST", "/pki", {{"handle", "alice"}, {"pubkey", kAliceKey}});
    struct Case {
        int status;
        KeyLookup expected;
    };
    const Case cases[] = {
        {500, KeyLookup::Unavailable}, {503, KeyLookup::Unavailable}, {429, KeyLookup::Unavailable},
        {302, KeyLookup::Unavailable},  // a redirect without a target
        {204, KeyLookup::Unavailable}, {403, KeyLookup::Unavailable}, {400, KeyLookup::NotFound},
        {404, KeyLookup::NotFound}};
    for (const Case& c : cases) {
        fake_->control("POST", "/fail", {{"route", "operator.pki"}, {"status", c.status}});
        PkiAnswer answer = pki_lookup_handle("alice", "");
        EXPECT_EQ(answer.status, c.expected) << c.status;
        EXPECT_EQ(answer.pubkey, "") << c.status;
    }
    fake_->control("POST", "/fail",
                   {{"route", "operator.pki"}, {"status", 200}, {"body", "<html>"}});
    EXPECT_EQ(pki_lookup_handle("alice", "").status, KeyLookup::Unavailable);
    // An answer that does not read as a key of the asked handle is no "no":
    // the lookup is made again, and no key of it is kept.
    const auto named = [](json handle, const char* pubkey) {
        return json{{"handle", std::move(handle)}, {"pubkey", pubkey}}.dump();
    };
    const std::vector<std::string> odd_bodies = {R"({"handle":"alice@fakenet.test","pubkey":"zz"})",
                                                 R"({"handle":"alice@fakenet.test","pubkey":null})",
                                                 R"({"handle":"alice@fakenet.test","pubkey":5})",
                                                 "{}",
                                                 "[]",
                                                 "7",
                                                 json{{"pubkey", kBobKey}}.dump(),
                                                 named(nullptr, kBobKey),
                                                 named(5, kBobKey),
                                                 named("bob@fakenet.test", kAliceKey),
                                                 named("bob@fakenet.test", kBobKey),
                                                 named("alice", kBobKey),
                                                 named("alice@elsewhere.test", kBobKey),
                                                 named("alice@fakenet.test@fakenet.test", kBobKey)};
    for (const std::string& body : odd_bodies) {
        fake_->control("POST", "/fail",
                       {{"route", "operator.pki"}, {"status", 200}, {"body", body}});
        EXPECT_EQ(pki_lookup_handle("alice", "").status, KeyLookup::Unavailable) << body;
    }
    // Once the service answers again the key is there.
    EXPECT_EQ(pki_lookup_handle("alice", "").pubkey, kAliceKey);
    EXPECT_EQ(pubkey_binding("alice", kBobKey, ""), KeyLookup::NotFound);
}

TEST_F(PkiLookup, UnreachableServiceCannotTellYet) {
    std::string error;
    ASSERT_TRUE(
        apply_settings_json(R"({"operator": {"origin": "http://127.0.0.1:1/operator"}})", error));
    PkiAnswer answer = pki_lookup_handle("alice", "");
    EXPECT_EQ(answer.status, KeyLookup::Unavailable);
    EXPECT_EQ(pubkey_binding("alice", kAliceKey, ""), KeyLookup::Unavailable);
}

// A handle from a record is sent as one path segment, whatever bytes it
// holds: a handle that would read as another user's path once sent as it is
// finds no key, rather than that user's.
TEST_F(PkiLookup, AHandleIsAskedForAsItIsSpelled) {
    fake_->control("POST", "/pki", {{"handle", "mallory"}, {"pubkey", kAliceKey}});
    EXPECT_EQ(pki_lookup_handle("mallory", "").pubkey, kAliceKey);
    for (const char* handle : {"alice/../mallory", "mallory@fakenet.test#alice", "mallor%79"}) {
        const PkiAnswer answer = pki_lookup_handle(handle, "");
        EXPECT_EQ(answer.status, KeyLookup::NotFound) << handle;
        EXPECT_EQ(answer.pubkey, "") << handle;
    }
}

// The key service may name the key "pubkey" or "publicKey"; the first that
// is a text counts. The handle it names is compared as handles are, letter
// case aside.
TEST_F(PkiLookup, AnswersNameTheKeyEitherWay) {
    const std::string bodies[] = {
        std::string(R"({"handle":"alice@fakenet.test","publicKey":")") + kAliceUncompressed + "\"}",
        std::string(R"({"handle":"alice@fakenet.test","pubkey":5,"publicKey":")") + kAliceKey +
            "\"}",
        std::string(R"({"handle":"ALICE@FakeNet.test","pubkey":")") + kAliceKey +
            R"(","publicKey":"zz"})",
    };
    for (const std::string& body : bodies) {
        testing::clear_pki_cache_for_tests();
        fake_->control("POST", "/fail",
                       {{"route", "operator.pki"}, {"status", 200}, {"body", body}});
        const PkiAnswer answer = pki_lookup_handle("alice", "");
        EXPECT_EQ(answer.status, KeyLookup::Found) << body;
        EXPECT_EQ(answer.pubkey, kAliceKey) << body;
    }
}

TEST(SplitPaymail, Parts) {
    struct Case {
        const char* text;
        const char* name;
        const char* domain;
    };
    const Case cases[] = {
        {" alice@fakenet.test ", "alice", "fakenet.test"},
        {"a@b@c", "a", "b@c"},
        {"@fakenet.test", "", ""},
        {"alice@", "", ""},
        {"alice", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        std::string name = "x";
        std::string domain = "y";
        split_paymail(c.text, name, domain);
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(domain, c.domain) << c.text;
    }
}

// Answers each connection with the response its request path maps to.
class LoopbackServer {
  public:
    explicit LoopbackServer(std::map<std::string, std::string> responses)
        : responses_(std::move(responses)) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            return;
        }
        port_ = ntohs(addr.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        if (thread_.joinable())
            thread_.join();
    }
    int port() const { return port_; }
    int requests() const { return requests_; }

  private:
    void serve() {
        while (!stop_) {
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0)
                return;
            char buf[4096];
            ssize_t n = recv(c, buf, sizeof buf - 1, 0);
            std::string request(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
            std::size_t a = request.find(' ');
            std::size_t b = request.find(' ', a + 1);
            std::string path = a == std::string::npos ? "" : request.substr(a + 1, b - a - 1);
            ++requests_;
            auto it = responses_.find(path);
            std::string response = it != responses_.end()
                                       ? it->second
                                       : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            send(c, response.data(), response.size(), MSG_NOSIGNAL);
            close(c);
        }
    }

    std::map<std::string, std::string> responses_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::thread thread_;
};

std::string redirect_to(const std::string& location) {
    return "HTTP/1.1 302 Found\r\nLocation: " + location +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

TEST(PkiRedirects, NeverFollowedEvenWithinTheSameHost) {
    const std::string key_body = std::string(R"({"pubkey":")") + kAliceKey + "\"}";
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                           std::to_string(key_body.size()) + "\r\nConnection: close\r\n\r\n" +
                           key_body;
    LoopbackServer target({{"/key", ok}});
    const std::string same = "http://127.0.0.1:" + std::to_string(target.port());
    LoopbackServer origin({
        {"/other-port", redirect_to(same + "/key")},
        {"/relative", redirect_to("/key")},
        {"/other-host", redirect_to("http://localhost:" + std::to_string(target.port()) + "/key")},
        {"/key", ok},
    });
    const std::string base = "http://127.0.0.1:" + std::to_string(origin.port());
    struct Case {
        std::string url;
        PkiFetch expected;
    };
    const Case cases[] = {
        {base + "/key", PkiFetch::Ok},
        {base + "/relative", PkiFetch::Unavailable},
        {base + "/other-port", PkiFetch::Unavailable},
        {base + "/other-host", PkiFetch::Unavailable},
        {base + "/missing", PkiFetch::Refused},
    };
    for (const Case& c : cases) {
        json answer;
        EXPECT_EQ(pki_fetch_json(c.url, answer), c.expected) << c.url;
        if (c.expected == PkiFetch::Ok) {
            EXPECT_EQ(answer.value("pubkey", ""), kAliceKey);
        }
    }
    EXPECT_EQ(target.requests(), 0);
}

}  // namespace
}  // namespace vn

namespace vn {
namespace {

// The parsed keys kept beside the key answers: the point of a stored key is
// the key itself, and nothing is known of other keys or after a clear.
TEST(KnownIdentityPoint, PointsOfStoredKeysOnly) {
    testing::clear_pki_cache_for_tests();
    const std::string stored = "02" + std::string(64, 'f');  // x above the field prime
    const std::string real = "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798";
    testing::put_pki_cache_for_tests("known", real);
    testing::put_pki_cache_for_tests("odd", stored);
    secp256k1_pubkey point;
    ASSERT_TRUE(known_identity_point(real, point));
    std::uint8_t out[33];
    std::size_t size = sizeof out;
    ASSERT_EQ(secp256k1_ec_pubkey_serialize(secp256k1_context_static, out, &size, &point,
                                            SECP256K1_EC_COMPRESSED),
              1);
    EXPECT_EQ(bytes_to_hex(out, size), real);
    EXPECT_FALSE(known_identity_point(stored, point));
    EXPECT_FALSE(known_identity_point(
        "0379be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798", point));
    testing::clear_pki_cache_for_tests();
    EXPECT_FALSE(known_identity_point(real, point));
}

}  // namespace
}  // namespace vn

namespace vn {
namespace {

// Back to the default names stamp margin, no names view, an empty key cache
// and the default settings.
void forget_names_and_keys() {
    testing::set_stub_stamp_margin_for_tests(-1);
    testing::reset_stub_view_for_tests();
    testing::clear_pki_cache_for_tests();
    testing::reset_settings_for_tests();
}

// Lookups look at the local names file only every few milliseconds, yet a key
// another process writes there is still seen by a lookup soon after, and a
// lookup in another data folder, or after the cache was cleared, reads the
// names at once.
TEST(PkiLocalNames, ChangesOfTheNamesFileAreSeen) {
    std::string error;
    ASSERT_TRUE(apply_settings_json(
        R"({"operator": {"origin": "http://127.0.0.1:1/operator", "domain": "fakenet.test",
                         "paymail_domain": "fakenet.test"}})",
        error))
        << error;
    testing::set_stub_stamp_margin_for_tests(0);
    const test::TempDir first;
    const test::TempDir second;
    const auto write_names = [](const test::TempDir& dir, const std::string& key) {
        ASSERT_TRUE(make_private_dirs(dir.path() + "/VelkoNode"));
        ASSERT_TRUE(write_file_atomic(dir.path() + "/VelkoNode/velkonode_paymail.json",
                                      json{{"names", {{"alice", {{"pubkey", key}}}}}}.dump()));
    };
    write_names(first, "k1");
    write_names(second, "k2");
    {
        const test::ScopedEnv env("LOCALAPPDATA", first.path().c_str());
        testing::clear_pki_cache_for_tests();
        EXPECT_EQ(pki_pubkey_for_handle("alice", ""), "k1");
        // Clearing the cache clears what this thread remembers of the last
        // look at the names as well: the next lookup looks again at once.
        write_names(first, "k4");
        testing::clear_pki_cache_for_tests();
        EXPECT_EQ(pki_pubkey_for_handle("alice", ""), "k4");
    }
    {
        const test::ScopedEnv env("LOCALAPPDATA", second.path().c_str());
        EXPECT_EQ(pki_pubkey_for_handle("alice", ""), "k2");
        write_names(second, "k3");
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::string key;
        while ((key = pki_pubkey_for_handle("alice", "")) != "k3" &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_EQ(key, "k3");
    }
    forget_names_and_keys();
}

// Record checks ask for the same signers' bindings again and again; each
// answer follows the cache, the local names, the data folder and the paymail
// domain as they are at the moment of asking, whatever was asked before; the
// kept binding a record check takes its key's point from stands exactly as
// long.
TEST(PkiBindings, EachAnswerFollowsWhatChangedSinceTheLast) {
    // G and 2G: keys whose points parse.
    const std::string k1 = "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798";
    const std::string k2 = "02c6047f9441ed7d6d3045406e95c07cd85c778e4b8cef3ca7abac09b95c709ee5";
    // Whether the binding this thread kept for bob stands with the key, and
    // then gives the key's own point.
    const auto stands = [](const std::string& key, std::string_view paymail = "") {
        secp256k1_pubkey point;
        if (!standing_binding_point("bob", key, paymail, point))
            return false;
        std::uint8_t out[33];
        std::size_t size = sizeof out;
        secp256k1_ec_pubkey_serialize(secp256k1_context_static, out, &size, &point,
                                      SECP256K1_EC_COMPRESSED);
        EXPECT_EQ(bytes_to_hex(out, size), key);
        return true;
    };
    const auto use_domain = [](const char* domain) {
        std::string error;
        ASSERT_TRUE(apply_settings_json(
            json{{"operator",
                  {{"origin", "http://127.0.0.1:1/operator"}, {"paymail_domain", domain}}}}
                .dump(),
            error))
            << error;
    };
    use_domain("fakenet.test");
    testing::set_stub_stamp_margin_for_tests(0);
    const test::TempDir empty;
    const test::TempDir named;
    ASSERT_TRUE(make_private_dirs(named.path() + "/VelkoNode"));
    ASSERT_TRUE(write_file_atomic(named.path() + "/VelkoNode/velkonode_paymail.json",
                                  json{{"names", {{"bob", {{"pubkey", k2}}}}}}.dump()));
    {
        const test::ScopedEnv env("LOCALAPPDATA", empty.path().c_str());
        testing::clear_pki_cache_for_tests();
        testing::put_pki_cache_for_tests("bob", k1);
        EXPECT_FALSE(stands(k1));  // nothing looked up yet
        EXPECT_EQ(pubkey_binding("bob", k1, ""), KeyLookup::Found);
        EXPECT_TRUE(stands(k1));
        // Only the very key text kept, under the same paymail.
        std::string upper = k1;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_FALSE(stands(upper));
        EXPECT_FALSE(stands(k1, "bob@fakenet.test"));
        EXPECT_EQ(pubkey_binding("bob", k2, ""), KeyLookup::NotFound);
        EXPECT_FALSE(stands(k2));
        // Another key stored for the handle.
        testing::put_pki_cache_for_tests("bob", k2);
        EXPECT_FALSE(stands(k1));
        EXPECT_FALSE(stands(k2));
        EXPECT_EQ(pubkey_binding("bob", k1, ""), KeyLookup::NotFound);
        EXPECT_EQ(pubkey_binding("bob", k2, ""), KeyLookup::Found);
        EXPECT_TRUE(stands(k2));
        // The key aged out of the cache, and the service cannot be asked.
        testing::age_pki_cache_for_tests(std::chrono::minutes(30));
        EXPECT_FALSE(stands(k2));
        EXPECT_EQ(pubkey_binding("bob", k2, ""), KeyLookup::Unavailable);
        // A key that ages out of the cache between two asks.
        testing::put_pki_cache_for_tests("bob", k1);
        testing::age_pki_cache_for_tests(std::chrono::minutes(30) -
                                         std::chrono::milliseconds(1500));
        EXPECT_EQ(pubkey_binding("bob", k1, ""), KeyLookup::Found);
        EXPECT_TRUE(stands(k1));
        std::this_thread::sleep_for(std::chrono::milliseconds(1600));
        EXPECT_FALSE(stands(k1));
        EXPECT_EQ(pubkey_binding("bob", k1, ""), KeyLookup::Unavailable);
        // A key cached under another paymail domain is not this handle's.
        testing::put_pki_cache_for_tests("bob", k1);
        EXPECT_EQ(pubkey_binding("bob", k1, ""), KeyLookup::Found);
        use_domain("elsewhere.test");
        EXPECT_FALSE(stands(k1));
        EXPECT_EQ(pubkey_binding("bob", k1, ""), KeyLookup::Unavailable);
        use_domain("fakenet.test");
        EXPECT_EQ(pubkey_binding("bob", k1, ""), KeyLookup::Found);
        EXPECT_TRUE(stands(k1));
    }
    {
        // Another data folder, whose local names bind the handle to k2.
        const test::ScopedEnv env("LOCALAPPDATA", named.path().c_str());
        EXPECT_FALSE(stands(k1));
        EXPECT_EQ(pubkey_binding("bob", k1, ""), KeyLookup::NotFound);
        EXPECT_EQ(pubkey_binding("bob", k2, ""), KeyLookup::Found);
        EXPECT_TRUE(stands(k2));  // a local name's key
    }
    {
        const test::ScopedEnv env("LOCALAPPDATA", empty.path().c_str());
        EXPECT_EQ(pubkey_binding("bob", k1, ""), KeyLookup::Found);
        // A claim in this folder's names binds the handle at once.
        std::string error;
        ASSERT_TRUE(claim_paymail_locally("bob", k2, "", error)) << error;
        EXPECT_FALSE(stands(k1));
        EXPECT_EQ(pubkey_binding("bob", k1, ""), KeyLookup::NotFound);
        EXPECT_EQ(pubkey_binding("bob", k2, ""), KeyLookup::Found);
    }
    forget_names_and_keys();
}

}  // namespace
}  // namespace vn
