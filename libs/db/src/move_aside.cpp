#include "move_aside.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

namespace orvane::db {

namespace {

constexpr std::string_view companion_suffixes[] = { "-wal", "-shm", "-journal" };

// Far more moves in one second than any real start-up makes; past it something else is wrong.
constexpr int max_attempts = 1000;

std::filesystem::path with_suffix(std::filesystem::path const& path, std::string_view suffix)
{
    auto copy = path;
    copy += std::string(suffix);
    return copy;
}

// rename(2) would replace an existing target; RENAME_NOREPLACE refuses instead, with no window in between.
int rename_without_replacing(std::filesystem::path const& from, std::filesystem::path const& to)
{
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

std::string file_name_text(std::filesystem::path const& file)
{
    auto name = file.filename().string();
    return name.empty() ? std::string("orvane.db") : name;
}

} // namespace

Result<std::filesystem::path> move_aside(std::filesystem::path const& file, std::string_view stamp)
{
    auto const base = file.parent_path() / fmt::format("{}.corrupt-{}", file_name_text(file), stamp);
    std::filesystem::path target;
    for (int attempt = 1;; ++attempt) {
        if (attempt > max_attempts)
            return fail(core::CoreError::io(file, std::make_error_code(std::errc::file_exists)));
        target = attempt == 1 ? base : with_suffix(base, fmt::format("-{}", attempt));
        auto const error = rename_without_replacing(file, target);
        if (error == 0)
            break;
        if (error != EEXIST)
            return fail(core::CoreError::io(file, std::error_code(error, std::generic_category())));
    }

    for (auto const suffix : companion_suffixes) {
        auto const companion = with_suffix(file, suffix);
        auto const error = rename_without_replacing(companion, with_suffix(target, suffix));
        if (error != 0 && error != ENOENT)
            return fail(core::CoreError::io(companion, std::error_code(error, std::generic_category())));
    }
    return target;
}

} // namespace orvane::db
