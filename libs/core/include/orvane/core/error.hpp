// The one error type of the launcher's library code. Each kind has one display form; the command layer maps
// kinds to the front end's error codes and uses the display form as the message.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace orvane::core {

// Declared in this order on purpose: the order is the kind's number.
enum class ErrorKind : std::uint8_t {
    Unsupported,
    InvalidInput,
    PathTraversal,
    NotFound,
    AlreadyExists,
    Io,
    Json,
    Http,
    HttpStatus,
    Integrity,
    Database,
    Process,
    Auth,
    Cancelled,
    Other,
};

enum class DigestKind : std::uint8_t { Sha1, Sha256, Sha512 };

// "sha1", "sha256" or "sha512", as the integrity texts name them.
[[nodiscard]] std::string_view digest_kind_name(DigestKind kind);

// snake_case name of a kind: "invalid_input", "http_status", ...
[[nodiscard]] std::string_view error_kind_name(ErrorKind kind);

class CoreError {
public:
    [[nodiscard]] static CoreError unsupported(std::string text);
    [[nodiscard]] static CoreError invalid_input(std::string text);
    [[nodiscard]] static CoreError path_traversal(std::string relative_path);
    [[nodiscard]] static CoreError not_found(std::string text);
    [[nodiscard]] static CoreError already_exists(std::string text);
    [[nodiscard]] static CoreError io(std::filesystem::path path, std::error_code source);
    // `text` is the JSON reader's own message, line and column included.
    [[nodiscard]] static CoreError json(std::string text);
    [[nodiscard]] static CoreError http(std::string text);
    [[nodiscard]] static CoreError http_status(std::string url, std::uint16_t status);
    [[nodiscard]] static CoreError integrity(std::filesystem::path path, DigestKind kind, std::string expected,
                                             std::string actual);
    [[nodiscard]] static CoreError database(std::string text);
    [[nodiscard]] static CoreError process(std::string text);
    [[nodiscard]] static CoreError auth(std::string text);
    [[nodiscard]] static CoreError cancelled();
    [[nodiscard]] static CoreError other(std::string text);

    [[nodiscard]] ErrorKind kind() const { return m_kind; }

    // The display form, e.g. "HTTP 404 from https://example.invalid/x".
    [[nodiscard]] std::string message() const;

    // The one text of the text-carrying kinds (for HttpStatus: the address).
    [[nodiscard]] std::string const& text() const { return m_text; }
    [[nodiscard]] std::filesystem::path const& path() const { return m_path; }
    [[nodiscard]] std::error_code os_error() const { return m_os_error; }
    [[nodiscard]] std::uint16_t status() const { return m_status; }
    [[nodiscard]] DigestKind digest_kind() const { return m_digest_kind; }
    [[nodiscard]] std::string const& expected() const { return m_expected; }
    [[nodiscard]] std::string const& actual() const { return m_actual; }

    friend bool operator==(CoreError const&, CoreError const&) = default;

private:
    explicit CoreError(ErrorKind kind) : m_kind(kind) { }

    ErrorKind m_kind;
    std::uint16_t m_status = 0;
    DigestKind m_digest_kind = DigestKind::Sha1;
    std::string m_text;
    std::filesystem::path m_path;
    std::error_code m_os_error;
    std::string m_expected;
    std::string m_actual;
};

} // namespace orvane::core
