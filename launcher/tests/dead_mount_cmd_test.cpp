// A dead disk mounted inside an instance or a server (a FUSE disk whose daemon is stopped stands in for a dead sshfs
// share) made every command that walks the thing give no answer: each walk asked the mount point itself, and that
// call waits on the stopped daemon for ever. And a delete across disks never answered while any process of the
// player held any file open on a dead disk anywhere: its last look for writers followed every descriptor of every
// process. Now what is mounted inside is read from the kernel's table of mounts, open files from the kernel's table
// of descriptors, and each command answers, refusing to walk another disk and naming where it is mounted.
//
// The disks are made in a mount namespace of the test's own (other_disk.hpp), which the orvane-cmd processes enter
// as its children; a test that may not mount skips.
#include "orvane_cmd_runner.hpp"
#include "other_disk.hpp"

#include "bridge/command_error.hpp"
#include "bridge/records/archive_summary.hpp"
#include "bridge/records/servers.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/core/process.hpp>
#include <orvane/core/process_output.hpp>
#include <orvane/minecraft/instances.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace orvane;
using namespace orvane::launcher;
namespace fs = std::filesystem;
namespace cmd = orvane::launcher::testing;

namespace {

// Far beyond a command's answer on a loaded machine (it is meant to come within 5 s); a command stalled on the dead
// disk would take for ever, and this limit only turns that into a failure.
constexpr std::chrono::seconds answer_limit { 20 };
// Far beyond a mount or a process start on a loaded machine.
constexpr std::chrono::seconds setup_limit { 60 };

bool eventually(std::function<bool()> const& holds)
{
    auto const deadline = std::chrono::steady_clock::now() + setup_limit;
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool on_another_device(fs::path const& folder)
{
    struct stat inside { };
    struct stat above { };
    return ::stat(folder.c_str(), &inside) == 0 && ::stat(folder.parent_path().c_str(), &above) == 0
        && inside.st_dev != above.st_dev;
}

class DeadMountCmd : public cmd::OrvaneCmdTest {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting disks needs root";
        m_disks = orvane::testing::OtherDisk::mount(m_dir.path() / "disks", 64UL * 1024 * 1024);
        if (!m_disks)
            GTEST_SKIP() << "no mount namespace of the test's own";
    }

    // The test's processes go before the namespace does: a daemon resumed and ended, a holder ended.
    void TearDown() override
    {
        if (m_daemon)
            (void)::kill(m_daemon->pid(), SIGCONT);
        for (auto* child : { &m_reader, &m_daemon }) {
            if (*child) {
                (void)(*child)->kill();
                (void)(*child)->wait();
            }
        }
        for (auto it = m_mounted.rbegin(); it != m_mounted.rend(); ++it)
            (void)::umount2(it->c_str(), MNT_DETACH);
    }

    // Runs `script` in /bin/sh from the disks folder, in the test's mount namespace.
    void run_script(std::string const& script)
    {
        auto const output = core::run_collecting_output(
            { .program = "/bin/sh", .args = { "-ec", script }, .working_directory = m_disks->path() },
            { .time_limit = setup_limit });
        ASSERT_TRUE(output && output->status.code == 0)
            << script << ": " << (output ? output->standard_error : output.error().message());
    }

    // A FUSE disk at disks/fuse, served by fuse2fs; false (the test skips) where FUSE cannot be used.
    bool mount_fuse_disk()
    {
        run_script("truncate -s 16M fuse.img && mkfs.ext4 -q -F fuse.img && mkdir fuse");
        auto daemon = core::spawn_process({ .program = "fuse2fs",
                                            .args = { "-f", (m_disks->path() / "fuse.img").string(), fuse().string() },
                                            .stdout_mode = core::StdioMode::Null,
                                            .stderr_mode = core::StdioMode::Null });
        if (!daemon)
            return false;
        m_daemon = std::move(*daemon);
        if (!eventually([&] { return on_another_device(fuse()); }))
            return false;
        m_mounted.push_back(fuse());
        return true;
    }

    // The FUSE disk shown at `mount_point` too (made when missing).
    void bind_fuse_at(fs::path const& mount_point)
    {
        ASSERT_TRUE(core::create_folders(mount_point));
        ASSERT_EQ(::mount(fuse().c_str(), mount_point.c_str(), nullptr, MS_BIND, nullptr), 0) << mount_point;
        m_mounted.push_back(mount_point);
    }

    // A process of the player's holding a file open on the FUSE disk, outside every thing.
    void hold_a_file_open()
    {
        auto const held = fuse() / "held";
        ASSERT_TRUE(core::write_file_bytes(held, ""));
        auto reader = core::spawn_process({ .program = "/bin/sh", .args = { "-c", R"(exec sleep 300 < "$0")", held.string() } });
        ASSERT_TRUE(reader) << reader.error().message();
        m_reader = std::move(*reader);
        ASSERT_TRUE(eventually([&] {
            std::error_code error;
            return fs::read_symlink(fmt::format("/proc/{}/fd/0", m_reader->pid()), error) == held;
        }));
    }

    void stop_the_daemon() { ASSERT_EQ(::kill(m_daemon->pid(), SIGSTOP), 0); }

    // The backups on a disk of their own, so a delete copies and removes rather than renames.
    void put_backups_on_another_disk()
    {
        auto const backups = m_data / "backups";
        ASSERT_TRUE(core::create_folders(backups));
        ASSERT_EQ(::mount("tmpfs", backups.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64m"), 0);
        m_mounted.push_back(backups);
    }

    minecraft::Instance instance(std::string const& name)
    {
        auto const created = resolved<minecraft::CreatedInstance>(
            "instance_create", fmt::format(R"({{"name": "{}", "mcVersion": "1.20.4"}})", name));
        fs::path const dir(created.instance.dir);
        EXPECT_TRUE(core::write_file_bytes(dir / "options.txt", "fov:90"));
        EXPECT_TRUE(core::create_folders(dir / "saves" / "World"));
        EXPECT_TRUE(core::write_file_bytes(dir / "saves" / "World" / "level.dat", "level"));
        return created.instance;
    }

    Server server(std::string const& name)
    {
        auto const created = resolved<Server>(
            "server_create",
            fmt::format(R"({{"name": "{}", "mcVersion": "1.20.4", "software": "vanilla", "port": 25612}})", name));
        auto const world = m_data / "servers" / created.id / "world";
        EXPECT_TRUE(core::create_folders(world));
        EXPECT_TRUE(core::write_file_bytes(world / "level.dat", "level"));
        return created;
    }

    struct Answer {
        int status = -1;
        std::string line; // The first line of standard output.
    };

    // The command's answer, or a failure when none comes within answer_limit.
    Answer answer_of(std::string const& name, std::string const& arguments) const
    {
        auto const output = core::run_collecting_output(
            cmd::orvane_cmd_spec({ "--data", m_data.string(), name, arguments }, environment()),
            { .time_limit = answer_limit });
        if (!output) {
            ADD_FAILURE() << name << " gave no answer: " << output.error().message();
            return {};
        }
        auto const& out = output->standard_output;
        return { output->status.code.value_or(-1), out.substr(0, out.find('\n')) };
    }

    fs::path fuse() const { return m_disks->path() / "fuse"; }

    std::unique_ptr<orvane::testing::OtherDisk> m_disks;
    std::optional<core::ChildProcess> m_daemon;
    std::optional<core::ChildProcess> m_reader;
    std::vector<fs::path> m_mounted;
};

std::string id_arguments(std::string const& id, std::string const& extra = "")
{
    return fmt::format(R"({{"id": "{}"{}}})", id, extra);
}

} // namespace

TEST_F(DeadMountCmd, EveryCommandThatWalksAThingAnswersWithADeadDiskInsideOrHeldOpenElsewhere)
{
    if (!mount_fuse_disk())
        GTEST_SKIP() << "fuse2fs did not mount its disk (no fuse2fs or /dev/fuse here?)";
    auto const holding = instance("Holding");
    auto const clean = instance("Clean");
    auto const serving = server("Serving");
    auto const serving_dir = m_data / "servers" / serving.id;
    put_backups_on_another_disk();
    bind_fuse_at(fs::path(holding.dir) / "mods");
    bind_fuse_at(serving_dir / "world" / "datapacks");
    hold_a_file_open();
    ASSERT_FALSE(HasFatalFailure());
    stop_the_daemon();

    auto const out = m_dir.path() / "out";
    struct Case {
        std::string command;
        std::string arguments;
        std::string code;            // The refusal's; empty for a command that succeeds.
        fs::path mount_point;        // Named in the refusal's values.
    };
    std::vector<Case> const cases {
        { "instance_duplicate", id_arguments(holding.id), "folder_holds_mount", fs::path(holding.dir) / "mods" },
        { "instance_export", id_arguments(holding.id, fmt::format(R"(, "destPath": "{}")", (out / "a.zip").string())),
          "folder_holds_mount", fs::path(holding.dir) / "mods" },
        { "modpack_export",
          fmt::format(R"({{"instanceId": "{}", "path": "{}"}})", holding.id, (out / "a.mrpack").string()),
          "folder_holds_mount", fs::path(holding.dir) / "mods" },
        { "server_backup", id_arguments(serving.id), "folder_holds_mount", serving_dir / "world" / "datapacks" },
        { "instance_delete", id_arguments(holding.id, R"(, "deleteFiles": true)"), "backup_source_holds_mount", "mods" },
        { "server_delete", id_arguments(serving.id), "backup_source_holds_mount", "world/datapacks" },
        // Across disks, with a process holding a file on the dead disk: the last look for writers reads no file.
        { "instance_delete", id_arguments(clean.id, R"(, "deleteFiles": true)"), "", {} },
    };
    for (auto const& [command, arguments, code, mount_point] : cases) {
        SCOPED_TRACE(command + " " + arguments);
        auto const answer = answer_of(command, arguments);
        if (code.empty()) {
            EXPECT_EQ(answer.status, 0) << answer.line;
            continue;
        }
        // Each command on its own: one that hangs or answers otherwise leaves the others to be asked.
        EXPECT_EQ(answer.status, 1) << answer.line;
        if (answer.status != 1)
            continue;
        auto const refusal = cmd::parse<CommandError>(answer.line);
        EXPECT_EQ(refusal.code, code) << answer.line;
        EXPECT_TRUE(refusal.values && refusal.values->contains("mountPoint")
                    && refusal.values->at("mountPoint") == mount_point.string())
            << answer.line;
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(clean.dir)));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(holding.dir)));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(serving_dir)));
}

