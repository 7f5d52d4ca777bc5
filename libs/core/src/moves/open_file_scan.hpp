// The one reading of every process's open files, for the holders of a run's lock and the writers of a tree about to
// go: from each process's table of descriptors in /proc/<pid>/fdinfo, which the kernel answers itself. Nothing here
// follows a descriptor to its file: a stat through /proc/<pid>/fd reaches the file's own file system, and a dead
// FUSE or network mount there never answers.
#pragma once

#include <orvane/core/process_lookup.hpp>
#include <orvane/core/result.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace orvane::core {

// An open file as /proc/<pid>/fdinfo/<n> shows it: the mount and the inode it lies on (the inode from Linux 5.14 on),
// and the flags it was opened with.
struct OpenFileMark {
    std::uint64_t mount = 0;
    std::uint64_t inode = 0;
    unsigned int flags = 0;

    // The same file: the same inode on the same mount (a file seen through another mount of its disk is not).
    [[nodiscard]] bool same_file(OpenFileMark const& other) const
    {
        return mount == other.mount && inode == other.inode;
    }
    [[nodiscard]] bool open_for_writing() const;
};

// The process id that the name of an entry of /proc spells; nothing for any other entry. Pure.
[[nodiscard]] std::optional<std::uint32_t> process_id_of(std::string_view name);

// The mark in an fdinfo text; nothing without its mnt_id and ino lines. Pure.
[[nodiscard]] std::optional<OpenFileMark> parse_fdinfo(std::string_view text);

// The mark of this process's open descriptor `fd`; nothing when it cannot be read. Any thread.
[[nodiscard]] std::optional<OpenFileMark> own_open_file(int fd, std::filesystem::path const& proc_dir = "/proc");

enum class ThisProcess : bool { LeftOut, Included };

// Which processes a scan reads, in its order: `first` (those a record names, most likely to hold what is looked
// for), then this user's, then any other whose table this user may read, each once.
struct ScanScope {
    std::vector<std::uint32_t> first;
    ThisProcess this_process = ThisProcess::LeftOut;
};

enum class ScanNext : bool { NextFile, NextProcess };

// A process as a scan meets it: its id and its start (clock ticks after boot), read before its descriptors.
struct ScannedProcess {
    std::uint32_t pid = 0;
    std::uint64_t start_ticks = 0;
};

using OpenFileVisitor = std::function<ScanNext(ScannedProcess const&, OpenFileMark const&)>;

// Calls `visit` with every open file of the processes of `scope`, as far as `bounds` reach; a process that ends or
// shuts this user out meanwhile is passed over. Io naming `proc_dir` when it cannot be listed. Reads only /proc;
// any thread.
[[nodiscard]] Status scan_open_files(ScanScope const& scope, HolderSearchBounds const& bounds,
                                     OpenFileVisitor const& visit, std::filesystem::path const& proc_dir = "/proc");

} // namespace orvane::core
