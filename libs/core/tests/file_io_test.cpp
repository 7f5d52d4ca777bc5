#include "child_processes.hpp"
#include "system_call_filter.hpp"
#include "temp_dir.hpp"
#include "temporary_files.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/file_io.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>

using namespace orvane;
namespace fs = std::filesystem;

using orvane::testing::names_in;

TEST(FileIo, ReplaceLeavesOnlyTheNewDocumentAndAFailedReadNamesTheFile)
{
    orvane::testing::TempDir dir;
    auto const file = dir.path() / "doc.json";
    ASSERT_TRUE(core::replace_file(file, "old"));
    ASSERT_TRUE(core::replace_file(file, "new"));
    EXPECT_EQ(core::read_file_bytes(file), "new");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string> { "doc.json" });

    auto const missing = core::read_file_bytes(dir.path() / "none");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().path(), dir.path() / "none");
}

TEST(FileIo, ReadStopsAtTheLimit)
{
    orvane::testing::TempDir dir;
    auto const file = dir.path() / "big";
    ASSERT_TRUE(core::write_file_bytes(file, std::string(200'000, 'x')));
    EXPECT_EQ(core::read_file_bytes(file, 70'000).value_or("").size(), 70'000u);
    EXPECT_EQ(core::read_file_bytes(file).value_or("").size(), 200'000u);
    // Kernel files report a size of 0 and still read whole.
    EXPECT_FALSE(core::read_file_bytes("/proc/self/status", 1 << 20).value_or("").empty());
}

// The launcher's own documents: instance.json replaced with a link to /dev/zero used to exhaust memory, and with a
// FIFO it hung the command. Neither is a document; nor is a file past the limit.
TEST(FileIo, DocumentsAreReadOnlyFromRegularFilesWithinTheLimit)
{
    orvane::testing::TempDir dir;
    auto const regular = dir.path() / "regular.json";
    ASSERT_TRUE(core::write_file_bytes(regular, std::string(1000, 'x')));
    auto const zero = dir.path() / "zero.json";
    fs::create_symlink("/dev/zero", zero);
    auto const fifo = dir.path() / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto const folder = dir.path() / "folder.json";
    fs::create_directory(folder);

    struct Case {
        fs::path file;
        std::size_t limit;
        std::string refusal; // Empty: the file reads whole.
    };
    Case const cases[] = {
        { regular, 1000, "" },
        { regular, 999, regular.string() + " is larger than 999 bytes" },
        { zero, 1 << 20, zero.string() + " is not a regular file" },
        { fifo, 1 << 20, fifo.string() + " is not a regular file" },
        { folder, 1 << 20, folder.string() + " is not a regular file" },
    };
    for (auto const& [file, limit, refusal] : cases) {
        SCOPED_TRACE(file.filename().string() + " " + std::to_string(limit));
        auto const read = core::read_document_file(file, limit);
        if (refusal.empty()) {
            ASSERT_TRUE(read) << read.error().message();
            EXPECT_EQ(read->size(), 1000u);
            continue;
        }
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), core::CoreError::invalid_input(refusal));
    }
    auto const missing = core::read_document_file(dir.path() / "none");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), core::ErrorKind::Io);
}

// A write opened its name with fopen("w"): a link another program put there had the file it led to emptied and
// written, or created where it pointed, and a FIFO there hung the writer. Only a regular file at the name is
// written; a link, a FIFO or a folder is refused and what it leads to is untouched.
TEST(FileIo, WritesNeverGoThroughALinkAndTakeOnlyARegularFile)
{
    orvane::testing::TempDir dir;
    auto const outside = dir.path() / "outside";
    ASSERT_TRUE(core::write_file_bytes(outside, "the player's"));
    auto const linked = dir.path() / "linked";
    fs::create_symlink(outside, linked);
    auto const dangling = dir.path() / "dangling";
    fs::create_symlink(dir.path() / "created-outside", dangling);
    auto const fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto const read_fifo = dir.path() / "read-fifo";
    ASSERT_EQ(::mkfifo(read_fifo.c_str(), 0600), 0);
    core::UniqueFd const reader(::open(read_fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(reader.valid());
    auto const folder = dir.path() / "folder";
    fs::create_directory(folder);

    struct Case {
        fs::path file;
        core::ErrorKind refusal;
    };
    for (auto const& [file, refusal] : { Case { linked, core::ErrorKind::Io }, Case { dangling, core::ErrorKind::Io },
                                         Case { fifo, core::ErrorKind::Io }, // No reader: refused at the open.
                                         Case { read_fifo, core::ErrorKind::InvalidInput },
                                         Case { folder, core::ErrorKind::Io } }) {
        SCOPED_TRACE(file.filename().string());
        for (auto const existing : { core::ExistingBytes::Dropped, core::ExistingBytes::Kept }) {
            auto const opened = core::open_for_appending(file, existing);
            ASSERT_FALSE(opened);
            EXPECT_EQ(opened.error().kind(), refusal);
        }
        auto const written = core::write_file_bytes(file, "written");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error().kind(), refusal);
    }
    EXPECT_EQ(core::read_file_bytes(outside), "the player's");
    EXPECT_FALSE(fs::exists(dir.path() / "created-outside"));

    auto const regular = dir.path() / "regular";
    ASSERT_TRUE(core::write_file_bytes(regular, "a longer first text"));
    ASSERT_TRUE(core::write_file_bytes(regular, "second"));
    EXPECT_EQ(core::read_file_bytes(regular), "second");
    auto appended = core::open_for_appending(regular, core::ExistingBytes::Kept);
    ASSERT_TRUE(appended) << appended.error().message();
    ASSERT_TRUE(core::FdWriter(appended->get(), regular).write(" third"));
    EXPECT_EQ(core::read_file_bytes(regular), "second third");
}

// A link at one of the launcher's own logs turned that log off (the launcher's log: "Too many levels of symbolic
// links") or failed every launch (the game's output log). What stands at such a name is replaced by the launcher's own file,
// which gets the line; whatever the link led to is left as it was. A folder is never emptied: it is named.
TEST(FileIo, TheLaunchersOwnFileReplacesWhatStandsAtItsNameWithoutWritingThroughIt)
{
    orvane::testing::TempDir dir;
    auto const outside = dir.path() / "outside";
    ASSERT_TRUE(core::write_file_bytes(outside, "the player's"));
    auto const outside_folder = dir.path() / "outside-folder";
    fs::create_directory(outside_folder);
    std::vector<core::UniqueFd> sockets;

    struct Case {
        std::string_view label;
        std::function<void(fs::path const&)> plant;
        std::string_view kept; // What the file holds before the line with ExistingBytes::Kept.
    };
    Case const cases[] = {
        { "nothing", [](fs::path const&) { }, "" },
        { "an earlier log", [](fs::path const& at) { ASSERT_TRUE(core::write_file_bytes(at, "earlier\n")); },
          "earlier\n" },
        { "a link to a file", [&](fs::path const& at) { fs::create_symlink(outside, at); }, "" },
        { "a link to a folder", [&](fs::path const& at) { fs::create_symlink(outside_folder, at); }, "" },
        { "a dangling link", [&](fs::path const& at) { fs::create_symlink(dir.path() / "created-outside", at); }, "" },
        { "a second name of a file", [&](fs::path const& at) { fs::create_hard_link(outside, at); }, "" },
        { "a FIFO", [](fs::path const& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, "" },
        { "a socket",
          [&](fs::path const& at) {
              core::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
              sockaddr_un address {};
              address.sun_family = AF_UNIX;
              ASSERT_LT(at.native().size(), sizeof address.sun_path);
              std::copy(at.native().begin(), at.native().end(), address.sun_path);
              ASSERT_EQ(::bind(socket.get(), reinterpret_cast<sockaddr const*>(&address), sizeof address), 0);
              sockets.push_back(std::move(socket));
          },
          "" },
    };
    for (auto const& [label, plant, kept] : cases) {
        for (auto const existing : { core::ExistingBytes::Kept, core::ExistingBytes::Dropped }) {
            auto const kept_or_dropped = existing == core::ExistingBytes::Kept ? "kept" : "dropped";
            SCOPED_TRACE(fmt::format("{}, bytes {}", label, kept_or_dropped));
            auto const file = dir.path() / "own.log";
            fs::remove(file);
            plant(file);
            auto opened = core::open_own_file(file, existing);
            ASSERT_TRUE(opened) << opened.error().message();
            ASSERT_TRUE(core::FdWriter(opened->get(), file).write("line\n"));
            struct stat status { };
            ASSERT_EQ(::lstat(file.c_str(), &status), 0);
            EXPECT_TRUE(S_ISREG(status.st_mode));
            EXPECT_EQ(status.st_nlink, 1U);
            auto const before = existing == core::ExistingBytes::Kept ? std::string(kept) : std::string();
            EXPECT_EQ(core::read_file_bytes(file), before + "line\n");
            EXPECT_EQ(core::read_file_bytes(outside), "the player's");
            EXPECT_EQ(names_in(outside_folder), std::vector<std::string> {});
            EXPECT_FALSE(fs::exists(dir.path() / "created-outside"));
        }
    }

    auto const folder = dir.path() / "folder.log";
    fs::create_directory(folder);
    ASSERT_TRUE(core::write_file_bytes(folder / "kept", "kept"));
    auto const refused = core::open_own_file(folder, core::ExistingBytes::Dropped);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), core::CoreError::invalid_input(folder.string() + " is a folder"));
    EXPECT_EQ(core::read_file_bytes(folder / "kept"), "kept");
}

// launcher_profiles.json and the like are written only where nothing stands: a link there, even one leading
// nowhere, is kept and never written through.
TEST(FileIo, CreateWritesOnlyWhereNothingStands)
{
    orvane::testing::TempDir dir;
    auto const file = dir.path() / "new.json";
    ASSERT_TRUE(core::create_file(file, "first"));
    auto const again = core::create_file(file, "second");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind(), core::ErrorKind::AlreadyExists);
    EXPECT_EQ(core::read_file_bytes(file), "first");

    auto const dangling = dir.path() / "dangling.json";
    fs::create_symlink(dir.path() / "created-outside", dangling);
    EXPECT_EQ(core::create_file(dangling, "x").error().kind(), core::ErrorKind::AlreadyExists);
    EXPECT_FALSE(fs::exists(dir.path() / "created-outside"));
    EXPECT_TRUE(fs::is_symlink(dangling));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string> { "dangling.json", "new.json" }));
}

