#include "commands/backup_move_failure.hpp"

#include <orvane/core/folder_walk.hpp>
#include <orvane/core/utf8.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <system_error>

namespace orvane::launcher {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t bytes_per_mb = 1024 * 1024;

bool is_disk_full(std::error_code const& error)
{
    return error == std::errc::no_space_on_device || error.value() == EDQUOT;
}

// The bytes of the files under `folder`, as the copy would have written them.
std::optional<std::uint64_t> folder_size(fs::path const& folder)
{
    std::uint64_t total = 0;
    auto const walked = core::walk_folder(folder, [&](core::WalkEntry const& entry) -> Status {
        if (entry.kind != core::WalkEntryKind::File)
            return {};
        std::error_code error;
        auto const size = fs::file_size(entry.path, error);
        if (!error)
            total += size;
        return {};
    });
    if (!walked)
        return std::nullopt;
    return total;
}

// Whole MB, what is needed rounded up and what is free rounded down, as require_free_space says them.
std::string megabytes_needed(std::uint64_t bytes)
{
    return fmt::format("{} MB", (bytes + bytes_per_mb - 1) / bytes_per_mb);
}

std::string megabytes_free(std::uint64_t bytes)
{
    return fmt::format("{} MB", bytes / bytes_per_mb);
}

} // namespace

std::string without_move_names(std::string_view text)
{
    // A name starts a path component and ends at the next separator, the ": " before the reason, or the text's end.
    static std::regex const set_aside(R"((^|/)\.([^/]+)\.(?:copying|deleting|removing)-[A-Za-z0-9]{6}(?=/|:|\s|$))");
    static std::regex const temporary(R"((^|/)([^/]+)\.[A-Za-z0-9]{6}\.tmp(?=/|:|\s|$))");
    auto const plain = std::regex_replace(std::string(text), set_aside, "$1$2");
    return std::regex_replace(plain, temporary, "$1$2");
}

CommandError backup_move_failure(core::CoreError const& error, BackupMoveSubject const& subject,
                                 core::FreeSpaceProbe const& probe)
{
    if (error.kind() != core::ErrorKind::Io) {
        auto plain = command_error_from_core(error);
        plain.message = without_move_names(plain.message);
        if (plain.detail)
            plain.detail = without_move_names(*plain.detail);
        return plain;
    }
    auto const backups = core::utf8_lossy(subject.backups.string());
    std::map<std::string, std::string, std::less<>> values { { "name", subject.name }, { "backupFolder", backups } };
    auto const detail = without_move_names(error.message());
    if (!is_disk_full(error.os_error())) {
        return { "backup_failed", fmt::format("{} could not be moved into {}", subject.name, backups), detail,
                 std::move(values) };
    }
    // The move has given the folder back by now: it is measured where the player keeps it.
    auto const needed = folder_size(subject.folder);
    // The backups folder may not have been made: its disk is the folder's above it.
    auto free = probe(subject.backups);
    if (!free)
        free = probe(subject.backups.parent_path());
    std::string message = fmt::format("{} does not fit in {}: the disk is full", subject.name, backups);
    if (needed && free) {
        values.emplace("neededBytes", std::to_string(*needed));
        values.emplace("freeBytes", std::to_string(*free));
        message = fmt::format("{} does not fit in {}: it needs {}, {} free", subject.name, backups,
                              megabytes_needed(*needed), megabytes_free(*free));
    }
    return { "backup_disk_full", std::move(message), detail, std::move(values) };
}

CommandError delete_under_way(std::string_view what, std::string_view id)
{
    return { "delete_under_way", fmt::format("this {} is being removed already", what), std::nullopt,
             std::map<std::string, std::string, std::less<>> { { "id", std::string(id) } } };
}

} // namespace orvane::launcher
