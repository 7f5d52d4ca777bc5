// File steps the install and the uninstall share: the folder check, the running-program check, replacing a
// file whole and comparing two paths.
#pragma once

#include "engine/payload.hpp"
#include "engine/setup_result.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::setup {

inline constexpr std::string_view running_message =
    "Orvane Launcher is running. Quit it completely, then run the setup again.";

// Absolute, no "..", not the root, at most 220 bytes, no double quote; each refusal has its own message.
[[nodiscard]] SetupStatus validate_install_dir(std::string_view folder);

// A program counts as running when it cannot be opened for writing (the system refuses that for a program
// being run) or when a process of ours runs it. A missing file, or anything but a regular file, is not running.
[[nodiscard]] SetupStatus ensure_not_running(std::filesystem::path const& program);

// The launcher and every game of the payload, in that order; the first running one refuses.
[[nodiscard]] SetupStatus ensure_programs_not_running(std::filesystem::path const& folder, Payload const& payload);

// The names an install of `payload` writes into its folder, in writing order: the launcher, each game the payload
// carries, the uninstaller and the manifest.
[[nodiscard]] std::vector<std::string> files_written_by(Payload const& payload);

enum class FileKind : bool { Data, Program };

// Writes a temporary sibling, forces it to disk and renames it over the target, so nobody sees half a program.
[[nodiscard]] SetupStatus write_file_replacing(std::filesystem::path const& target, std::string_view bytes,
                                               FileKind kind);

// Both paths exist and resolve to the same file.
[[nodiscard]] bool same_path(std::filesystem::path const& a, std::filesystem::path const& b);

// The file of the running setup program.
[[nodiscard]] SetupResult<std::filesystem::path> running_program_path();

} // namespace orvane::setup