TEST(FileIo, AnUnchangedDocumentIsLeftInPlaceAndAnyOtherIsReplaced)
{
    orvane::testing::TempDir dir;
    auto const file = dir.path() / "doc.json";
    auto const inode = [&] {
        struct stat info { };
        return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
    };
    ASSERT_TRUE(core::replace_file_if_changed(file, "same"));
    auto const first = inode();
    ASSERT_TRUE(core::replace_file_if_changed(file, "same"));
    EXPECT_EQ(inode(), first);

    // Each of these differs from what is stored, a longer file with the same start included.
    for (std::string const stored : { "other", "same and more", "sam" }) {
        ASSERT_TRUE(core::replace_file(file, stored));
        ASSERT_TRUE(core::replace_file_if_changed(file, "same"));
        EXPECT_EQ(core::read_file_bytes(file), "same") << stored;
    }
    fs::remove(file);
    fs::create_directory(file);
    EXPECT_FALSE(core::replace_file_if_changed(file, "same"));
}

TEST(FileIo, RenameNoReplaceNeverOverwritesATakenName)
{
    orvane::testing::TempDir dir;
    auto const source = dir.path() / "a.jar";
    auto const taken = dir.path() / "backup-a.jar";
    ASSERT_TRUE(core::write_file_bytes(source, "new"));
    ASSERT_TRUE(core::write_file_bytes(taken, "earlier backup"));

    auto const refused = core::rename_no_replace(source, taken);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), core::ErrorKind::AlreadyExists);
    EXPECT_EQ(core::read_file_bytes(taken).value_or(""), "earlier backup");
    EXPECT_TRUE(fs::exists(source));

    ASSERT_TRUE(core::rename_no_replace(source, dir.path() / "backup-1-a.jar"));
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(core::read_file_bytes(dir.path() / "backup-1-a.jar").value_or(""), "new");
    EXPECT_EQ(core::rename_no_replace(source, dir.path() / "x").error().kind(), core::ErrorKind::Io);
}

