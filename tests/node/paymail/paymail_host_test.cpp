// The local paymail host over real TLS on loopback: libcurl with the host's
// own certificate as the only trust anchor answers every row of the route
// table; raw clients that misbehave (bad request line, over-long request,
// silence, a handshake cut short, many idle connections) are handled without
// holding up the others; the certificate survives restarts and a damaged key
// file is replaced and reported.
#include "node/paymail/paymail_host.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "node/core/settings.h"
#include "node/paymail/paymail_stub_cert.h"
#include "stub_route_cases.h"

namespace vn {
namespace {

std::atomic<bool> g_host_runs{false};

size_t collect_body(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

struct CurlAnswer {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
};

// One request with the host's certificate pinned as the only trusted CA.
CurlAnswer curl_request(const stubtest::RouteCase& c, int port, long timeout_s = 10) {
    CurlAnswer answer;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    const std::string url = "https://127.0.0.1:" + std::to_string(port) + c.target;
    const std::string cert = paymail_stub_cert_path();
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_CAINFO, cert.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl.get(), CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
    curl_easy_setopt(curl.get(), CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, timeout_s);
    curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, c.method.c_str());
    if (c.method == "POST") {
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, c.body.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE, long(c.body.size()));
    }
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collect_body);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &answer.body);
    answer.code = curl_easy_perform(curl.get());
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &answer.status);
    return answer;
}

int connect_loopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    timeval tv{20, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

// A raw TLS client that checks the host against its certificate file.
class RawTlsClient {
  public:
    explicit RawTlsClient(int port) {
        ctx_ = SSL_CTX_new(TLS_client_method());
        SSL_CTX_load_verify_locations(ctx_, paymail_stub_cert_path().c_str(), nullptr);
        SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
        fd_ = connect_loopback(port);
        ssl_ = SSL_new(ctx_);
        X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl_), "127.0.0.1");
        SSL_set_fd(ssl_, fd_);
        connected_ = fd_ >= 0 && SSL_connect(ssl_) == 1;
    }
    ~RawTlsClient() {
        SSL_free(ssl_);
        SSL_CTX_free(ctx_);
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool connected() const { return connected_; }
    // True when every byte went out.
    bool send(const std::string& text) {
        return SSL_write(ssl_, text.data(), int(text.size())) == int(text.size());
    }
    // Everything until the host closes.
    std::string read_all() {
        std::string out;
        char buf[4096];
        for (int n; (n = SSL_read(ssl_, buf, sizeof buf)) > 0;)
            out.append(buf, std::size_t(n));
        return out;
    }

  private:
    SSL_CTX* ctx_ = nullptr;
    SSL* ssl_ = nullptr;
    int fd_ = -1;
    bool connected_ = false;
};

class PaymailHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(apply_settings_json(R"({"local_paymail": {"port": 0}})", error)) << error;
        vn::testing::set_paymail_stub_deadline_ms_for_tests(1500);
    }
    void TearDown() override {
        vn::testing::stop_paymail_stub_for_tests();
        vn::testing::set_paymail_stub_deadline_ms_for_tests(0);
        vn::testing::reset_settings_for_tests();
    }
    int start_host() {
        start_paymail_stub(&g_host_runs);
        return paymail_stub_port();
    }
    stubtest::StubWorld world_;
};

TEST_F(PaymailHostTest, EveryRouteOverPinnedTls) {
    const int port = start_host();
    ASSERT_NE(port, 0);
    for (const stubtest::RouteCase& c : stubtest::route_cases(port)) {
        const CurlAnswer answer = curl_request(c, port);
        ASSERT_EQ(answer.code, CURLE_OK) << curl_easy_strerror(answer.code) << " " << c.target;
        EXPECT_EQ(answer.status, c.status) << c.method << " " << c.target;
        EXPECT_EQ(answer.body, c.answer) << c.method << " " << c.target;
    }
}

