// A data folder whose backups/ lie on the instances' disk, or on another disk the player linked it to, for the tests
// of moves into backups.
#pragma once

#include "other_disk.hpp"
#include "temp_dir.hpp"

#include <orvane/core/backup_folder.hpp>
#include <orvane/core/file_io.hpp>
#include <orvane/core/paths.hpp>

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace orvane::testing {

enum class Disk : bool { Same, Other };

// A data folder whose backups/ lie on the instances' disk, or on another disk the player linked it to.
class BackupMove : public ::testing::Test {
protected:
    // Where no other disk can be made, the test is skipped: the caller checks IsSkipped().
    void place_backups(Disk disk, std::size_t size_bytes = 1 << 20)
    {
        std::filesystem::create_directories(m_layout.root);
        std::filesystem::remove_all(m_layout.backups_dir());
        if (disk == Disk::Same)
            return;
        m_disk = OtherDisk::mount(m_temp.path() / "other-disk", size_bytes);
        if (!m_disk)
            GTEST_SKIP() << "no mount namespace of the test's own here";
        std::filesystem::create_directory_symlink(m_disk->path(), m_layout.backups_dir());
    }

    [[nodiscard]] std::filesystem::path instance(std::string const& name) const
    {
        return m_layout.instances_dir() / name;
    }

    // Makes the saves folder of `source` with `files` in it, each holding its name's stem ("level.dat": "level").
    [[nodiscard]] static bool make_saves(std::filesystem::path const& source,
                                         std::initializer_list<std::string_view> files)
    {
        if (!core::create_folders(source / "saves"))
            return false;
        for (auto const file : files) {
            if (!core::write_file_bytes(source / "saves" / file, std::filesystem::path(file).stem().string()))
                return false;
        }
        return true;
    }
    [[nodiscard]] std::filesystem::path wanted(std::string const& name) const
    {
        return m_layout.backups_dir() / "instances" / name;
    }

    // An unlisting that counts its calls and answers `answer`.
    core::Unlist counted_unlist(Status answer = {})
    {
        return [this, answer] {
            ++m_unlisted;
            return answer;
        };
    }

    TempDir m_temp; // Made before the layout that lies in it.
    core::DataLayout m_layout { m_temp.path() / "data" };
    int m_unlisted = 0;

private:
    std::unique_ptr<OtherDisk> m_disk;
};

} // namespace orvane::testing
