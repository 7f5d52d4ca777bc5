#include "proc_pid_namespace.hpp"

#include "system_file_limit.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/core/process_lookup.hpp>
#include <orvane/core/unique_fd.hpp>

#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::core {

namespace fs = std::filesystem;

namespace {

// proc(5)'s number of the stat line's parent.
constexpr std::size_t parent_field = 4;

// The kernel nests pid namespaces 32 deep at most.
constexpr int max_namespace_generations = 33;

// The ids of `process` (a /proc folder's name) in its own pid namespace and in each one above it up to /proc's
// (proc(5)'s NSpid line), /proc's first; none when its status cannot be read.
std::vector<std::uint32_t> namespace_ids(std::string const& process)
{
    auto const status = read_file_bytes(fs::path("/proc") / process / "status", system_file_limit);
    if (!status)
        return {};
    constexpr std::string_view label = "\nNSpid:";
    auto at = status->find(label);
    if (at == std::string::npos)
        return {};
    at += label.size();
    auto const end = status->find('\n', at);
    std::istringstream line(status->substr(at, end == std::string::npos ? std::string::npos : end - at));
    std::vector<std::uint32_t> ids;
    for (std::uint32_t id = 0; line >> id;)
        ids.push_back(id);
    return ids;
}

} // namespace

std::optional<std::uint32_t> seen_pid(int pidfd)
{
    auto const info = read_file_bytes(fs::path("/proc/self/fdinfo") / std::to_string(pidfd), system_file_limit);
    if (!info)
        return std::nullopt;
    constexpr std::string_view label = "\nPid:";
    auto const at = info->find(label);
    if (at == std::string::npos)
        return std::nullopt;
    std::istringstream line(info->substr(at + label.size()));
    std::int64_t pid = 0;
    // -1 once it has ended.
    if (!(line >> pid) || pid <= 0)
        return std::nullopt;
    return static_cast<std::uint32_t>(pid);
}

std::optional<struct stat> proc_pid_namespace()
{
    // A process's namespaces stay what they are for its life: found once.
    static auto const found = []() -> std::optional<struct stat> {
        // A process that shows a single id runs in /proc's namespace itself, and its ns/pid names it.
        std::string process = "self";
        for (int generation = 0; generation < max_namespace_generations; ++generation) {
            auto const ids = namespace_ids(process);
            if (ids.empty())
                return std::nullopt;
            if (ids.size() == 1) {
                struct stat status {};
                if (::stat((fs::path("/proc") / process / "ns" / "pid").c_str(), &status) != 0)
                    return std::nullopt;
                return status;
            }
            auto const stat = process_stat_text(ids.front());
            auto const parent = stat ? stat_number(*stat, parent_field) : std::nullopt;
            if (!parent || *parent == 0)
                return std::nullopt;
            process = std::to_string(*parent);
        }
        return std::nullopt;
    }();
    return found;
}

std::optional<std::uint32_t> own_pid_of(std::uint32_t seen)
{
    auto const own = namespace_ids("self");
    if (own.size() <= 1)
        return seen;
    auto const ids = namespace_ids(std::to_string(seen));
    if (ids.size() < own.size())
        return std::nullopt;
    return ids[own.size() - 1];
}

std::optional<std::uint32_t> proc_pid_of(std::uint32_t pid)
{
    auto const own = namespace_ids("self");
    if (own.size() <= 1)
        return pid;
    // The kernel shows a pidfd's process by its id in the namespace of the /proc that is asked (pidfd_open(2)).
    UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0U)));
    if (!pidfd.valid())
        return std::nullopt;
    return seen_pid(pidfd.get());
}

std::uint32_t own_proc_pid()
{
    auto const ids = namespace_ids("self");
    return ids.empty() ? static_cast<std::uint32_t>(::getpid()) : ids.front();
}

} // namespace orvane::core
