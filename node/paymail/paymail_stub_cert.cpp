// Certificate and key files of the local paymail host, and its TLS context.
// The key file is written once with mode 0600 inside the 0700 data folder;
// every later start reads it back.
#include "node/paymail/paymail_stub_cert.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "node/core/data_dir.h"
#include "platform/durable_file.h"

namespace vn {
namespace {

// Keeps a self-signed certificate and its RSA key as two PEM files and builds a TLS server context
// on them. paymail_stub_tls_context first has ensure_stub_cert_files reuse, repair or make the
// pair, then loads both files by path, so the context is built from what is on disk. New material
// goes through build_cert, then PEM text, then the file writes, the key before the certificate.
// The OpenSSL objects sit in owning pointers, so an early return frees them.
constexpr long kCertLifeSeconds = 315360000;  // 3650 days

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct ExtFree {
    void operator()(X509_EXTENSION* e) const { X509_EXTENSION_free(e); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using BioPtr = std::unique_ptr<BIO, BioFree>;

std::string bio_text(BIO* bio) {
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, so the text is copied out before the caller's
    // BIO is freed.
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 && data != nullptr ? std::string(data, std::size_t(size)) : std::string();
}

// The PEM text of the file, parsed; null when missing or unreadable.
PkeyPtr read_key_file(const std::string& path) {
    std::string text;
    if (!read_file_text(path, text))
        return nullptr;
    // A memory BIO reads the buffer in place, without a copy, so text must outlive it and may be
    // wiped only after the parse.
    BioPtr bio(BIO_new_mem_buf(text.data(), int(text.size())));
    PkeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    OPENSSL_cleanse(text.data(), text.size());
    return key;
}

X509Ptr read_cert_file(const std::string& path) {
    std::string text;
    if (!read_file_text(path, text))
        return nullptr;
    BioPtr bio(BIO_new_mem_buf(text.data(), int(text.size())));
    return X509Ptr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

bool add_alt_names(X509* cert) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    // X509_add_ext stores a copy of the extension, so this one is still ours to free.
    std::unique_ptr<X509_EXTENSION, ExtFree> ext(X509V3_EXT_conf_nid(
        nullptr, &ctx, NID_subject_alt_name, const_cast<char*>("IP:127.0.0.1,DNS:localhost")));
    return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

X509Ptr build_cert(EVP_PKEY* key) {
    X509Ptr cert(X509_new());
    // X.509 counts versions from zero: 2 means version 3, which extensions such as subjectAltName
    // need.
    if (!cert || X509_set_version(cert.get(), 2) != 1 ||
        ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1) != 1 ||
        !X509_gmtime_adj(X509_getm_notBefore(cert.get()), 0) ||
        !X509_gmtime_adj(X509_getm_notAfter(cert.get()), kCertLifeSeconds) ||
        X509_set_pubkey(cert.get(), key) != 1)
        return nullptr;
    // This is the certificate's own name object, not a copy: the entry added below changes the
    // subject directly. The same name is then set as issuer, which makes the certificate
    // self-signed. Signing comes last because the signature covers every field set before it.
    X509_NAME* name = X509_get_subject_name(cert.get());
    const auto* cn = reinterpret_cast<const unsigned char*>("127.0.0.1");
    if (X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, cn, -1, -1, 0) != 1 ||
        X509_set_issuer_name(cert.get(), name) != 1 || !add_alt_names(cert.get()) ||
        X509_sign(cert.get(), key, EVP_sha256()) <= 0)
        return nullptr;
    return cert;
}

std::string key_pem(EVP_PKEY* key) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio ||
        PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return {};
    return bio_text(bio.get());
}

std::string cert_pem(X509* cert) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1)
        return {};
    return bio_text(bio.get());
}

void report_stub_files(const char* what) {
    std::fprintf(stderr, "Paymail stub: %s\n", what);
}

}  // namespace

std::string paymail_stub_cert_path() {
    return data_dir() + "/paymail_stub_cert.pem";
}

std::string paymail_stub_key_path() {
    return data_dir() + "/paymail_stub_key.pem";
}

bool stub_file_present(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno != ENOENT && errno != ENOTDIR;
    // A file of 64 bytes or fewer, such as an empty one, counts as missing and leads to a new
    // pair.
    return st.st_size > 64;
}

bool paymail_stub_make_cert(EVP_PKEY* keep_key) {
    if (!make_private_dirs(data_dir()))
        return false;
    PkeyPtr made;
    // A key passed in stays the caller's; only a key generated here is owned by made, which later
    // also decides whether the key file is written.
    EVP_PKEY* key = keep_key;
    if (key == nullptr) {
        // The function is variadic and reads the RSA bit count as a size_t, so a plain int here
        // would be undefined behaviour.
        made.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", std::size_t{2048}));
        key = made.get();
    }
    if (key == nullptr)
        return false;
    X509Ptr cert = build_cert(key);
    if (!cert)
        return false;
    // The certificate text is ready before either file is written, so a failure up to here leaves
    // the files as they were.
    const std::string cert_text = cert_pem(cert.get());
    if (cert_text.empty())
        return false;
    if (made) {
        std::string key_text = key_pem(made.get());
        const bool written =
            !key_text.empty() && write_file_atomic(paymail_stub_key_path(), key_text);
        OPENSSL_cleanse(key_text.data(), key_text.size());
        if (!written)
            return false;
    }
    return write_file_atomic(paymail_stub_cert_path(), cert_text);
}

bool ensure_stub_cert_files() {
    const std::string key_path = paymail_stub_key_path();
    const std::string cert_path = paymail_stub_cert_path();
    // If either file is missing or too short, both are removed and made together, so a leftover
    // half is not paired with a new one.
    if (!stub_file_present(key_path) || !stub_file_present(cert_path)) {
        std::remove(key_path.c_str());
        std::remove(cert_path.c_str());
        return paymail_stub_make_cert();
    }
    PkeyPtr key = read_key_file(key_path);
    if (!key) {
        report_stub_files("paymail_stub_key.pem does not parse; made a new key and certificate.");
        // The old certificate belongs to the lost key. With it gone first, a failure while making
        // the new pair leaves the certificate missing, and the next call starts over.
        std::remove(cert_path.c_str());
        return paymail_stub_make_cert();
    }
    X509Ptr cert = read_cert_file(cert_path);
    // This compares the certificate's public key with the key read above.
    if (cert && X509_check_private_key(cert.get(), key.get()) == 1)
        return true;
    report_stub_files(
        "paymail_stub_cert.pem does not parse or match the key; made a new certificate.");
    return paymail_stub_make_cert(key.get());
}

SslCtxPtr paymail_stub_tls_context() {
    if (!ensure_stub_cert_files())
        return nullptr;
    SslCtxPtr ctx(SSL_CTX_new(TLS_server_method()));
    if (!ctx || SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION) != 1)
        return nullptr;
    if (SSL_CTX_use_certificate_file(ctx.get(), paymail_stub_cert_path().c_str(),
                                     SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx.get(), paymail_stub_key_path().c_str(), SSL_FILETYPE_PEM) !=
            1 ||
        SSL_CTX_check_private_key(ctx.get()) != 1)
        return nullptr;
    return ctx;
}

}  // namespace vn
