/*
 * Computes SHA digests of byte strings and files through libcrypto and checks files against an
 * expected hex digest. A DigestStream is started for one kind, fed with add or add_file, and ended
 * once by finish_hex or verify; the file helpers run that sequence in a single call. The running
 * state lives in the stream's libcrypto context, so the digest covers everything added so far, in
 * the order it was added. sha1_hex skips the stream and hashes bytes already in memory in one
 * step.
 */
#include <orvane/core/ascii_case.hpp>
#include <orvane/core/digest.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/unique_fd.hpp>
#include <orvane/core/utf8.hpp>

#include <fmt/format.h>
#include <openssl/evp.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace orvane::core {

namespace {

// The buffer fits the largest digest libcrypto makes, and only the first `size` bytes count: a
// sha1 fills 20 of them. Read it through view(), or the zeros behind them would be taken as digest
// bytes.
struct DigestValue {
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> bytes {};
    unsigned int size = 0;

    [[nodiscard]] std::span<std::uint8_t const> view() const { return { bytes.data(), size }; }
};

// Each algorithm is looked up once. Handed libcrypto's EVP_sha1(), every digest's start looked it up again under a
// lock all threads share, which cost more than hashing a small file when many threads check files at once.
EVP_MD const* fetched(char const* name, EVP_MD const* built_in)
{
    // The fetched object is never freed: algorithm() keeps it in a static for the life of the
    // process. Where the fetch finds nothing, the built-in one still works.
    EVP_MD const* const found = EVP_MD_fetch(nullptr, name, nullptr);
    return found != nullptr ? found : built_in;
}

// Each static is initialised on the first use of its kind, and the language makes other threads
// wait for that, so no lock is needed here.
EVP_MD const* algorithm(DigestKind kind)
{
    switch (kind) {
    case DigestKind::Sha1: {
        static EVP_MD const* const sha1 = fetched("SHA1", EVP_sha1());
        return sha1;
    }
    case DigestKind::Sha256: {
        static EVP_MD const* const sha256 = fetched("SHA256", EVP_sha256());
        return sha256;
    }
    case DigestKind::Sha512: {
        static EVP_MD const* const sha512 = fetched("SHA512", EVP_sha512());
        return sha512;
    }
    }
    return EVP_sha1();
}

// Reads errno, so it must be called before anything else that could change it.
std::error_code last_os_error()
{
    return { errno, std::generic_category() };
}

// libcrypto's built-in digests fail only when memory is exhausted or its configuration is broken.
CoreError crypto_failure(DigestKind kind)
{
    return CoreError::other(fmt::format("the crypto library could not compute a {} digest", digest_kind_name(kind)));
}

// Writes two characters for each byte, high half first, and no terminator: 0x3F becomes "3f".
// `out` must have room for twice the size of `bytes`.
void write_hex(std::span<std::uint8_t const> bytes, char* out)
{
    constexpr std::string_view digits = "0123456789abcdef";
    for (auto const byte : bytes) {
        *out++ = digits[byte >> 4];
        *out++ = digits[byte & 0x0F];
    }
}

// Ends the digest: libcrypto accepts no more bytes in this context until it is initialised again.
Result<DigestValue> finish(EVP_MD_CTX* context, DigestKind kind)
{
    DigestValue value;
    if (EVP_DigestFinal_ex(context, value.bytes.data(), &value.size) != 1)
        return fail(crypto_failure(kind));
    return value;
}

Status compare(std::filesystem::path const& path, DigestKind kind, DigestValue const& value, std::string_view expected)
{
    // Left uninitialised, as only the part write_hex fills is read. Strings for the error are
    // built on a mismatch alone.
    std::array<char, EVP_MAX_MD_SIZE * 2> hex_buffer;
    write_hex(value.view(), hex_buffer.data());
    std::string_view const actual(hex_buffer.data(), std::size_t { value.size } * 2);

    // The expected text may carry whitespace around it or upper-case digits. An empty one matches
    // nothing, because `actual` is never empty.
    auto const wanted = trim_unicode_whitespace(expected);
    if (equals_ignoring_ascii_case(wanted, actual))
        return {};
    return fail(CoreError::integrity(path, kind, ascii_lowercase(wanted), std::string(actual)));
}

} // namespace

