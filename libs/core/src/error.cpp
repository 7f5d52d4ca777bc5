/*
 * Builds CoreError values and turns them into the text people read. Each kind has its own factory,
 * which fills just the fields message() reads for that kind; the others keep their defaults. A new
 * kind therefore needs a factory, a name in error_kind_name and a case in message().
 */
#include <orvane/core/error.hpp>

#include <fmt/format.h>

#include <array>

namespace orvane::core {

// The name goes into messages such as that of a failed integrity check. The return after the
// switch is reached only by a value outside the enum.
std::string_view digest_kind_name(DigestKind kind)
{
    switch (kind) {
    case DigestKind::Sha1:
        return "sha1";
    case DigestKind::Sha256:
        return "sha256";
    case DigestKind::Sha512:
        return "sha512";
    }
    return "sha1";
}

std::string_view error_kind_name(ErrorKind kind)
{
    // Indexed by the numeric value of the kind, so the names must stand in the order of the enum,
    // with one for each kind. A name put in the wrong place would compile and mislabel errors.
    static constexpr std::array<std::string_view, 15> names {
        "unsupported", "invalid_input", "path_traversal", "not_found", "already_exists",
        "io",          "json",          "http",           "http_status", "integrity",
        "database",    "process",       "auth",           "cancelled",   "other",
    };
    return names[static_cast<std::size_t>(kind)];
}

CoreError CoreError::unsupported(std::string text)
{
    CoreError e(ErrorKind::Unsupported);
    e.m_text = std::move(text);
    return e;
}

CoreError CoreError::invalid_input(std::string text)
{
    CoreError e(ErrorKind::InvalidInput);
    e.m_text = std::move(text);
    return e;
}

// Takes the offending path alone, as message() puts the explanation in front of it.
CoreError CoreError::path_traversal(std::string relative_path)
{
    CoreError e(ErrorKind::PathTraversal);
    e.m_text = std::move(relative_path);
    return e;
}

CoreError CoreError::not_found(std::string text)
{
    CoreError e(ErrorKind::NotFound);
    e.m_text = std::move(text);
    return e;
}

CoreError CoreError::already_exists(std::string text)
{
    CoreError e(ErrorKind::AlreadyExists);
    e.m_text = std::move(text);
    return e;
}

// Keeps the system's error code rather than its text, so callers can still act on the cause:
// move_file_no_replace looks for cross_device_link here before it falls back to a copy. message()
// adds the system's wording, as in "No space left on device".
CoreError CoreError::io(std::filesystem::path path, std::error_code source)
{
    CoreError e(ErrorKind::Io);
    e.m_path = std::move(path);
    e.m_os_error = source;
    return e;
}

CoreError CoreError::json(std::string text)
{
    CoreError e(ErrorKind::Json);
    e.m_text = std::move(text);
    return e;
}

CoreError CoreError::http(std::string text)
{
    CoreError e(ErrorKind::Http);
    e.m_text = std::move(text);
    return e;
}

// The URL is stored as the text and the status apart from it: a 404 reads "HTTP 404 from" and then
// the URL.
CoreError CoreError::http_status(std::string url, std::uint16_t status)
{
    CoreError e(ErrorKind::HttpStatus);
    e.m_text = std::move(url);
    e.m_status = status;
    return e;
}

// Both digests are hex text and are shown as given, so the caller brings them to one letter case
// first, as compare in digest.cpp does.
CoreError CoreError::integrity(std::filesystem::path path, DigestKind kind, std::string expected, std::string actual)
{
    CoreError e(ErrorKind::Integrity);
    e.m_path = std::move(path);
    e.m_digest_kind = kind;
    e.m_expected = std::move(expected);
    e.m_actual = std::move(actual);
    return e;
}

CoreError CoreError::database(std::string text)
{
    CoreError e(ErrorKind::Database);
    e.m_text = std::move(text);
    return e;
}

CoreError CoreError::process(std::string text)
{
    CoreError e(ErrorKind::Process);
    e.m_text = std::move(text);
    return e;
}

CoreError CoreError::auth(std::string text)
{
    CoreError e(ErrorKind::Auth);
    e.m_text = std::move(text);
    return e;
}

// Carries no details; its message is fixed.
CoreError CoreError::cancelled()
{
    return CoreError(ErrorKind::Cancelled);
}

// The text is shown with no prefix, unlike that of the other kinds, so it has to read as a
// complete message by itself.
CoreError CoreError::other(std::string text)
{
    CoreError e(ErrorKind::Other);
    e.m_text = std::move(text);
    return e;
}

// Composed anew on each call from the stored fields, so callers that need to tell errors apart
// should use the kind and not this text.
std::string CoreError::message() const
{
    switch (m_kind) {
    case ErrorKind::Unsupported:
        return fmt::format("unsupported on this platform: {}", m_text);
    case ErrorKind::InvalidInput:
        return fmt::format("invalid input: {}", m_text);
    case ErrorKind::PathTraversal:
        return fmt::format("path escapes its managed directory: {}", m_text);
    case ErrorKind::NotFound:
        return fmt::format("not found: {}", m_text);
    case ErrorKind::AlreadyExists:
        return fmt::format("already exists: {}", m_text);
    case ErrorKind::Io:
        return fmt::format("i/o error at {}: {}", m_path.string(), m_os_error.message());
    case ErrorKind::Json:
        return fmt::format("invalid JSON: {}", m_text);
    case ErrorKind::Http:
        return fmt::format("network error: {}", m_text);
    case ErrorKind::HttpStatus:
        return fmt::format("HTTP {} from {}", m_status, m_text);
    case ErrorKind::Integrity:
        return fmt::format("integrity check failed for {}: expected {} {}, got {}", m_path.string(),
                           digest_kind_name(m_digest_kind), m_expected, m_actual);
    case ErrorKind::Database:
        return fmt::format("database error: {}", m_text);
    case ErrorKind::Process:
        return fmt::format("process error: {}", m_text);
    case ErrorKind::Auth:
        return fmt::format("authentication failed: {}", m_text);
    case ErrorKind::Cancelled:
        return "operation cancelled";
    case ErrorKind::Other:
        return m_text;
    }
    // Reached only by a value outside the enum; the switch has no default, which lets compilers
    // warn about a kind left out.
    return m_text;
}

} // namespace orvane::core
