/*
 * Builds a throwaway certificate chain in memory with OpenSSL: a self-signed CA and a server
 * certificate signed by it. make_test_pki() gets unsigned certificates from make_certificate(),
 * adds their extensions and signs them last, because the signature covers what is in the
 * certificate at that moment. The CA must be finished first, since the server certificate takes
 * its issuer name and key identifier from it. The CA's key is dropped on return, so no further
 * certificate can be signed by the same CA.
 */
#include "test_pki.hpp"

#include <orvane/core/error.hpp>

#include <fmt/format.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace orvane::fakes {

namespace {

using Certificate = std::unique_ptr<X509, X509Deleter>;
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;

constexpr long one_day_seconds = 24 * 60 * 60;

// Takes the oldest entry from OpenSSL's error queue for this thread, which is nearest the cause.
// With an empty queue the text stays "unknown error".
core::CoreError openssl_failure(std::string_view step)
{
    char reason[256] = "unknown error";
    if (auto const code = ERR_get_error(); code != 0)
        ERR_error_string_n(code, reason, sizeof reason);
    return core::CoreError::other(fmt::format("test certificate: {}: {}", step, reason));
}

// Builds the extension from OpenSSL's configuration syntax. The context gives access to both
// certificates: "hash" needs the subject's public key, and "keyid:always" the issuer's key
// identifier, so those have to be set before.
bool add_extension(X509* certificate, X509* issuer, int nid, std::string const& value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (extension == nullptr)
        return false;
    bool const added = X509_add_ext(certificate, extension, -1) == 1;
    // X509_add_ext stores a copy, so the extension made here is freed whether or not adding it
    // worked.
    X509_EXTENSION_free(extension);
    return added;
}

// The result has no issuer, extensions or signature yet; the caller adds them.
Result<Certificate> make_certificate(EVP_PKEY* key, std::string const& common_name, long serial)
{
    Certificate certificate(X509_new());
    if (!certificate)
        return fail(openssl_failure("X509_new"));
    X509_NAME* name = X509_get_subject_name(certificate.get());
    // Version numbers start at zero, so 2 means X.509 v3, which extensions require. Validity
    // begins an hour in the past, so a clock that runs slightly behind still accepts the
    // certificate. The chain stops at the first step that fails.
    bool ok = X509_set_version(certificate.get(), 2) == 1
        && ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), serial) == 1
        && X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -60 * 60) != nullptr
        && X509_gmtime_adj(X509_getm_notAfter(certificate.get()), one_day_seconds) != nullptr
        && X509_set_pubkey(certificate.get(), key) == 1
        && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                      reinterpret_cast<unsigned char const*>(common_name.c_str()), -1, -1, 0)
            == 1;
    if (!ok)
        return fail(openssl_failure("certificate fields"));
    return certificate;
}

} // namespace

Result<TestPki> make_test_pki(std::vector<std::string> const& hosts)
{
    Key ca_key(EVP_EC_gen("P-256"));
    Key server_key(EVP_EC_gen("P-256"));
    if (!ca_key || !server_key)
        return fail(openssl_failure("key generation"));

    auto ca = ORVANE_TRY(make_certificate(ca_key.get(), "Orvane Test CA", 1));
    // Issuer and subject are the same name, which makes this a root. X509_sign returns the
    // signature's length, hence the test for > 0 rather than == 1.
    bool ok = X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get())) == 1
        && add_extension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE")
        && add_extension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign")
        && add_extension(ca.get(), ca.get(), NID_subject_key_identifier, "hash")
        && X509_sign(ca.get(), ca_key.get(), EVP_sha256()) > 0;
    if (!ok)
        return fail(openssl_failure("signing the CA"));

    std::string names = "DNS:localhost,IP:127.0.0.1";
    for (auto const& host : hosts)
        names += fmt::format(",DNS:{}", host);
    // The serial differs from the CA's, as one issuer must not use a number twice. OpenSSL limits
    // a common name to 64 characters, so a longer first host fails here.
    auto server = ORVANE_TRY(make_certificate(server_key.get(), hosts.empty() ? "localhost" : hosts.front(), 2));
    ok = X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get())) == 1
        && add_extension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE")
        && add_extension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature")
        && add_extension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth")
        && add_extension(server.get(), ca.get(), NID_subject_alt_name, names)
        && add_extension(server.get(), ca.get(), NID_subject_key_identifier, "hash")
        && add_extension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always")
        && X509_sign(server.get(), ca_key.get(), EVP_sha256()) > 0;
    if (!ok)
        return fail(openssl_failure("signing the server certificate"));

    std::unique_ptr<BIO, decltype(&BIO_free)> pem(BIO_new(BIO_s_mem()), BIO_free);
    if (!pem || PEM_write_bio_X509(pem.get(), ca.get()) != 1)
        return fail(openssl_failure("writing the CA"));
    char* data = nullptr;
    // `data` points into the BIO's own buffer and has no terminating zero, so the string is built
    // from the size, before `pem` is freed.
    auto const size = BIO_get_mem_data(pem.get(), &data);
    return TestPki { std::string(data, static_cast<std::size_t>(size)), std::move(server), std::move(server_key) };
}

} // namespace orvane::fakes