namespace {

using orvane::testing::Refusal;

// Files and folders still move, and never onto a taken name: a file, a folder with something in it, an empty folder
// or a link that leads nowhere.
void move_without_replacing(fs::path const& dir)
{
    auto const refused = [](Status const& status) {
        return !status && status.error().kind() == core::ErrorKind::AlreadyExists;
    };
    auto const jar = dir / "a.jar";
    auto const world = dir / "world";
    ASSERT_TRUE(core::write_file_bytes(jar, "new"));
    ASSERT_TRUE(core::write_file_bytes(dir / "taken.jar", "earlier backup"));
    fs::create_directories(world);
    ASSERT_TRUE(core::write_file_bytes(world / "level.dat", "level"));
    fs::create_directories(dir / "empty");
    fs::create_directories(dir / "full/kept");
    fs::create_symlink(dir / "nowhere", dir / "dangling");

    for (auto const* name : { "taken.jar", "empty", "full", "dangling" }) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(refused(core::rename_no_replace(jar, dir / name)));
        EXPECT_TRUE(refused(core::move_file_no_replace(jar, dir / name)));
        EXPECT_TRUE(refused(core::rename_no_replace(world, dir / name)));
    }
    EXPECT_EQ(core::read_file_bytes(dir / "taken.jar").value_or(""), "earlier backup");
    EXPECT_TRUE(fs::exists(dir / "full/kept") && fs::is_empty(dir / "empty"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
    EXPECT_EQ(core::read_file_bytes(jar).value_or(""), "new");
    EXPECT_TRUE(fs::exists(world / "level.dat"));

    EXPECT_TRUE(core::move_file_no_replace(jar, dir / "b.jar"));
    EXPECT_FALSE(fs::exists(jar));
    EXPECT_EQ(core::read_file_bytes(dir / "b.jar").value_or(""), "new");
    EXPECT_TRUE(core::rename_no_replace(world, dir / "moved"));
    EXPECT_EQ(core::read_file_bytes(dir / "moved/level.dat").value_or(""), "level");
}

} // namespace

// NFS, many FUSE file systems and older kernels refuse RENAME_NOREPLACE; exFAT and FAT refuse a file a second name
// too, which failed every removal of a mod there with "Operation not permitted".
TEST(FileIo, WhereTheFileSystemRefusesRenameNoReplaceMovesStillNeverReplace)
{
    struct Case {
        char const* name;
        std::vector<Refusal> refusals;
    };
    auto const without_links = [](int error) {
        return std::vector<Refusal> { { SYS_renameat2, EINVAL }, { SYS_link, error }, { SYS_linkat, error } };
    };
    Case const cases[] = {
        { "flag refused", { { SYS_renameat2, EINVAL } } },
        { "no such call", { { SYS_renameat2, ENOSYS } } },
        { "exFAT and FAT: no second name", without_links(EPERM) },
        { "no second name on this file system", without_links(EOPNOTSUPP) },
        { "no more names for this file", without_links(EMLINK) },
    };
    for (auto const& [name, refusals] : cases) {
        SCOPED_TRACE(name);
        orvane::testing::TempDir dir;
        ASSERT_TRUE(orvane::testing::run_with_refusals(refusals, [&] { move_without_replacing(dir.path()); }));
    }
}

// Backups the player keeps on another disk: a rename cannot cross there, so the move copies, and still never
// overwrites a name that is taken.
TEST(FileIo, AMoveToAnotherFileSystemLandsWholeAndNeverOverwrites)
{
    orvane::testing::TempDir dir;
    std::string pattern = "/dev/shm/orvane-test-XXXXXX";
    if (!fs::is_directory("/dev/shm") || ::mkdtemp(pattern.data()) == nullptr)
        GTEST_SKIP() << "no second file system at /dev/shm";
    std::shared_ptr<void> const other_disk(nullptr, [&](void*) { fs::remove_all(pattern); });
    struct stat here { }, there { };
    ASSERT_EQ(::stat(dir.path().c_str(), &here), 0);
    ASSERT_EQ(::stat(pattern.c_str(), &there), 0);
    if (here.st_dev == there.st_dev)
        GTEST_SKIP() << "/dev/shm is on the same file system as " << dir.path();

    auto const source = dir.path() / "server.jar";
    auto const backups = fs::path(pattern);
    ASSERT_TRUE(core::write_file_bytes(source, "jar bytes"));
    fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(core::write_file_bytes(backups / "taken.jar", "earlier backup"));

    auto const refused = core::move_file_no_replace(source, backups / "taken.jar");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), core::ErrorKind::AlreadyExists);
    EXPECT_EQ(core::read_file_bytes(backups / "taken.jar").value_or(""), "earlier backup");
    EXPECT_EQ(core::read_file_bytes(source).value_or(""), "jar bytes");

    auto const moved = core::move_file_no_replace(source, backups / "server.jar");
    ASSERT_TRUE(moved) << moved.error().message();
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(core::read_file_bytes(backups / "server.jar").value_or(""), "jar bytes");
    EXPECT_EQ(fs::status(backups / "server.jar").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(names_in(backups), (std::vector<std::string> { "server.jar", "taken.jar" }));
}

