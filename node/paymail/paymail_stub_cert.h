// The local paymail host's certificate and key files (self-signed, made once
// in the data directory and reused) and the TLS server context built on them.
#pragma once

#include <memory>
#include <string>

#include <openssl/ssl.h>

namespace vn {

struct SslCtxFree {
    void operator()(SSL_CTX* ctx) const { SSL_CTX_free(ctx); }
};
using SslCtxPtr = std::unique_ptr<SSL_CTX, SslCtxFree>;

// data_dir() + "/paymail_stub_cert.pem" and "/paymail_stub_key.pem".
std::string paymail_stub_cert_path();
std::string paymail_stub_key_path();

// A file counts as present when it exists and is larger than 64 bytes (a
// file whose size cannot be read counts as present).
bool stub_file_present(const std::string& path);

// Makes the certificate (RSA 2048, serial 1, CN and subjectAltName for
// 127.0.0.1 and localhost, 3650 days, SHA-256) and writes both files. With
// `keep_key`, that key signs the new certificate and the key file is left as
// it is; otherwise a new key is made and written (mode 0600). True when every
// file was written.
bool paymail_stub_make_cert(EVP_PKEY* keep_key = nullptr);

// Both files present and readable as a matching key and certificate, or made
// anew. A key file that no longer parses is replaced, with a line on standard
// error; a readable key is never replaced (a certificate that does not parse
// or match it is made again for that key).
bool ensure_stub_cert_files();

// The server context on the two files: TLS 1.2 or later, the key checked
// against the certificate. Null on any failure.
SslCtxPtr paymail_stub_tls_context();

}  // namespace vn
