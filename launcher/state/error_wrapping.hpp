// Turning a step's failure into the error its caller reports, worded for the step: one place for each wording.
#pragma once

#include "bridge/command_error.hpp"

#include <orvane/core/result.hpp>
#include <orvane/minecraft/asset_index.hpp>
#include <orvane/minecraft/loader.hpp>
#include <orvane/minecraft/version.hpp>

#include <filesystem>
#include <string_view>
#include <system_error>

namespace orvane::launcher {

// InvalidInput "the asset index {id} is unreadable: {reader's text}" for a refused index. Pure.
[[nodiscard]] Result<minecraft::AssetIndex> asset_index_error(Result<minecraft::AssetIndex> index,
    std::string_view index_id);

// NotFound "the vanilla {mc version} document is required to resolve {loader}: {error}". Pure.
[[nodiscard]] Result<minecraft::VersionJson> vanilla_document_error(Result<minecraft::VersionJson> document,
    minecraft::Loader loader, std::string_view mc_version);

// Other "a different or damaged installer already exists at {path}: {error}" when the check of an installer
// already at `path` failed. Pure.
[[nodiscard]] Status installer_conflict_error(Status check, std::filesystem::path const& path);

// The command error of Io at `path`. Pure.
[[nodiscard]] CommandError io_error_command_error(std::error_code error, std::filesystem::path const& path);

// Any failure as Database with the failure's display text, for the install's record writes. Pure.
template <class T>
[[nodiscard]] Result<T> core_error_message(Result<T> result)
{
    if (!result)
        return fail(core::CoreError::database(result.error().message()));
    return result;
}

} // namespace orvane::launcher
