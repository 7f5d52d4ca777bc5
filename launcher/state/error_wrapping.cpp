/*
 * The functions that take a Result or Status pass a success through and replace a failure with one
 * of a fixed kind, whose message ends in the original error's text. The remaining one has no
 * success case: it turns a system error code and a path straight into a command error.
 */
#include "state/error_wrapping.hpp"

#include <fmt/format.h>

namespace orvane::launcher {

using core::CoreError;

namespace {

// The reader's own message for a JSON refusal, the display form for anything else.
std::string reader_text(CoreError const& error)
{
    return error.kind() == core::ErrorKind::Json ? error.text() : error.message();
}

} // namespace

Result<minecraft::AssetIndex> asset_index_error(Result<minecraft::AssetIndex> index, std::string_view index_id)
{
    // The incoming error's own kind is dropped here: a caller that branches on the kind sees
    // InvalidInput whatever made the reading fail.
    if (!index)
        return fail(CoreError::invalid_input(
            fmt::format("the asset index {} is unreadable: {}", index_id, reader_text(index.error()))));
    return index;
}

Result<minecraft::VersionJson> vanilla_document_error(Result<minecraft::VersionJson> document,
    minecraft::Loader loader, std::string_view mc_version)
{
    if (!document)
        return fail(CoreError::not_found(fmt::format("the vanilla {} document is required to resolve {}: {}",
            mc_version, minecraft::loader_display_name(loader), document.error().message())));
    return document;
}

Status installer_conflict_error(Status check, std::filesystem::path const& path)
{
    if (!check)
        return fail(CoreError::other(fmt::format(
            "a different or damaged installer already exists at {}: {}", path.string(), check.error().message())));
    return {};
}

CommandError io_error_command_error(std::error_code error, std::filesystem::path const& path)
{
    return command_error_from_core(CoreError::io(path, error));
}

} // namespace orvane::launcher
