// A certificate authority and a server certificate made at test time, so TLS fakes need no files in the tree.
#pragma once

#include <orvane/core/result.hpp>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <vector>

namespace orvane::fakes {

struct X509Deleter {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

struct TestPki {
    std::string ca_pem;
    std::unique_ptr<X509, X509Deleter> server_certificate;
    std::unique_ptr<EVP_PKEY, KeyDeleter> server_key;
};

// A fresh CA, and a server certificate it signed for `hosts`, 127.0.0.1 and localhost, valid for a day. Other
// with OpenSSL's reason on failure.
[[nodiscard]] Result<TestPki> make_test_pki(std::vector<std::string> const& hosts);

} // namespace orvane::fakes