std::string hex_lower(std::span<std::uint8_t const> bytes)
{
    std::string out(bytes.size() * 2, '\0');
    write_hex(bytes, out.data());
    return out;
}

// Checks the characters only: empty text passes, and so does an odd number of digits. A caller
// that needs a certain length must check it too.
bool is_hex_text(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

std::string sha1_hex(std::string_view bytes)
{
    DigestValue value;
    if (EVP_Digest(bytes.data(), bytes.size(), value.bytes.data(), &value.size, algorithm(DigestKind::Sha1), nullptr)
        != 1) {
        // Only memory exhaustion gets here; treated like a failed allocation.
        std::fputs("orvane: libcrypto could not compute a sha1 digest\n", stderr);
        // The return type has no room for an error, so callers can rely on getting a full 40-digit
        // digest.
        std::abort();
    }
    return hex_lower(value.view());
}

Result<std::string> file_digest_hex(std::filesystem::path const& path, DigestKind kind)
{
    auto stream = ORVANE_TRY(DigestStream::start(kind));
    ORVANE_TRY(stream.add_file(path));
    return stream.finish_hex();
}

Result<std::string> sha1_file_hex(std::filesystem::path const& path)
{
    return file_digest_hex(path, DigestKind::Sha1);
}

Status verify_file_digest(std::filesystem::path const& path, DigestKind kind, std::string_view expected)
{
    auto stream = ORVANE_TRY(DigestStream::start(kind));
    ORVANE_TRY(stream.add_file(path));
    return stream.verify(path, expected);
}

Status verify_sha1_file(std::filesystem::path const& path, std::string_view expected)
{
    return verify_file_digest(path, DigestKind::Sha1, expected);
}

Status verify_sha256_file(std::filesystem::path const& path, std::string_view expected)
{
    return verify_file_digest(path, DigestKind::Sha256, expected);
}

// Sole owner of the libcrypto context; a copy would free it a second time.
struct DigestStream::Context {
    explicit Context(EVP_MD_CTX* context_) : context(context_) { }
    Context(Context const&) = delete;
    Context& operator=(Context const&) = delete;
    ~Context() { EVP_MD_CTX_free(context); }

    EVP_MD_CTX* const context;
};

Result<DigestStream> DigestStream::start(DigestKind kind)
{
    EVP_MD_CTX* const raw = EVP_MD_CTX_new();
    if (raw == nullptr)
        return fail(crypto_failure(kind));
    // Owned from here on, so a failing init below still frees the context.
    auto context = std::make_unique<Context>(raw);
    if (EVP_DigestInit_ex(context->context, algorithm(kind), nullptr) != 1)
        return fail(crypto_failure(kind));
    return DigestStream(kind, std::move(context));
}

DigestStream::DigestStream(DigestKind kind, std::unique_ptr<Context> context)
    : m_kind(kind)
    , m_context(std::move(context))
{
}

// Defaulted here rather than where the class is declared, because destroying the unique_ptr needs
// the complete Context.
DigestStream::DigestStream(DigestStream&&) noexcept = default;
DigestStream& DigestStream::operator=(DigestStream&&) noexcept = default;
DigestStream::~DigestStream() = default;

Status DigestStream::add(std::string_view bytes)
{
    if (EVP_DigestUpdate(m_context->context, bytes.data(), bytes.size()) != 1)
        return fail(crypto_failure(m_kind));
    return {};
}

// Feeds the file in blocks, so its size does not matter for memory. When a read fails midway, the
// blocks before it are already in the digest, and the stream no longer stands for any whole file.
Status DigestStream::add_file(std::filesystem::path const& path)
{
    UniqueFd const file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid())
        return fail(CoreError::io(path, last_os_error()));
    return read_blocks(file.get(), path, [this](std::string_view block) { return add(block); });
}

Result<std::string> DigestStream::finish_hex()
{
    auto const value = ORVANE_TRY(finish(m_context->context, m_kind));
    return hex_lower(value.view());
}

// `path` only names the file in the error; what is compared is whatever was added to the stream.
Status DigestStream::verify(std::filesystem::path const& path, std::string_view expected)
{
    auto const value = ORVANE_TRY(finish(m_context->context, m_kind));
    return compare(path, m_kind, value, expected);
}

} // namespace orvane::core
