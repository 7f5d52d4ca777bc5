// SHA-1 and SHA-256 of bytes and files, written as lowercase hexadecimal, and the check of a file against the
// digest its source publishes (SHA-512 too, where a source publishes that).
#pragma once

#include <orvane/core/result.hpp>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace orvane::core {

// Two lowercase hexadecimal digits per byte, high nibble first.
[[nodiscard]] std::string hex_lower(std::span<std::uint8_t const> bytes);

// True when every character is a hexadecimal digit, in either letter case (an empty text too): the shape of a
// published digest. Pure.
[[nodiscard]] bool is_hex_text(std::string_view text);

// SHA-1 of `bytes` (any content, carried in a string as response bodies are). Pure; any thread. libcrypto can
// fail here only when memory is exhausted; the process then aborts, as on any failed allocation.
[[nodiscard]] std::string sha1_hex(std::string_view bytes);

// Digest of a file, read as a stream in 64 KiB blocks. Io with the path when it cannot be opened or read.
// Blocks on the file system; any thread.
[[nodiscard]] Result<std::string> file_digest_hex(std::filesystem::path const& path, DigestKind kind);
[[nodiscard]] Result<std::string> sha1_file_hex(std::filesystem::path const& path);

// Compares a file with an expected digest: surrounding white space and letter case in `expected` are ignored, a
// different length never matches. Io as above; Integrity with the path, `expected` trimmed and lower-cased, and
// the actual digest. Allocates nothing unless it fails. Blocks on the file system; any thread.
[[nodiscard]] Status verify_file_digest(std::filesystem::path const& path, DigestKind kind, std::string_view expected);
[[nodiscard]] Status verify_sha1_file(std::filesystem::path const& path, std::string_view expected);
[[nodiscard]] Status verify_sha256_file(std::filesystem::path const& path, std::string_view expected);

// A digest that follows bytes as they come, so a file can be checked while it is written instead of read again
// afterwards. libcrypto fails here only when memory is exhausted or its configuration is broken: Other. One thread
// at a time.
class DigestStream {
public:
    [[nodiscard]] static Result<DigestStream> start(DigestKind kind);
    DigestStream(DigestStream&&) noexcept;
    DigestStream& operator=(DigestStream&&) noexcept;
    ~DigestStream();

    [[nodiscard]] DigestKind kind() const { return m_kind; }
    [[nodiscard]] Status add(std::string_view bytes);
    // Adds the file's whole content, read in 64 KiB blocks. Io with the path.
    [[nodiscard]] Status add_file(std::filesystem::path const& path);
    // Ends the stream: its digest in lowercase hexadecimal. The stream is spent afterwards.
    [[nodiscard]] Result<std::string> finish_hex();
    // Ends the stream and compares its digest with `expected` as `verify_file_digest` does, naming `path` in the
    // Integrity error. The stream is spent afterwards.
    [[nodiscard]] Status verify(std::filesystem::path const& path, std::string_view expected);

private:
    struct Context; // libcrypto's, kept out of this header.
    DigestStream(DigestKind kind, std::unique_ptr<Context> context);

    DigestKind m_kind;
    std::unique_ptr<Context> m_context;
};

} // namespace orvane::core
