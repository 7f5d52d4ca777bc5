#include "bridge/command_error.hpp"

#include <fmt/format.h>

namespace orvane::launcher {

namespace {

std::optional<std::string> detail_of(core::CoreError const& error)
{
    switch (error.kind()) {
    case core::ErrorKind::HttpStatus:
        return fmt::format("{} from {}", error.status(), error.text());
    case core::ErrorKind::Integrity: {
        auto const digest = core::digest_kind_name(error.digest_kind());
        return fmt::format("file: {}\nexpected {}: {}\nactual {}: {}", error.path().string(), digest,
                           error.expected(), digest, error.actual());
    }
    default:
        return std::nullopt;
    }
}

} // namespace

CommandError command_error(std::string_view code, std::string_view message)
{
    return { std::string(code), std::string(message), std::nullopt };
}

CommandError command_error_msg(std::string_view code, std::string message)
{
    return { std::string(code), std::move(message), std::nullopt };
}

CommandError command_error_with_detail(std::string_view code, std::string_view message, std::string detail)
{
    return { std::string(code), std::string(message), std::move(detail) };
}

CommandError command_error_from_core(core::CoreError error)
{
    auto detail = detail_of(error);
    // The kind names are the front end's codes: "invalid_input", "http_status", ...
    return { std::string(core::error_kind_name(error.kind())), error.message(), std::move(detail) };
}

std::string serialize_command_error(CommandError const& error)
{
    return json::to_json(error);
}

} // namespace orvane::launcher