TEST_F(PaymailHostTest, KeyFileIsPrivateAndCertificateNamesLoopback) {
    ASSERT_NE(start_host(), 0);
    struct stat st {};
    ASSERT_EQ(::stat(paymail_stub_key_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(world_.data_dir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    FILE* file = std::fopen(paymail_stub_cert_path().c_str(), "r");
    ASSERT_NE(file, nullptr);
    X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    ASSERT_NE(cert, nullptr);
    EXPECT_EQ(ASN1_INTEGER_get(X509_get0_serialNumber(cert)), 1);
    EXPECT_EQ(X509_check_ip_asc(cert, "127.0.0.1", 0), 1);
    EXPECT_EQ(X509_check_host(cert, "localhost", 0, 0, nullptr), 1);
    EXPECT_EQ(X509_check_host(cert, "example.com", 0, 0, nullptr), 0);
    EXPECT_EQ(X509_get_signature_nid(cert), NID_sha256WithRSAEncryption);
    int days = 0, seconds = 0;
    ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(cert), X509_get0_notAfter(cert));
    EXPECT_EQ(days, 3650);
    X509_free(cert);
}

TEST_F(PaymailHostTest, MisbehavingClients) {
    const int port = start_host();
    ASSERT_NE(port, 0);
    {
        RawTlsClient client(port);
        ASSERT_TRUE(client.connected());
        client.send("\r\n\r\n");
        const std::string answer = client.read_all();
        EXPECT_EQ(answer.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << answer;
        EXPECT_NE(answer.find(R"({"error":"bad request"})"), std::string::npos);
        EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos);
    }
    {
        RawTlsClient client(port);
        ASSERT_TRUE(client.connected());
        client.send("GET /.well-known/bsvalias HTTP/1.1\r\nX-Pad: " + std::string(17 * 1024, 'a'));
        const std::string answer = client.read_all();
        EXPECT_EQ(answer.rfind("HTTP/1.1 413 ", 0), 0u) << answer.substr(0, 80);
        EXPECT_NE(answer.find(R"({"error":"request too large"})"), std::string::npos);
    }
    {
        // Nothing sent: answered once the read deadline passes.
        RawTlsClient client(port);
        ASSERT_TRUE(client.connected());
        const std::string answer = client.read_all();
        EXPECT_EQ(answer.rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0u) << answer;
        EXPECT_NE(answer.find(R"({"error":"empty request"})"), std::string::npos);
    }
    {
        // A client that closes in the middle of the handshake gets nothing.
        const int fd = connect_loopback(port);
        ASSERT_GE(fd, 0);
        const unsigned char partial_hello[] = {0x16, 0x03, 0x01, 0x02, 0x00,
                                               0x01, 0x00, 0x01, 0xfc};
        ASSERT_EQ(::send(fd, partial_hello, sizeof partial_hello, MSG_NOSIGNAL),
                  ssize_t(sizeof partial_hello));
        ::shutdown(fd, SHUT_WR);
        char byte = 0;
        ::recv(fd, &byte, 1, 0);
        EXPECT_NE(byte, 'H');  // at most a TLS alert, never an HTTP answer
        ::close(fd);
    }
    // The host still answers.
    const CurlAnswer after = curl_request({"GET", "/.well-known/bsvalias", "", 200, ""}, port);
    EXPECT_EQ(after.code, CURLE_OK);
    EXPECT_EQ(after.status, 200);
}

// A request that passes the bound while the client is still sending it is
// answered 413, and the answer reaches the client: the host reads and drops
// the rest before it closes, so no reset overtakes the answer.
TEST_F(PaymailHostTest, ARequestOverTheBoundIsAnsweredNotReset) {
    // A write after a reset must fail as a value here, not end the program.
    struct IgnoredSigpipe {
        struct sigaction old {};
        IgnoredSigpipe() {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            ::sigaction(SIGPIPE, &ignore, &old);
        }
        ~IgnoredSigpipe() { ::sigaction(SIGPIPE, &old, nullptr); }
    } ignored;
    const int port = start_host();
    ASSERT_NE(port, 0);
    const std::string big(256 * 1024, 'a');
    const std::string requests[] = {
        "GET /.well-known/bsvalias HTTP/1.1\r\nX-Pad: " + big + "\r\n\r\n",
        "POST /api/v1/bsvalias/p2p-payment-destination/a@127.0.0.1 HTTP/1.1\r\n"
        "Content-Length: " +
            std::to_string(big.size()) + "\r\n\r\n" + big,
    };
    for (const std::string& request : requests) {
        RawTlsClient client(port);
        ASSERT_TRUE(client.connected());
        EXPECT_TRUE(client.send(request)) << request.substr(0, 40);
        const std::string answer = client.read_all();
        EXPECT_EQ(answer.rfind("HTTP/1.1 413 ", 0), 0u) << answer.substr(0, 80);
        EXPECT_NE(answer.find(R"({"error":"request too large"})"), std::string::npos);
    }
}

TEST_F(PaymailHostTest, IdleConnectionsDoNotHoldUpOthers) {
    // Idle connections would each hold a serial host for a minute.
    vn::testing::set_paymail_stub_deadline_ms_for_tests(60000);
    const int port = start_host();
    ASSERT_NE(port, 0);
    std::vector<int> idle;
    for (int i = 0; i < 200; ++i) {
        const int fd = connect_loopback(port);
        ASSERT_GE(fd, 0);
        idle.push_back(fd);
    }
    const CurlAnswer answer =
        curl_request({"GET", "/alice@velkonode.io/id", "", 200, ""}, port, 10);
    EXPECT_EQ(answer.code, CURLE_OK) << curl_easy_strerror(answer.code);
    EXPECT_EQ(answer.body, stubtest::pki_body("alice", stubtest::kAliceKey));
    for (int fd : idle)
        ::close(fd);
}

TEST_F(PaymailHostTest, RestartKeepsTheCertificateAndADamagedKeyIsReplaced) {
    ASSERT_NE(start_host(), 0);
    std::string cert_before, key_before;
    ASSERT_TRUE(read_file_text(paymail_stub_cert_path(), cert_before));
    ASSERT_TRUE(read_file_text(paymail_stub_key_path(), key_before));
    vn::testing::stop_paymail_stub_for_tests();

    const int port = start_host();
    ASSERT_NE(port, 0);
    std::string cert_after, key_after;
    ASSERT_TRUE(read_file_text(paymail_stub_cert_path(), cert_after));
    ASSERT_TRUE(read_file_text(paymail_stub_key_path(), key_after));
    EXPECT_EQ(cert_after, cert_before);
    EXPECT_EQ(key_after, key_before);
    vn::testing::stop_paymail_stub_for_tests();

    // One byte of the key changed inside its Base64 body: it no longer parses.
    std::string damaged = key_before;
    damaged[40] = '!';
    ASSERT_TRUE(write_file_text(paymail_stub_key_path(), damaged));
    ::testing::internal::CaptureStderr();
    const int restarted = start_host();
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(restarted, 0);
    EXPECT_NE(said.find("paymail_stub_key.pem does not parse"), std::string::npos) << said;
    ASSERT_TRUE(read_file_text(paymail_stub_cert_path(), cert_after));
    EXPECT_NE(cert_after, cert_before);
    const CurlAnswer answer =
        curl_request({"GET", "/.well-known/bsvalias", "", 200, ""}, restarted);
    EXPECT_EQ(answer.code, CURLE_OK) << curl_easy_strerror(answer.code);

    // A certificate cut to 64 bytes counts as missing: both are made anew.
    vn::testing::stop_paymail_stub_for_tests();
    std::string key_mid;
    ASSERT_TRUE(read_file_text(paymail_stub_key_path(), key_mid));
    ASSERT_TRUE(write_file_text(paymail_stub_cert_path(), std::string(64, 'x')));
    ASSERT_NE(start_host(), 0);
    EXPECT_TRUE(stub_file_present(paymail_stub_cert_path()));
    ASSERT_TRUE(read_file_text(paymail_stub_key_path(), key_after));
    EXPECT_NE(key_after, key_mid);
}

TEST_F(PaymailHostTest, APortInUseIsReportedOnceAndNothingStarts) {
    const int blocker = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(blocker, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(blocker, 1), 0);
    ASSERT_EQ(::getsockname(blocker, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    const int taken = ntohs(addr.sin_port);
    std::string error;
    ASSERT_TRUE(apply_settings_json(R"({"local_paymail": {"port": )" + std::to_string(taken) + "}}",
                                    error));
    ::testing::internal::CaptureStderr();
    start_paymail_stub(&g_host_runs);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "Paymail stub: bind 127.0.0.1:" + std::to_string(taken) +
                        " failed (already running?).\n");
    EXPECT_EQ(paymail_stub_port(), 0);
    ::close(blocker);
    // A later start (the port now free) works.
    start_paymail_stub(&g_host_runs);
    EXPECT_EQ(paymail_stub_port(), taken);
}

}  // namespace
}  // namespace vn
