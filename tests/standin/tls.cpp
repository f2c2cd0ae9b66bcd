// The test certificate authority and the server certificates it issues.
#include "tls.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace daza::standin {

namespace {

// X509_add_ext stores its own copy, so the extension made here is freed afterwards; -1 appends it
// after those already present. A value OpenSSL cannot parse gives null and ends in an exception.
void add_ext(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
    if (!ext) throw std::runtime_error("test certificate: bad extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

bool is_ip(const std::string& name) {
    // Sixteen bytes hold an IPv6 address, the larger of the two forms. The parsed bytes are
    // discarded; only the return value 1, a valid address, matters.
    unsigned char buf[16];
    return inet_pton(AF_INET, name.c_str(), buf) == 1 || inet_pton(AF_INET6, name.c_str(), buf) == 1;
}

// One certificate for `key`, signed by `issuer_key` (self-signed when issuer is null).
X509* make_cert(EVP_PKEY* key, const std::string& common_name, X509* issuer, EVP_PKEY* issuer_key, bool ca,
                const std::vector<std::string>& names) {
    X509* cert = X509_new();
    // The version field counts from zero, so 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert, 2);
    unsigned char serial_bytes[16];
    RAND_bytes(serial_bytes, sizeof serial_bytes);
    // Clearing the top bit keeps the serial positive within 16 bytes; with the bit set, DER would
    // need an extra leading zero byte.
    serial_bytes[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial_bytes, sizeof serial_bytes, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    // Starting an hour in the past tolerates a clock that runs slightly behind. The end is 2 * 24
    // * 3600 = 172800 seconds from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 2L * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* subject = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : subject);

    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The context supplies the keys that the extension values refer to: "hash" digests the
    // subject's public key, so X509_set_pubkey must come first, and "keyid:always" copies the
    // issuer's key identifier, which the authority's own certificate gets from the next step.
    X509V3_set_ctx(&ctx, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    add_ext(cert, &ctx, NID_subject_key_identifier, "hash");
    if (ca) {
        add_ext(cert, &ctx, NID_basic_constraints, "critical,CA:TRUE");
        add_ext(cert, &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        add_ext(cert, &ctx, NID_authority_key_identifier, "keyid:always");
        add_ext(cert, &ctx, NID_basic_constraints, "critical,CA:FALSE");
        add_ext(cert, &ctx, NID_key_usage, "critical,digitalSignature,keyEncipherment");
        add_ext(cert, &ctx, NID_ext_key_usage, "serverAuth");
        std::string alt;
        for (const auto& n : names) {
            if (!alt.empty()) alt += ',';
            alt += (is_ip(n) ? "IP:" : "DNS:") + n;
        }
        if (!alt.empty()) add_ext(cert, &ctx, NID_subject_alt_name, alt.c_str());
    }
    // Signing comes last because the signature covers every field and extension set above.
    if (X509_sign(cert, issuer_key ? issuer_key : key, EVP_sha256()) <= 0) {
        X509_free(cert);
        throw std::runtime_error("test certificate: signing failed");
    }
    return cert;
}

}  // namespace

TestAuthority::Impl::Impl() {
    key = EVP_EC_gen("P-256");
    if (!key) throw std::runtime_error("test authority: no key");
    cert = make_cert(key, "Daza Test Authority", nullptr, nullptr, true, {});

    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/daza-test-ca-XXXXXX";
    // mkstemp replaces the X's in `templ` with the name it chose, so `templ` is the real path
    // afterwards and can be kept as ca_path.
    int fd = mkstemp(templ.data());
    if (fd < 0) throw std::runtime_error("test authority: cannot write the CA file");
    FILE* f = fdopen(fd, "w");
    PEM_write_X509(f, cert);
    // Closes the descriptor from mkstemp too, as fdopen handed it to the stream.
    std::fclose(f);
    ca_path = templ;
}

TestAuthority::Impl::~Impl() {
    if (!ca_path.empty()) ::unlink(ca_path.c_str());
    X509_free(cert);
    EVP_PKEY_free(key);
}

// Makes a new key and leaf certificate on each call, signed by this authority. The first name
// doubles as the common name; an empty list gives "standin" and no alternative names. The caller
// owns the returned context and must free it.
SSL_CTX* TestAuthority::Impl::server_context(const std::vector<std::string>& names) {
    EVP_PKEY* leaf_key = EVP_EC_gen("P-256");
    if (!leaf_key) throw std::runtime_error("test certificate: no key");
    X509* leaf = make_cert(leaf_key, names.empty() ? std::string("standin") : names.front(), cert, key, false, names);
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    bool ok = ctx && SSL_CTX_use_certificate(ctx, leaf) == 1 && SSL_CTX_use_PrivateKey(ctx, leaf_key) == 1 &&
              SSL_CTX_check_private_key(ctx) == 1;
    // The context holds its own references to the certificate and key, so the local ones are
    // released whether or not the setup worked.
    X509_free(leaf);
    EVP_PKEY_free(leaf_key);
    if (!ok) {
        SSL_CTX_free(ctx);
        throw std::runtime_error("test certificate: server context failed");
    }
    return ctx;
}

TestAuthority::TestAuthority() : impl_(std::make_unique<Impl>()) {}
TestAuthority::~TestAuthority() = default;
// The file behind this path is removed when the authority is destroyed, so the authority must
// outlive any client that still has to load it.
const std::string& TestAuthority::ca_file() const { return impl_->ca_path; }

}  // namespace daza::standin
