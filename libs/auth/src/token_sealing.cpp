/*
 * Seals and opens token data with AES-256-GCM from OpenSSL. The sealed form is the nonce, the
 * ciphertext and the tag in a row, and unprotect_tokens cuts it apart by the same two sizes. The
 * entropy is authenticated but not stored, so opening needs the same value that was used for
 * sealing.
 */
#include <orvane/auth/token_sealing.hpp>

#include <fmt/format.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

namespace orvane::auth {

using core::CoreError;

namespace {

// Changing this or tag_bytes makes existing token files unreadable.
constexpr std::size_t nonce_bytes = 12;
constexpr std::size_t tag_bytes = 16;
// EVP counts in int; tokens are a few KiB.
constexpr std::size_t max_data_bytes = INT_MAX - 64;

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// Takes the oldest queued error and empties the queue, so that a later failure does not report
// this one's leftovers. The fallback serves when nothing is queued.
std::string openssl_reason(std::string_view fallback)
{
    auto const code = ERR_get_error();
    ERR_clear_error();
    if (code == 0)
        return std::string(fallback);
    char text[256] {};
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

auto const* bytes_of(std::string_view text)
{
    return reinterpret_cast<unsigned char const*>(text.data());
}

CoreError seal_error(std::string_view reason)
{
    return CoreError::other(fmt::format("could not encrypt the account tokens: {}", reason));
}

CoreError open_error(std::string_view reason)
{
    return CoreError::other(
        fmt::format("could not decrypt the saved account tokens (they may belong to another user): {}", reason));
}

} // namespace

Result<std::string> protect_tokens(SealingKey const& key, std::string_view plain, std::string_view entropy)
{
    if (plain.size() > max_data_bytes || entropy.size() > max_data_bytes)
        return fail(CoreError::invalid_input("the data is too large to seal"));
    // GCM ciphertext is as long as its plain text, so 100 bytes of tokens become 12 + 100 + 16 =
    // 128.
    std::string sealed(nonce_bytes + plain.size() + tag_bytes, '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    // A fresh nonce goes straight into the front of the output. GCM loses its protection when a
    // nonce repeats under one key, so it must not be fixed or reused.
    if (RAND_bytes(out, nonce_bytes) != 1)
        return fail(seal_error(openssl_reason("no random bytes")));

    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    // The order matters: the entropy, passed with a null output, goes in before the plain text,
    // and the tag can be fetched only after the final step. The first failing call ends the chain.
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes().data(), out) != 1
        || EVP_EncryptUpdate(context.get(), nullptr, &length, bytes_of(entropy), static_cast<int>(entropy.size())) != 1
        || EVP_EncryptUpdate(context.get(), out + nonce_bytes, &length, bytes_of(plain), static_cast<int>(plain.size())) != 1
        || EVP_EncryptFinal_ex(context.get(), out + nonce_bytes + length, &length) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tag_bytes, out + nonce_bytes + plain.size()) != 1)
        return fail(seal_error(openssl_reason("the cipher failed")));
    return sealed;
}

Result<std::string> unprotect_tokens(SealingKey const& key, std::string_view sealed, std::string_view entropy)
{
    if (sealed.size() > max_data_bytes || entropy.size() > max_data_bytes)
        return fail(CoreError::invalid_input("the data is too large to seal"));
    // Keeps the subtractions below from wrapping around. Exactly 28 bytes are allowed: that is a
    // sealed empty text.
    if (sealed.size() < nonce_bytes + tag_bytes)
        return fail(open_error("the data is too short"));
    auto const nonce = sealed.substr(0, nonce_bytes);
    auto const cipher_text = sealed.substr(nonce_bytes, sealed.size() - nonce_bytes - tag_bytes);
    // A copy, because the OpenSSL call that sets the tag takes a pointer to non-const data.
    std::string tag(sealed.substr(sealed.size() - tag_bytes));

    std::string plain(cipher_text.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key.bytes().data(), bytes_of(nonce)) != 1
        || EVP_DecryptUpdate(context.get(), nullptr, &length, bytes_of(entropy), static_cast<int>(entropy.size())) != 1
        || EVP_DecryptUpdate(context.get(), out, &length, bytes_of(cipher_text), static_cast<int>(cipher_text.size())) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tag_bytes, tag.data()) != 1)
        return fail(open_error(openssl_reason("the cipher failed")));
    // The tag is compared here. Until this succeeds the decrypted bytes are unverified, so they
    // must not be returned earlier.
    if (EVP_DecryptFinal_ex(context.get(), out + length, &length) != 1) {
        ERR_clear_error();
        return fail(open_error("the data was sealed under another key or has been altered"));
    }
    return plain;
}

} // namespace orvane::auth
