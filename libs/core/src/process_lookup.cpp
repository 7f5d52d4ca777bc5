/*
 * Answers from procfs whether a pid currently runs a named program, and where the running
 * program's own binary lies. The check goes by the exe link and turns to the shorter comm name
 * only when that link cannot be read.
 */
#include <orvane/core/process_lookup.hpp>

#include "system_file_limit.hpp"

#include <orvane/core/file_io.hpp>

#include <string>

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

// The kernel marks the link of a program whose file was replaced (a launcher update) with this suffix.
constexpr std::string_view deleted_suffix = " (deleted)";
constexpr std::size_t comm_length = 15;

} // namespace

bool process_is_running(std::uint32_t pid, std::string_view executable_name, fs::path const& proc_dir)
{
    auto const process_dir = proc_dir / std::to_string(pid);
    std::error_code error;
    auto target = fs::read_symlink(process_dir / "exe", error).string();
    if (!error) {
        if (target.ends_with(deleted_suffix))
            target.resize(target.size() - deleted_suffix.size());
        return fs::path(target).filename() == executable_name;
    }
    auto comm = read_file_bytes(process_dir / "comm", system_file_limit);
    if (!comm)
        return false;
    if (comm->ends_with('\n'))
        comm->pop_back();
    // The kernel cuts comm to 15 bytes, so a 20-byte name is compared by its first 15. An empty
    // comm matches nothing, not even an empty name.
    return !comm->empty() && *comm == executable_name.substr(0, comm_length);
}

Result<fs::path> current_executable_path()
{
    std::error_code error;
    auto path = fs::read_symlink("/proc/self/exe", error);
    if (error)
        return fail(CoreError::other(error.message()));
    return path;
}

} // namespace orvane::core