// Programs must run and private files stay private whatever the umask; a failure at any step names the step,
// keeps the old file whole and leaves no temporary behind, and the leftover of a killed writer is never touched.
TEST(FileIo, AtomicReplacementHasTheExactModeAndLeavesNothingBehindOnFailure)
{
    orvane::testing::TempDir dir;
    auto const file = dir.path() / "program";
    auto const leftover = dir.path() / "program.AbC123.tmp";
    ASSERT_TRUE(core::write_file_bytes(leftover, "half"));

    auto const old_umask = ::umask(0077);
    auto const program = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
        | fs::perms::others_read | fs::perms::others_exec;
    auto const written = core::replace_file_atomically(file, program, core::Privacy::Ordinary, "v1");
    ::umask(old_umask);
    ASSERT_TRUE(written) << written.error().error.message();
    EXPECT_EQ(fs::status(file).permissions(), program);
    EXPECT_EQ(core::read_file_bytes(file).value_or(""), "v1");
    auto const untouched = std::vector<std::string> { "program", "program.AbC123.tmp" };
    EXPECT_EQ(names_in(dir.path()), untouched);

    auto const refuse = [](int, fs::path const&) -> Status { return fail(core::CoreError::cancelled()); };
    auto const failed = core::replace_file_atomically(file, program, core::Privacy::Ordinary, refuse);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().step, core::ReplaceStep::Write);
    EXPECT_EQ(core::read_file_bytes(file).value_or(""), "v1");
    EXPECT_EQ(names_in(dir.path()), untouched);
    EXPECT_EQ(core::read_file_bytes(leftover).value_or(""), "half");

    // No folder to make the temporary in.
    auto const homeless
        = core::replace_file_atomically(dir.path() / "gone" / "program", program, core::Privacy::Ordinary, "v2");
    ASSERT_FALSE(homeless);
    EXPECT_EQ(homeless.error().step, core::ReplaceStep::Create);
    EXPECT_EQ(homeless.error().error.kind(), core::ErrorKind::Io);

    // A folder in the way of the rename: the temporary goes, the folder stays as it was.
    auto const blocked = dir.path() / "blocked";
    fs::create_directories(blocked / "inside");
    auto const renamed = core::replace_file_atomically(blocked, core::document_mode, core::Privacy::Ordinary, "v2");
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error().step, core::ReplaceStep::Rename);
    EXPECT_EQ(renamed.error().error.path(), blocked);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string> { "blocked", "program", "program.AbC123.tmp" }));
    EXPECT_TRUE(fs::exists(blocked / "inside"));
}

