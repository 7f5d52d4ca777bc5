#include "move_record_leftovers.hpp"

#include "backup_names.hpp"
#include "backup_steps.hpp"
#include "move_record.hpp"

#include <orvane/core/file_lock.hpp>
#include <orvane/core/unique_fd.hpp>
#include <orvane/core/log.hpp>
#include <orvane/core/warn_on_failure.hpp>

#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view rewrite_suffix = ".tmp";

UniqueFd open_without_following(int folder, std::string const& name)
{
    return UniqueFd(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

// The record "<token>.move" that the rewrite `name` ("<token>.move.XXXXXX.tmp") replaces; nothing for any other
// name.
std::optional<std::string> record_rewritten_by(std::string_view name)
{
    auto const token = name.substr(0, move_token_length);
    name.remove_prefix(token.size());
    if (!is_move_token(token) || !name.starts_with(move_record_suffix))
        return std::nullopt;
    name.remove_prefix(move_record_suffix.size());
    if (name.size() != 1 + move_token_length + rewrite_suffix.size() || !name.starts_with('.')
        || !name.ends_with(rewrite_suffix) || !is_move_token(name.substr(1, move_token_length)))
        return std::nullopt;
    return std::string(token) + std::string(move_record_suffix);
}

// A record a killed move was still writing: it had renamed nothing yet.
void remove_unfinished_record(int folder, fs::path const& file)
{
    auto const fd = open_without_following(folder, file.filename().string());
    if (!fd.valid())
        return;
    if (auto const held = hold_if_free(fd.get(), file))
        warn_on_failure(remove_held_name(*held, file), backups_log_target, "an unfinished move record was not removed");
}

// A rewrite a killed move left. Its record's lock, held here, keeps any move from rewriting it meanwhile; with the
// record gone, its move finished and rewrites nothing more.
void remove_rewrite(int folder, fs::path const& folder_path, std::string const& name, std::string const& record)
{
    auto const fd = open_without_following(folder, record);
    if (fd.valid() ? !hold_if_free(fd.get(), folder_path / record) : errno != ENOENT)
        return;
    if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT)
        ORVANE_LOG_WARN(backups_log_target, "a move record's unfinished rewrite was not removed",
                        { { "path", (folder_path / name).string() },
                          { "error", std::error_code(errno, std::generic_category()).message() } });
}

} // namespace

bool remove_if_leftover(int folder, fs::path const& folder_path, std::string const& name)
{
    if (name.starts_with('.') && name.ends_with(unfinished_record_suffix)) {
        remove_unfinished_record(folder, folder_path / name);
        return true;
    }
    if (auto const record = record_rewritten_by(name)) {
        remove_rewrite(folder, folder_path, name, *record);
        return true;
    }
    return false;
}

} // namespace orvane::core
