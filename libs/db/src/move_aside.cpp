/*
 * Renames the main file first, trying numbered names until one is free, and then gives its
 * companions the name that was settled on.
 */
#include "move_aside.hpp"

#include <orvane/core/file_io.hpp>

#include <fmt/format.h>

namespace orvane::db {

namespace {

constexpr std::string_view companion_suffixes[] = { "-wal", "-shm", "-journal" };

// Far more moves in one second than any real start-up makes; past it something else is wrong.
constexpr int max_attempts = 1000;

// Appends to the last path component; operator/ would start a new one.
std::filesystem::path with_suffix(std::filesystem::path const& path, std::string_view suffix)
{
    auto copy = path;
    copy += std::string(suffix);
    return copy;
}

// A path that ends in a separator has no file name, so a fixed one stands in.
std::string file_name_text(std::filesystem::path const& file)
{
    auto name = file.filename().string();
    return name.empty() ? std::string("orvane.db") : name;
}

} // namespace

Result<std::filesystem::path> move_aside(std::filesystem::path const& file, std::string_view stamp)
{
    // For "data.db" and stamp "S" the first target is "data.db.corrupt-S", the second
    // "data.db.corrupt-S-2".
    auto const base = file.parent_path() / fmt::format("{}.corrupt-{}", file_name_text(file), stamp);
    std::filesystem::path target;
    for (int attempt = 1;; ++attempt) {
        // Attempt 1000 is still tried; the failure comes at 1001.
        if (attempt > max_attempts)
            return fail(core::CoreError::io(file, std::make_error_code(std::errc::file_exists)));
        target = attempt == 1 ? base : with_suffix(base, fmt::format("-{}", attempt));
        // rename(2) would replace an earlier copy.
        auto moved = core::rename_no_replace(file, target);
        if (moved)
            break;
        // Only a taken name is worth another attempt; other errors would not go away with a new
        // number.
        if (moved.error().kind() != core::ErrorKind::AlreadyExists)
            return fail(std::move(moved).error());
    }

    // A companion that does not exist is skipped.
    for (auto const suffix : companion_suffixes) {
        auto moved = core::rename_no_replace(with_suffix(file, suffix), with_suffix(target, suffix));
        if (!moved && moved.error().os_error() != std::errc::no_such_file_or_directory)
            return fail(std::move(moved).error());
    }
    return target;
}

} // namespace orvane::db
