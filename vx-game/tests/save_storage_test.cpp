/*
 * Checks how a world save lives on disk: which folder holds it, how one process keeps others from
 * using it, and how the file is read and replaced. A program first finds the data folder, then
 * locks the world, which also yields the save path, and then loads or saves through that path. The
 * tests work on real files in temporary folders, and the lock tests fork real processes. Much of
 * the checking is about failures, where the message must be exact and the files already there must
 * stay as they were.
 */
#include <orvane/tarrow/save_storage.hpp>

#include "temp_dir.hpp"
#include "temporary_files.hpp"

#include <orvane/core/file_io.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>

namespace orvane::tarrow {
namespace {
namespace fs = std::filesystem;
using orvane::testing::names_in;

std::string file_text(fs::path const& file)
{
    auto bytes = core::read_file_bytes(file);
    return bytes ? *bytes : std::string("(unreadable)");
}


SaveFile sample_save()
{
    // Passes validation as it stands, so tests that need a refusal have to break it themselves.
    return { 1, 99, { 1.5F, 40, -3 }, { { -5, 10, 7, 8 } }, { { 2, 4 } } };
}

TEST(LocalDataDir, FollowsTheDataFolderRule)
{
    using Environment = std::map<std::string, std::string>;
    struct Case {
        Environment environment;
        std::string expected;
    };
    // The variables are tried in the order LOCALAPPDATA, XDG_DATA_HOME, HOME. A value that is
    // empty or relative is passed over like an unset one, and only HOME gets .local/share added.
    // If none is left, the result is an error, not a path relative to the working directory.
    for (auto const& [given, expected] : {
             Case { { { "LOCALAPPDATA", "/l" }, { "XDG_DATA_HOME", "/x" }, { "HOME", "/h" } }, "/l/VoxmereNova" },
             Case { { { "LOCALAPPDATA", "relative" }, { "XDG_DATA_HOME", "/x" } }, "/x/VoxmereNova" },
             Case { { { "LOCALAPPDATA", "" }, { "HOME", "/h" } }, "/h/.local/share/VoxmereNova" },
             Case { {}, "The local data directory is unavailable." },
             Case { { { "HOME", "h" } }, "The local data directory is unavailable." },
         }) {
        // A plain name: clang 14 cannot capture a structured binding.
        Environment const& environment = given;
        // The lookup is passed in, so the cases do not touch the real environment. It keeps an
        // unset variable (nullopt) apart from one set to an empty string.
        auto const dir = local_data_dir([&](std::string const& name) -> std::optional<std::string> {
            auto const found = environment.find(name);
            return found == environment.end() ? std::nullopt : std::optional(found->second);
        });
        EXPECT_EQ(dir ? dir->string() : dir.error().message(), expected);
    }
}

TEST(LockWorld, CreatesTheFolderAndLockFile)
{
    testing::TempDir temp;
    // Neither level of this path exists yet, so locking has to create both.
    auto const data = temp.path() / "a" / "VoxmereNova";
    auto lock = lock_world(data);
    ASSERT_TRUE(lock.has_value()) << lock.error().message();
    EXPECT_EQ(lock->save_path, data / "world.json");
    EXPECT_TRUE(fs::is_regular_file(data / "world.lock"));
    EXPECT_EQ(fs::file_size(data / "world.lock"), 0U);

    // A file where the folder should be.
    ASSERT_TRUE(core::write_file_bytes(temp.path() / "file", "x").has_value());
    EXPECT_FALSE(lock_world(temp.path() / "file" / "VoxmereNova").has_value());
}

// Runs lock_world in a child process, which reports through its exit status: 0 locked, 1 refused with the
// message of another holder, 2 anything else.
int lock_in_child(fs::path const& data)
{
    pid_t const child = ::fork();
    if (child == 0) {
        // With a wait of zero a held lock is refused at once.
        auto lock = lock_world(data, std::chrono::milliseconds(0));
        if (lock)
            ::_exit(0);
        // The text is compared in the child because only a small number can come back through the
        // exit status. Any other failure, such as a missing folder, must not pass for a held lock.
        bool const held = lock.error().message()
            == "Could not lock the world: lock acquisition failed because the operation would block";
        ::_exit(held ? 1 : 2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // 3 means that the child was ended by a signal, so a crash cannot be taken for an answer.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}

TEST(LockWorld, KeepsASecondProcessOffUntilTheFirstEnds)
{
    testing::TempDir temp;
    auto const data = temp.path() / "VoxmereNova";
    {
        auto lock = lock_world(data);
        ASSERT_TRUE(lock.has_value());
        EXPECT_EQ(lock_in_child(data), 1);
    }
    // The holder went away (here: closed its lock file), so the lock is free again.
    EXPECT_EQ(lock_in_child(data), 0);

    // A holder that is a process: its exit frees the lock.
    int ready[2];
    // Two pipes set the order of events: the holder reports on the first once it has tried to
    // lock, then sleeps on the second until it is told to go.
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t const holder = ::fork();
    if (holder == 0) {
        // This lock is never released in code. _exit skips destructors, so only the end of the
        // process frees it, as it would after a crash.
        auto lock = lock_world(data);
        char byte = lock ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(release[0], &byte, 1);
        ::_exit(0);
    }
    char answer = 0;
    // Blocks until the holder has answered. Without this the attempt below could run first and
    // take the lock itself.
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ASSERT_EQ(answer, 'y');
    auto refused = lock_world(data, std::chrono::milliseconds(0));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "Could not lock the world: lock acquisition failed because the operation would block");
    char go = 'g';
    ASSERT_EQ(::write(release[1], &go, 1), 1);
    // The wait has to come before the next attempt, since the lock is free only once the holder
    // has really ended.
    int status = 0;
    ::waitpid(holder, &status, 0);
    EXPECT_TRUE(lock_world(data).has_value());
    for (int fd : { ready[0], ready[1], release[0], release[1] })
        ::close(fd);
    EXPECT_TRUE(fs::exists(data / "world.lock")) << "the lock file stays";
}

TEST(LoadWorldFile, GivesNothingWhenNoSaveExists)
{
    testing::TempDir temp;
    // A missing save is a normal first start: the outer result succeeds and the optional inside it
    // is empty. The second path lacks its folder as well.
    for (auto const& path : { temp.path() / "world.json", temp.path() / "missing" / "world.json" }) {
        auto const loaded = load_world_file(path);
        ASSERT_TRUE(loaded.has_value());
        EXPECT_FALSE(loaded->has_value());
    }
    // A file where a folder of the path should be.
    ASSERT_TRUE(core::write_file_bytes(temp.path() / "plain", "x").has_value());
    auto const under_file = load_world_file(temp.path() / "plain" / "world.json");
    ASSERT_TRUE(under_file.has_value());
    EXPECT_FALSE(under_file->has_value());
}

TEST(LoadWorldFile, RefusesWhatIsNotARegularFile)
{
    testing::TempDir temp;
    auto const save = temp.path() / "world.json";
    // The link target is a valid save, so following the link would load it. The refusal must
    // therefore come from the kind of file, not from its content.
    ASSERT_TRUE(core::write_file_bytes(temp.path() / "real.json", R"({"version":1,"seed":1,"player":[0,0,0],"edits":[]})").has_value());
    std::vector<std::function<void()>> const make {
        [&] { fs::create_directory(save); },
        [&] { fs::create_symlink(temp.path() / "real.json", save); },
        [&] { ::mkfifo(save.c_str(), 0600); },
    };
    for (auto const& maker : make) {
        // Clears the object of the round before. For the link this removes the link and not its
        // target.
        fs::remove_all(save);
        maker();
        // Opening a FIFO for plain reading waits for a writer, and there is none here, so a load
        // that did so would hang instead of failing.
        auto const loaded = load_world_file(save);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error().message(), "The world save must be a regular file.");
    }
}

TEST(LoadWorldFile, ReadsUpToTheSizeLimitAndNoFurther)
{
    testing::TempDir temp;
    auto const save = temp.path() / "world.json";
    std::string json = R"({"version":1,"seed":5,"player":[0,1,0],"edits":[]})";
    // JSON allows white space after the value, so padding changes the size and nothing else. This
    // file has exactly the largest size allowed, and one more space tips it over.
    json.resize(max_save_bytes, ' ');
    ASSERT_TRUE(core::write_file_bytes(save, json).has_value());
    auto const fits = load_world_file(save);
    ASSERT_TRUE(fits.has_value()) << fits.error().message();
    ASSERT_TRUE(fits->has_value());
    EXPECT_EQ((*fits)->seed, 5U);

    json.push_back(' ');
    ASSERT_TRUE(core::write_file_bytes(save, json).has_value());
    auto const too_large = load_world_file(save);
    ASSERT_FALSE(too_large.has_value());
    EXPECT_EQ(too_large.error().message(), "The world save is too large.");
}

TEST(LoadWorldFile, ReportsBadContentAndLeavesTheFileAlone)
{
    testing::TempDir temp;
    auto const save = temp.path() / "world.json";
    struct Case {
        std::string_view content;
        std::string_view message;
    };
    // The first two cases fail in parsing, the last two only in validation; loading passes on the
    // message of either stage unchanged.
    for (auto const& [content, message] : {
             Case { "", "EOF while parsing a value at line 1 column 0" },
             Case { "  \n ", "EOF while parsing a value at line 2 column 1" },
             Case { R"({"version":2,"seed":5,"player":[0,1,0],"edits":[]})", "This world was written by a different Voxmere version." },
             Case { R"({"version":1,"seed":5,"player":[0,1,0],"edits":[],"inventory":[{"item":11,"count":1}]})",
                    "The saved inventory is invalid." },
         }) {
        SCOPED_TRACE(content);
        ASSERT_TRUE(core::write_file_bytes(save, content).has_value());
        auto const loaded = load_world_file(save);
        ASSERT_FALSE(loaded.has_value());
        EXPECT_EQ(loaded.error().message(), message);
        // A save that cannot be read stays byte for byte as it was, so its content is not lost.
        EXPECT_EQ(file_text(save), content);
    }
    ASSERT_TRUE(core::write_file_bytes(save, R"({"version":1,"seed":5,"player":[0,1,0],"edits":[],"inventory":[{"item":100,"count":2},{"item":101,"count":64}]})").has_value());
    auto const food = load_world_file(save);
    ASSERT_TRUE(food.has_value());
    EXPECT_EQ((*food)->inventory, (std::vector<StackRecord> { { 100, 2 }, { 101, 64 } }));
}

TEST(SaveWorldFile, WritesAtomicallyAndReadsBack)
{
    testing::TempDir temp;
    auto const save_path = temp.path() / "world.json";
    // A temporary file left by a crash is neither read nor removed.
    ASSERT_TRUE(core::write_file_bytes(temp.path() / ".tmpAbC123", "half").has_value());
    ASSERT_TRUE(save_world_file(save_path, sample_save()).has_value());
    auto const loaded = load_world_file(save_path);
    ASSERT_TRUE(loaded.has_value() && loaded->has_value());
    EXPECT_EQ(**loaded, sample_save());
    // The second save goes over an existing file and must replace it whole.
    auto next = sample_save();
    next.edits.push_back({ 1, 2, 3, 0 });
    ASSERT_TRUE(save_world_file(save_path, next).has_value());
    // The first star opens the result, the second the optional inside it.
    EXPECT_EQ(**load_world_file(save_path), next);
    // Only the old leftover and the save remain, so the saves cleaned up any temporary file of
    // their own.
    EXPECT_EQ(names_in(temp.path()), (std::vector<std::string> { ".tmpAbC123", "world.json" }));
    EXPECT_EQ(file_text(temp.path() / ".tmpAbC123"), "half");
}

TEST(SaveWorldFile, LeavesTheLastGoodSaveOnEveryFailure)
{
    testing::TempDir temp;
    auto const save_path = temp.path() / "world.json";
    ASSERT_TRUE(save_world_file(save_path, sample_save()).has_value());
    auto const good = file_text(save_path);

    auto invalid = sample_save();
    // A count of 0 breaks the inventory rule, so the save is refused with the same message that
    // loading would give.
    invalid.inventory.push_back({ 1, 0 });
    auto const refused = save_world_file(save_path, invalid);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "The saved inventory is invalid.");

    // The text of the sample passes 40 bytes while still inside the player's second coordinate, so
    // this limit is hit early in the output.
    auto const too_large = save_world_file(save_path, sample_save(), 40);
    ASSERT_FALSE(too_large.has_value());
    EXPECT_EQ(too_large.error().message(), "The world save is too large.");

    // A bare file name has an empty parent path, so there is no folder to write into.
    auto const no_folder = save_world_file("world.json", sample_save());
    ASSERT_FALSE(no_folder.has_value());
    EXPECT_EQ(no_folder.error().message(), "The save directory is missing.");

    // Checked after all three refusals, by content and by folder listing.
    EXPECT_EQ(file_text(save_path), good);
    EXPECT_EQ(names_in(temp.path()), (std::vector<std::string> { "world.json" })) << "no temporary file stays";

    // The rename is refused: a non-empty folder stands where the save goes.
    auto const blocked = temp.path() / "blocked" / "world.json";
    fs::create_directories(blocked / "inside");
    // A file cannot be renamed over a directory. By then the new content has been written under
    // another name, so this is the case where the cleanup after a late failure shows.
    auto const rename_failed = save_world_file(blocked, sample_save());
    ASSERT_FALSE(rename_failed.has_value());
    EXPECT_EQ(names_in(temp.path() / "blocked"), (std::vector<std::string> { "world.json" }));
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
}

} // namespace
} // namespace orvane::tarrow
