// An instance written to one zip file and made again from one, here or on another machine. Archives come from
// outside, so every read is bounded: entry count, manifest size, data per entry and per import, and every entry
// name goes through safe_join.
#pragma once

#include <orvane/core/disk_space.hpp>
#include <orvane/core/result.hpp>
#include <orvane/minecraft/archive_manifest.hpp>
#include <orvane/minecraft/archive_summary.hpp>
#include <orvane/minecraft/instance_config.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::minecraft {

// The manifest entry this launcher writes first in every archive.
inline constexpr std::string_view archive_manifest_entry = "orvane-instance.json";

// What a read of an archive accepts; the defaults are the launcher's, tests pass small ones.
struct ArchiveLimits {
    std::uint64_t max_entries = 200000;
    std::uint64_t max_manifest_bytes = 4194304;
    std::uint64_t max_total_bytes = 34359738368ULL;
    std::uint64_t max_entry_bytes = 8589934592ULL;
    // The room on the instances folder's file system; tests give a fixed figure.
    core::FreeSpaceProbe free_space = core::free_space;
};

struct ImportedInstance {
    InstanceConfig config;
    ArchiveManifest manifest;
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
};

// Writes the manifest, then the instance folder depth first in listing order (a folder entry "x/" before its
// content), deflated, all at 1980-01-01 00:00, through "<stem>.zip.part" renamed over `dest` at the end. Leaves
// out folders logs, crash-reports, natives and .cache and files instance.json and *.tmp at any depth. Links are
// followed only inside the folder. zip64 is written only for entries that need it. InvalidInput for a `dest`
// inside the instance folder (the walk would read its own output); Io naming the folder, file or temporary file
// that failed; Other for the zip writer's failures, among them a second export to `dest` while one runs. On failure
// `dest` is untouched and the temporary file is gone; what a killed export to `dest` left is reused by the next one.
// The summary's path is `dest` as given; its files are the regular files stored, without folders and the manifest.
// Blocks on the file system; run it on the blocking pool.
[[nodiscard]] Result<ArchiveSummary> export_instance_archive(std::filesystem::path const& instance_dir,
                                                             std::filesystem::path const& dest,
                                                             std::string_view app_version);

// The manifest of an archive (orvane-instance.json, or an instance.json turned into one), with no format check.
// InvalidInput "{path} is not a zip archive: {reason}", "the archive has more than {} entries", "the archive
// manifest exceeds the {} byte limit", "{path} does not contain orvane-instance.json; ..."; Io when the file
// cannot be opened or read; Json for a manifest that does not parse. Changes nothing. Blocks on the file system.
[[nodiscard]] Result<ArchiveManifest> inspect_instance_archive(std::filesystem::path const& archive,
                                                               ArchiveLimits const& limits = {});

// Makes a new instance (fresh id and folder under `instances_dir`) from an archive: the manifest's format must be
// 0 or 1 (Unsupported otherwise), its versions pass check_version_text, memory is held to the range an instance
// accepts, JVM arguments are dropped. Before anything is written, the sizes the file entries declare are held to
// the limits (InvalidInput "{name} exceeds the archive's remaining {} byte limit for this entry") and to the free
// space (Other "not enough free space in ..."), and a name with a bidirectional override character is refused
// (InvalidInput). Every file entry is then written new, within the limits again, into an unfinished instance folder
// that gets instance.json last and its id only when whole; any failure after it was made removes it again. Blocks
// on the file system; blocking pool.
[[nodiscard]] Result<ImportedInstance> import_instance_archive(std::filesystem::path const& archive,
                                                               std::filesystem::path const& instances_dir,
                                                               std::optional<std::string> const& name,
                                                               ArchiveLimits const& limits = {});

} // namespace orvane::minecraft
