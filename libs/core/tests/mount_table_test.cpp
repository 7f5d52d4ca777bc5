// The kernel's table of mounts is how a walk learns what is mounted inside a thing's folder without touching it.
#include "temp_dir.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/core/mount_table.hpp>
#include <orvane/core/walk_errors.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

using namespace orvane::core;
namespace fs = std::filesystem;

namespace {

// Lines as the kernel writes them: id, parent, device, root, mount point, options, then the rest.
constexpr std::string_view table = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                   "30 22 0:40 / /data/instances/alpha/mods rw - fuse fuse2fs rw\n"
                                   "31 22 0:41 / /data/instances/alpha\\040two/saves\\134x rw - tmpfs tmpfs rw\n"
                                   "32 22 8:1 /shared /data/instances/beta rw - ext4 /dev/sda1 rw\n"
                                   "33 22 0:42 / /data/instances/alphabet rw - tmpfs tmpfs rw\n"
                                   "not a mount line\n";

} // namespace

// A mount point with a blank or a backslash is written escaped: read raw, "alpha two/saves\x" never matched its
// folder, and a mount there went unseen. A folder whose name another's begins with ("alpha", "alphabet") holds none
// of the other's mounts, and a thing's folder that is itself a mount point holds no mount below it.
TEST(MountTable, FindsTheMountsBelowAFolderByTheirDecodedPaths)
{
    auto const mounts = parse_mount_table(table);
    ASSERT_EQ(mounts.size(), 5U);
    EXPECT_EQ(mounts[1], (MountEntry { 30, 0, 40, "/data/instances/alpha/mods" }));
    EXPECT_EQ(mounts[2].mount_point, "/data/instances/alpha two/saves\\x");

    struct Case {
        fs::path folder;
        std::vector<fs::path> below;
        bool mount_point;
    };
    for (auto const& [folder, below, mount_point] : {
             Case { "/data/instances/alpha", { "/data/instances/alpha/mods" }, false },
             Case { "/data/instances/alpha two", { "/data/instances/alpha two/saves\\x" }, false },
             Case { "/data/instances/beta", {}, true },
             Case { "/data/instances/alphabet", {}, true },
             Case { "/data/instances/gamma", {}, false },
             Case { "/data/instances/alpha/mods", {}, true },
         }) {
        SCOPED_TRACE(folder);
        EXPECT_EQ(mount_points_below(mounts, folder), below);
        EXPECT_EQ(is_mount_point(mounts, folder), mount_point);
    }
}

// A table read only up to a limit and taken as whole would leave out the mounts past the cut: a too long table, or
// one that stops inside a line, tells nothing, and says so.
TEST(MountTable, RefusesATableCutShort)
{
    orvane::testing::TempDir temp;
    auto const file = temp.path() / "mountinfo";
    std::string const whole(table);
    struct Case {
        std::string_view name;
        std::string text;
        std::size_t max_bytes;
        bool read;
    };
    for (auto const& [name, text, max_bytes, read] : {
             Case { "whole", whole, whole.size(), true },
             Case { "longer than the limit", whole, whole.size() - 1, false },
             Case { "stopping inside a line", whole.substr(0, whole.size() - 5), whole.size(), false },
         }) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(write_file_bytes(file, text));
        auto const mounts = read_mount_table(file, max_bytes);
        ASSERT_EQ(mounts.has_value(), read);
        if (!read) {
            EXPECT_EQ(mounts.error().os_error(), WalkErrc::MountTableUnreadable) << mounts.error().message();
        }
    }
    // This process's own table reads whole and holds its root.
    auto const own = read_mount_table();
    ASSERT_TRUE(own) << own.error().message();
    EXPECT_TRUE(is_mount_point(*own, "/"));
}