// FAT, exFAT and NTFS take no change of mode (ENOSYS through a FUSE driver, EPERM in the kernel's), and a disk
// mounted to be shared with another system shows every file as 0777: every copy into backups/ there failed. The
// mode the disk shows stands, for a document, a program, a world; only a file its owner keeps from group and others
// fails where the disk would let them read or write it, before any of its bytes are written.
TEST(FileIo, WhereTheDiskKeepsNoModesCopiesLandAndNoPrivateFileIsLaidOpen)
{
    using enum fs::perms;
    auto const private_mode = owner_read | owner_write;
    auto const program = owner_all | group_read | group_exec | others_read | others_exec;
    struct Case {
        char const* name;
        fs::perms mode;
        fs::perms shown; // By the disk, at the file the copy replaces.
        // Written as a private file in the clear, which may show no read or write for group or others beyond its mode.
        bool private_file_lands;
    };
    // Copies are of the player's files, which land wherever the player put them: Java writes a world's level.dat
    // through an owner-only temporary file, and that world must copy to a shared disk as any other.
    Case const cases[] = {
        { "a document where the disk shows 0755", core::document_mode, program, true },
        { "a document where the disk shows 0777", core::document_mode, all, false },
        { "a program where the disk shows 0777", program, all, false },
        { "an owner-only file where the disk shows 0700", private_mode, owner_all, true },
        { "an owner-only file where the disk shows 0644", private_mode, core::document_mode, false },
        { "an owner-only file where the disk shows 0777", private_mode, all, false },
    };
    for (int const refusal : { ENOSYS, EPERM }) {
        SCOPED_TRACE(refusal);
        for (auto const& [name, mode, shown, private_file_lands] : cases) {
            SCOPED_TRACE(name);
            orvane::testing::TempDir dir;
            auto const source = dir.path() / "source";
            auto const target = dir.path() / "target";
            ASSERT_TRUE(core::write_file_bytes(source, "bytes"));
            fs::permissions(source, mode);
            ASSERT_TRUE(core::write_file_bytes(target, ""));
            fs::permissions(target, shown);
            Status copied;
            ASSERT_TRUE(orvane::testing::run_with_refusals({ { SYS_fchmod, refusal } }, [&] {
                copied = core::copy_regular_file(source, target);
            }));
            EXPECT_TRUE(copied) << copied.error().message();
            EXPECT_EQ(core::read_file_bytes(target).value_or("(unreadable)"), "bytes");
            EXPECT_EQ(fs::status(target).permissions(), shown);

            // The same decision for an open file the caller gives a mode itself, as the Java runtime's unpacking
            // and the launcher's update do, and for a file it writes as private.
            auto const opened = core::open_for_appending(target, core::ExistingBytes::Kept);
            ASSERT_TRUE(opened);
            Status ordinary;
            Status private_file;
            Status sealed;
            ASSERT_TRUE(orvane::testing::run_with_refusals({ { SYS_fchmod, refusal } }, [&] {
                ordinary = core::set_file_mode(opened->get(), target, mode, core::Privacy::Ordinary);
                private_file = core::set_file_mode(opened->get(), target, mode, core::Privacy::Private);
                sealed = core::set_file_mode(opened->get(), target, mode, core::Privacy::Sealed);
            }));
            EXPECT_TRUE(ordinary);
            EXPECT_EQ(private_file.has_value(), private_file_lands);
            if (!private_file) {
                EXPECT_EQ(private_file.error().path(), target);
                EXPECT_EQ(private_file.error().os_error(), std::error_code(refusal, std::generic_category()));
            }
            EXPECT_TRUE(sealed) << "sealed bytes may lie where others read them";
        }

        // A replacement's new file, made with the mode asked for.
        orvane::testing::TempDir dir;
        core::ReplaceStatus written;
        ASSERT_TRUE(orvane::testing::run_with_refusals({ { SYS_fchmod, refusal } }, [&] {
            written = core::replace_file_atomically(dir.path() / "run", program, core::Privacy::Ordinary, "v1");
        }));
        ASSERT_TRUE(written) << written.error().error.message();
        EXPECT_EQ(core::read_file_bytes(dir.path() / "run").value_or(""), "v1");
    }
}

// Separate programs saving one document at once (two installs of one version, two updates of one instance): each
// save lands whole and none fails because another one's temporary file was renamed or emptied under it.
TEST(FileIo, ProgramsReplacingOneFileAtOnceAllSucceedAndLeaveOnlyTheFile)
{
    orvane::testing::TempDir dir;
    auto const file = dir.path() / "doc.json";
    constexpr int programs = 4;
    auto const body = [](int index) { return std::string(4096, static_cast<char>('a' + index)); };
    auto const succeeded = orvane::testing::run_in_processes(programs, [&](int index) -> orvane::testing::ChildWork {
        return [&, index] {
            for (int round = 0; round < 100; ++round)
                if (!core::replace_file(file, body(index)))
                    return false;
            return true;
        };
    });
    EXPECT_EQ(succeeded, programs);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string> { "doc.json" });
    auto const stored = core::read_file_bytes(file).value_or("");
    EXPECT_EQ(stored.size(), 4096u);
    EXPECT_EQ(stored, body(stored.empty() ? 0 : stored.front() - 'a'));
}
