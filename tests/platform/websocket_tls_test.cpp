// wss against a TLS websocket server on loopback with a certificate made for
// the test: refused while the certificate is not trusted, refused when it is
// trusted but names another host, accepted when it is trusted and names the
// host. The trust store is the default one, pointed at the test certificate
// through SSL_CERT_FILE, as OpenSSL reads it.
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "platform/websocket.h"
#include "support/test_files.h"

namespace vn {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

// Makes certificates in memory, serves them from a TLS server on its own thread and checks which
// ones the websocket client accepts. Each case first sets SSL_CERT_FILE, then starts a server with
// one certificate, then connects under a chosen host name, so trust and name are varied
// separately. The small deleters let unique_ptr release the OpenSSL objects with the matching free
// functions.
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
    void operator()(X509* c) const { X509_free(c); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};

// Copies the text out, because the pointer leads into the BIO's own memory and dies with it. The
// data has no terminating NUL, hence the length.
std::string bio_text(BIO* bio) {
    char* data = nullptr;
    const long n = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(n));
}

// A self-signed P-256 certificate (its own authority) for the given
// subjectAltName, and its key, both as PEM.
struct TestCertificate {
    std::string cert_pem;
    std::string key_pem;
};

// Fills in an empty certificate, signs it with its own key and writes both as PEM. A failed step
// is recorded by EXPECT, as the function returns a value.
TestCertificate make_certificate(const std::string& subject_alt_name) {
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
    std::unique_ptr<X509, CertFree> cert(X509_new());
    EXPECT_TRUE(key && cert);
    // X.509 versions count from zero, so 2 means version 3, the one that allows the extensions
    // added below.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Valid from a minute ago until an hour from now, so the certificate is already in force when
    // the handshake follows at once.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
    X509_set_pubkey(cert.get(), key.get());
    // This pointer belongs to the certificate: the entry added through it changes the subject in
    // place, and it must not be freed.
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("websocket test"), -1, -1, 0);
    // Issuer equal to subject is what makes the certificate self-signed, so trusting this one file
    // completes the chain.
    X509_set_issuer_name(cert.get(), name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
    for (auto [nid, value] : {std::pair{NID_subject_alt_name, subject_alt_name.c_str()},
                              std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        EXPECT_NE(ext, nullptr);
        // X509_add_ext stores a copy, so the extension is still ours and is freed right after. The
        // -1 appends it at the end.
        X509_add_ext(cert.get(), ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Signing comes last because the signature covers the fields and extensions above; a later
    // change would make it invalid. The result is the signature's length, or 0 on failure.
    EXPECT_GT(X509_sign(cert.get(), key.get(), EVP_sha256()), 0);
    std::unique_ptr<BIO, BioFree> cert_bio(BIO_new(BIO_s_mem()));
    std::unique_ptr<BIO, BioFree> key_bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(cert_bio.get(), cert.get());
    // With no cipher given the key is written unencrypted, so the server can load it without a
    // password.
    PEM_write_bio_PrivateKey(key_bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    return {bio_text(cert_bio.get()), bio_text(key_bio.get())};
}

// Serves TLS websocket upgrades on 127.0.0.1 until destroyed, one at a time.
class TlsServer {
  public:
    // Port 0 lets the system pick a free port. The acceptor already listens when the constructor
    // returns, so a client may connect before the thread reaches its accept.
    explicit TlsServer(const TestCertificate& certificate)
        : context_(ssl::context::tls_server),
          acceptor_(ioc_, {asio::ip::make_address("127.0.0.1"), 0}) {
        context_.use_certificate_chain(asio::buffer(certificate.cert_pem));
        context_.use_private_key(asio::buffer(certificate.key_pem), ssl::context::pem);
        thread_ = std::thread([this] {
            for (;;) {
                tcp::socket socket(ioc_);
                beast::error_code ec;
                acceptor_.accept(socket, ec);
                if (ec || stopping_.load())
                    return;
                beast::websocket::stream<beast::ssl_stream<tcp::socket>> ws(std::move(socket),
                                                                            context_);
                // Errors go into ec instead of being thrown: a client that refuses the certificate
                // breaks the handshake, and the loop must go on to the next connection. After a
                // good upgrade the stream is dropped at the end of the round, which is enough for
                // tests that look at the result of connect.
                ws.next_layer().handshake(ssl::stream_base::server, ec);
                if (!ec)
                    ws.accept(ec);
            }
        });
    }
    ~TlsServer() {
        // Wake the blocking accept with a connection of our own.
        stopping_ = true;
        beast::error_code ec;
        tcp::socket poke(ioc_);
        poke.connect(acceptor_.local_endpoint(), ec);
        thread_.join();
    }
    std::string url(const std::string& host) const {
        return "wss://" + host + ":" + std::to_string(acceptor_.local_endpoint().port()) + "/feed";
    }

  private:
    // Declared before the acceptor, which is built on it and has to be destroyed first.
    asio::io_context ioc_;
    ssl::context context_;
    tcp::acceptor acceptor_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

class WebSocketTlsTest : public ::testing::Test {
  protected:
    void TearDown() override { unsetenv("SSL_CERT_FILE"); }

    // Makes the certificate the only trusted one.
    void trust(const TestCertificate& certificate) {
        const std::string path = dir_.path() + "/trusted.pem";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path goes into the environment.
        std::ofstream(path) << certificate.cert_pem;
        setenv("SSL_CERT_FILE", path.c_str(), 1);
    }

    test::TempDir dir_;
};

TEST_F(WebSocketTlsTest, OnlyATrustedCertificateForTheHostIsAccepted) {
    // Carries both a DNS and an IP entry, because a host given as an address is matched against IP
    // entries, not DNS names.
    const TestCertificate for_localhost = make_certificate("DNS:localhost,IP:127.0.0.1");
    const TestCertificate for_other = make_certificate("DNS:other.example");
    const struct {
        const char* name;
        const TestCertificate& served;
        // A pointer, so that null can stand for a case in which the served certificate is not
        // trusted.
        const TestCertificate* trusted;
        const char* host;
        bool ok;
    } cases[] = {
        {"untrusted certificate", for_localhost, nullptr, "localhost", false},
        {"trusted, names the host", for_localhost, &for_localhost, "localhost", true},
        {"trusted, names the address", for_localhost, &for_localhost, "127.0.0.1", true},
        {"trusted, names another host", for_other, &for_other, "localhost", false},
        {"trusted, another host, by address", for_other, &for_other, "127.0.0.1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The variable is set in both branches, so no case inherits the trust of the one before
        // it.
        if (c.trusted != nullptr)
            trust(*c.trusted);
        else
            setenv("SSL_CERT_FILE", "/nonexistent", 1);
        TlsServer server(c.served);
        WebSocketClient client;
        const bool connected = client.connect(server.url(c.host), "ua");
        EXPECT_EQ(connected, c.ok) << client.last_error();
        if (!c.ok) {
            // Asks for the handshake as the cause; otherwise a plain connection failure would pass
            // as a refused certificate.
            EXPECT_NE(client.last_error().find("TLS handshake"), std::string::npos)
                << client.last_error();
        }
        client.close();
    }
}

}  // namespace
}  // namespace vn