// A server folder that is itself a mount point (bind-mounted from a bigger disk) is the server's whole: a backup packs
// it as any folder, where it answered backup_failed; a delete, which cannot rename a mount point away nor empty
// another disk's folder, says so, and the server and its files stay.
TEST_F(DeadMountCmd, AServerFolderThatIsItselfAMountPointBacksUpAndRefusesItsDeleteSayingWhy)
{
    auto const serving = server("Serving");
    auto const serving_dir = m_data / "servers" / serving.id;
    auto const elsewhere = m_dir.path() / "bigger disk" / "server";
    ASSERT_TRUE(core::create_folders(elsewhere.parent_path()));
    fs::rename(serving_dir, elsewhere);
    ASSERT_TRUE(core::create_folders(serving_dir));
    ASSERT_EQ(::mount(elsewhere.c_str(), serving_dir.c_str(), nullptr, MS_BIND, nullptr), 0);
    m_mounted.push_back(serving_dir);

    auto const backup = answer_of("server_backup", id_arguments(serving.id));
    ASSERT_EQ(backup.status, 0) << backup.line;
    auto const summary = cmd::parse<ArchiveSummary>(backup.line);
    EXPECT_TRUE(fs::is_regular_file(summary.path));

    auto const removed = answer_of("server_delete", id_arguments(serving.id));
    ASSERT_EQ(removed.status, 1) << removed.line;
    EXPECT_EQ(cmd::parse<CommandError>(removed.line).code, "backup_source_is_mount_point") << removed.line;
    EXPECT_TRUE(fs::is_regular_file(elsewhere / "world" / "level.dat"));
    EXPECT_EQ(resolved<std::vector<Server>>("servers_list", "{}").size(), 1U);
}
