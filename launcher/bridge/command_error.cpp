/*
 * Turns failures into the CommandError record and that record into JSON. A library error is first
 * tried as a mount refusal, which has codes and named values of its own; any other takes its
 * kind's name as the code, with a detail for two kinds. The three small constructors serve callers
 * that already have a code and a sentence. No state is kept between calls.
 */
#include "bridge/command_error.hpp"

#include <orvane/core/walk_errors.hpp>

#include <fmt/format.h>

namespace orvane::launcher {

namespace {

// The kinds not listed answer nothing, and the front end then sees a null detail.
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

// A walk's refusal of a folder with another file system inside (or one it cannot tell of), which the page words
// itself: the mount point is the player's to unmount.
std::optional<CommandError> mount_refusal(core::CoreError const& error)
{
    // The category must be checked before the cast below: error numbers mean something only within
    // their category, so another category's value could pass for a walk refusal.
    if (error.kind() != core::ErrorKind::Io || error.os_error().category() != core::walk_category())
        return std::nullopt;
    auto const path = error.path().string();
    switch (static_cast<core::WalkErrc>(error.os_error().value())) {
    case core::WalkErrc::OtherFileSystem:
        // The path goes into the sentence and also into `values`, so the page can word its own
        // text without taking this one apart.
        return CommandError { "folder_holds_mount",
                              fmt::format("another file system is mounted at {}, and its files are not part of this",
                                          path),
                              error.message(), std::map<std::string, std::string, std::less<>> { { "mountPoint", path } } };
    case core::WalkErrc::FolderIsMountPoint:
        return CommandError { "folder_is_mount_point",
                              fmt::format("{} is itself a mount point, and a mounted folder cannot be moved", path),
                              error.message(), std::map<std::string, std::string, std::less<>> { { "folder", path } } };
    // No path is named, so `values` stays empty and is left out of the JSON.
    case core::WalkErrc::MountTableUnreadable:
        return CommandError { "mount_table_unreadable",
                              "the table of mounted file systems could not be read whole, so what is mounted in "
                              "the folder cannot be told",
                              error.message() };
    }
    // Reached by a walk error value outside the three cases; the caller then words it as an
    // ordinary error of its kind.
    return std::nullopt;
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
    // Must come first: a mount refusal is also an Io error and would otherwise be answered under
    // the general code of that kind, without its values.
    if (auto refusal = mount_refusal(error))
        return std::move(*refusal);
    auto detail = detail_of(error);
    // The kind names are the front end's codes: "invalid_input", "http_status", ...
    return { std::string(core::error_kind_name(error.kind())), error.message(), std::move(detail) };
}

std::string serialize_command_error(CommandError const& error)
{
    return json::to_json(error);
}

} // namespace orvane::launcher
