// Builds small .tar.gz archives (JDK downloads) for tests, hostile ones included: the writer stores every name,
// type and mode exactly as given.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orvane::testing {

enum class TarKind { File, Folder, Symlink, HardLink, Fifo };

struct TarEntry {
    std::string name;
    std::string content; // Files only.
    TarKind kind = TarKind::File;
    unsigned mode = 0644;
    std::string link; // Symlink and HardLink targets.
};

// Writes the archive, creating its folder; aborts the test binary when libarchive cannot write it.
void write_tar_gz(std::filesystem::path const& file, std::vector<TarEntry> const& entries);

} // namespace orvane::testing
