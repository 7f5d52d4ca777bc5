// The two marks of an installation: "install.json" in its folder and the per-user uninstall entry.
#pragma once

#include "engine/setup_result.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvane::setup {

// The manifest's exact text for a given time and the names of the files the install wrote into the folder.
[[nodiscard]] std::string manifest_text(std::uint64_t installed_at, std::vector<std::string> const& files);

// `files` are the names the install wrote, the manifest's own included; names an earlier install listed are
// kept, so an uninstall still knows every file an installation ever wrote.
[[nodiscard]] SetupStatus write_manifest(std::filesystem::path const& folder, std::vector<std::string> files);

// The file names the folder's manifest lists: plain names inside the folder, at most a few dozen. Nothing when
// the manifest cannot be read or lists none (an installation made before the list was kept).
[[nodiscard]] std::optional<std::vector<std::string>> installed_files(std::filesystem::path const& folder);

// The folder holds an installation of this product: its manifest names it, or, when the manifest cannot be
// read, both programs are there in a folder named "Orvane Launcher".
[[nodiscard]] bool read_manifest(std::filesystem::path const& folder);

[[nodiscard]] SetupStatus register_uninstall_entry(std::filesystem::path const& folder,
                                                   std::filesystem::path const& launcher,
                                                   std::filesystem::path const& uninstaller);

struct InstallLocation {
    std::filesystem::path folder;
    std::string version; // "unknown" when the entry has none.
};

[[nodiscard]] std::optional<InstallLocation> read_install_location();

// The installation the uninstall entry names, else the folder the running setup lies in, when either passes
// `read_manifest`. Unlike read_install_location, the entry's folder needs no launcher file beside its manifest.
[[nodiscard]] std::optional<std::filesystem::path> find_installation();

} // namespace orvane::setup
