// A data folder for moves into backups, its backups/ on the instances' disk or on another disk of the test's own,
// and what the tests of those moves share.
#pragma once

#include "as_player.hpp"
#include "backup_move_kill.hpp"
#include "other_disk.hpp"
#include "temp_dir.hpp"
#include "temporary_files.hpp"

#include <orvane/core/backup_folder.hpp>
#include <orvane/core/file_io.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

namespace orvane::testing {

namespace fs = std::filesystem;

enum class Disk : bool { Same, Other };

// A data folder whose backups/ lie on the instances' disk, or on another disk the player linked it to.
class BackupMove : public ::testing::Test {
protected:
    // A folder a test left read-only or unreadable would stay behind, run as the player: it is opened again first.
    ~BackupMove() override { open_folders_again(m_temp.path()); }

    // Where no other disk can be made, the test is skipped: the caller checks IsSkipped().
    void place_backups(Disk disk, std::size_t size_bytes = 1 << 20)
    {
        fs::create_directories(m_layout.root);
        fs::remove_all(m_layout.backups_dir());
        if (disk == Disk::Same)
            return;
        m_disk = OtherDisk::mount(m_temp.path() / "other-disk", size_bytes);
        if (!m_disk)
            GTEST_SKIP() << "no mount namespace of the test's own here";
        fs::create_directory_symlink(m_disk->path(), m_layout.backups_dir());
    }

    // Runs `part` with backups/ on the instances' disk, then on another of `size_bytes`. It stops at the first
    // fatal failure, as the test's own body would; where no other disk can be made, the test is skipped.
    template <typename Part>
    void on_both_disks(std::size_t size_bytes, Part const& part)
    {
        for (auto const disk : { Disk::Same, Disk::Other }) {
            SCOPED_TRACE(disk == Disk::Same ? "one disk" : "another disk");
            place_backups(disk, size_bytes);
            if (IsSkipped())
                return;
            part(disk);
            if (HasFatalFailure())
                return;
        }
    }
    template <typename Part>
    void on_both_disks(Part const& part)
    {
        on_both_disks(1 << 20, part);
    }

    [[nodiscard]] fs::path instance(std::string const& name) const { return m_layout.instances_dir() / name; }

    // Makes the saves folder of `source` with `files` in it, each holding its name's stem ("level.dat": "level").
    [[nodiscard]] static bool make_saves(fs::path const& source, std::initializer_list<std::string_view> files)
    {
        if (!core::create_folders(source / "saves"))
            return false;
        for (auto const file : files) {
            if (!core::write_file_bytes(source / "saves" / file, fs::path(file).stem().string()))
                return false;
        }
        return true;
    }
    [[nodiscard]] fs::path wanted(std::string const& name) const { return m_layout.backups_dir() / "instances" / name; }

    // An unlisting that counts its calls and answers `answer`.
    core::Unlist counted_unlist(Status answer = {})
    {
        return [this, answer] {
            ++m_unlisted;
            return answer;
        };
    }

    // After a refused move: `source` was never unlisted, holds what it held (`before`) and is all instances/ lists,
    // and backups/instances holds nothing.
    void expect_source_kept(fs::path const& source, std::map<std::string, std::string> const& before) const
    {
        EXPECT_EQ(m_unlisted, 0);
        EXPECT_EQ(tree_of(source), before);
        EXPECT_EQ(names_in(m_layout.instances_dir()), std::vector<std::string> { source.filename().string() });
        EXPECT_TRUE(names_in(m_layout.backups_dir() / "instances").empty());
    }

    TempDir m_temp; // Made before the layout that lies in it.
    core::DataLayout m_layout { m_temp.path() / "data" };
    int m_unlisted = 0;

private:
    std::unique_ptr<OtherDisk> m_disk;
};

// The one name in `folder` that starts with `prefix`; empty when there is none or more than one.
inline fs::path the_name_starting(fs::path const& folder, std::string const& prefix)
{
    fs::path found;
    int count = 0;
    for (auto const& name : names_in(folder))
        if (name.starts_with(prefix)) {
            found = folder / name;
            ++count;
        }
    return count == 1 ? found : fs::path();
}

// The identity of `entry` as a record keeps that of the move's `what` ("copy": copyDevice and copyInode), to be
// given to write_record; empty when nothing stands there.
inline std::string recorded_identity(std::string const& what, fs::path const& entry)
{
    struct stat status { };
    if (::lstat(entry.c_str(), &status) != 0)
        return {};
    return fmt::format(R"(,"{0}Device":{1},"{0}Inode":{2})", what, status.st_dev, status.st_ino);
}

// A move record of token abc123 as a start reads it, written by hand: what another program or a hand edit may
// leave. It moves `name` out of instances/ into `backups` as "x-1", with the identities given.
inline void write_record(core::DataLayout const& layout, std::string const& backups, std::string const& identities = {},
                         std::string const& name = "x")
{
    ASSERT_TRUE(core::create_folders(layout.move_records_dir()));
    ASSERT_TRUE(core::write_file_bytes(layout.move_records_dir() / "abc123.move",
                                       R"({"token":"abc123","parent":"instances","name":")" + name + R"(","backups":")"
                                           + backups + R"(","wanted":"x-1")" + identities + "}"));
}

} // namespace orvane::testing
