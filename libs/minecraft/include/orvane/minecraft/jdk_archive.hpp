// Unpacking a downloaded JDK (a .tar.gz from the runtime catalogue) into the launcher's `java` folder. The
// archive comes from the network, so every entry is checked before it touches the disk.
#pragma once

#include <orvane/core/result.hpp>
#include <orvane/core/unpack_limits.hpp>

#include <filesystem>
#include <string_view>

namespace orvane::minecraft {

inline constexpr core::UnpackLimits jdk_archive_limits {
    .max_entries = 100'000, // Far above any real JDK; a hostile archive stops here.
    .max_entry_bytes = 4ULL << 30, // 4 GiB per file.
    .max_total_bytes = 8ULL << 30, // 8 GiB for the whole archive.
};

// Unpacks `archive` under `target` in archive order and returns `target`/`release_name`/bin/java, else
// `target`/bin/java, whichever is a regular file. Folder entries are skipped (parents are made as needed); files
// keep their permission bits without setuid, setgid and sticky; a symbolic link is kept only when its target is
// relative, climbs ("../") only at its start and stays inside `target`; no entry is written through a link. On a
// disk that keeps no modes and holds no links (FAT, exFAT), files take the mode the disk shows (its execute bits
// run bin/java) and a link to a file becomes a copy of it, once the whole archive is unpacked.
// Failures: Io naming the archive or a written path; InvalidInput "the downloaded JDK is not a tar.gz archive: {}",
// "the downloaded JDK has too many entries" (counted before anything is written), "unreadable JDK archive entry:
// {}", "unreadable entry name: {}", "{name} is larger than the per-file limit" (that file is removed), "the
// downloaded JDK expands beyond the size limit", "{name} is a hard link, device or pipe, which a JDK does not
// hold", "{name} links outside the JDK", and on a disk without links "{name} links to a folder, which this disk
// cannot hold as a link", "{name} links to no file of the JDK, which this disk cannot hold as a link";
// PathTraversal naming an entry whose name is empty, longer than 1,024 bytes, holds an empty, "." or ".." part or a
// ':'; NotFound "java inside the downloaded JDK". What was unpacked before a failure stays. Blocks on the file
// system: run it on the blocking pool.
[[nodiscard]] Result<std::filesystem::path> extract_jdk_archive(std::filesystem::path const& archive,
    std::filesystem::path const& target, std::string_view release_name,
    core::UnpackLimits const& limits = jdk_archive_limits);

} // namespace orvane::minecraft
