#include "temp_dir.hpp"

#include <orvane/core/error.hpp>
#include <orvane/core/file_io.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace orvane;
namespace fs = std::filesystem;

TEST(FileIo, ReplaceKeepsTheOldDocumentWhenTheNewOneCannotLand)
{
    orvane::testing::TempDir dir;
    auto const file = dir.path() / "doc.json";
    auto const temporary = dir.path() / "doc.json.tmp";
    ASSERT_TRUE(core::replace_file(file, temporary, "old"));
    ASSERT_TRUE(core::replace_file(file, temporary, "new"));
    EXPECT_EQ(core::read_file_bytes(file), "new");
    EXPECT_FALSE(fs::exists(temporary));

    // A folder where the temporary file should go: the write fails and the document stays whole.
    fs::create_directory(temporary);
    auto const blocked = core::replace_file(file, temporary, "lost");
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().kind(), core::ErrorKind::Io);
    EXPECT_EQ(core::read_file_bytes(file), "new");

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

TEST(FileIo, AnUnchangedDocumentIsLeftInPlaceAndAnyOtherIsReplaced)
{
    orvane::testing::TempDir dir;
    auto const file = dir.path() / "doc.json";
    auto const temporary = dir.path() / "doc.json.tmp";
    auto const inode = [&] {
        struct stat info { };
        return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
    };
    ASSERT_TRUE(core::replace_file_if_changed(file, temporary, "same"));
    auto const first = inode();
    ASSERT_TRUE(core::replace_file_if_changed(file, temporary, "same"));
    EXPECT_EQ(inode(), first);

    // Each of these differs from what is stored, a longer file with the same start included.
    for (std::string const stored : { "other", "same and more", "sam" }) {
        ASSERT_TRUE(core::replace_file(file, temporary, stored));
        ASSERT_TRUE(core::replace_file_if_changed(file, temporary, "same"));
        EXPECT_EQ(core::read_file_bytes(file), "same") << stored;
    }
    fs::remove(file);
    fs::create_directory(file);
    EXPECT_FALSE(core::replace_file_if_changed(file, temporary, "same"));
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

// Programs must run and private files stay private whatever the umask, and whatever mode an older leftover
// temporary had; a failure at any step names the step, keeps the old file whole and leaves no temporary behind.
TEST(FileIo, AtomicReplacementHasTheExactModeAndLeavesNothingBehindOnFailure)
{
    orvane::testing::TempDir dir;
    auto const file = dir.path() / "program";
    auto const temporary = dir.path() / "program.tmp";
    auto const entries = [&] {
        std::vector<std::string> names;
        for (auto const& entry : fs::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };

    auto const old_umask = ::umask(0077);
    ASSERT_TRUE(core::write_file_bytes(temporary, "leftover"));
    fs::permissions(temporary, fs::perms::all);
    auto const program = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
        | fs::perms::others_read | fs::perms::others_exec;
    auto const written = core::replace_file_atomically(file, temporary, core::TemporaryName::Exact, program, "v1");
    ::umask(old_umask);
    ASSERT_TRUE(written) << written.error().error.message();
    EXPECT_EQ(fs::status(file).permissions(), program);
    EXPECT_EQ(core::read_file_bytes(file).value_or(""), "v1");
    EXPECT_EQ(entries(), std::vector<std::string> { "program" });

    auto const refuse = [](int, fs::path const&) -> Status { return fail(core::CoreError::cancelled()); };
    struct Case {
        char const* what;
        std::function<void()> arrange;
        core::FileFill fill;
        core::ReplaceStep step;
    };
    auto const write_new = [](int fd, fs::path const& path) { return core::FdWriter(fd, path).write("v2"); };
    Case const cases[] = {
        { "a folder where the temporary goes", [&] { fs::create_directory(temporary); }, write_new,
          core::ReplaceStep::Create },
        { "a fill that fails", [] { }, refuse, core::ReplaceStep::Write },
    };
    for (auto const& [what, arrange, fill, step] : cases) {
        SCOPED_TRACE(what);
        arrange();
        auto const failed = core::replace_file_atomically(file, temporary, core::TemporaryName::Exact, program, fill);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error().step, step);
        EXPECT_EQ(core::read_file_bytes(file).value_or(""), "v1");
        fs::remove(temporary);
        EXPECT_EQ(entries(), std::vector<std::string> { "program" });
    }

    // A folder in the way of the rename: the temporary goes, the folder stays as it was.
    auto const blocked = dir.path() / "blocked";
    fs::create_directories(blocked / "inside");
    auto const renamed = core::replace_file_atomically(blocked, dir.path() / "blocked.", core::TemporaryName::Unique,
                                                       core::document_mode, "v2");
    ASSERT_FALSE(renamed);
    EXPECT_EQ(renamed.error().step, core::ReplaceStep::Rename);
    EXPECT_EQ(renamed.error().error.path(), blocked);
    EXPECT_EQ(entries(), (std::vector<std::string> { "blocked", "program" }));
    EXPECT_TRUE(fs::exists(blocked / "inside"));
}

