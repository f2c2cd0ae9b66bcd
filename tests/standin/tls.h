#pragma once
// OpenSSL side of the test authority (internal to the stand-in).

#include "standin.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

namespace daza::standin {

struct TestAuthority::Impl {
    Impl();
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // A server context whose certificate this authority issued for `names`.
    SSL_CTX* server_context(const std::vector<std::string>& names);

    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    std::string ca_path;
};

}  // namespace daza::standin
