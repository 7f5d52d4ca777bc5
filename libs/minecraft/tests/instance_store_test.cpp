/*
 * Exercises the functions that keep an instance on disk, using real files in a temporary
 * directory. They create its folder and instance.json, read and rewrite that file, add missing
 * folders, choose a log to show and move a finished folder to its final place. The tests look at
 * the returned value or error, and often also at what is left on disk, since a call that fails
 * must not leave something half made. survival, entries and write_file supply the valid input, the
 * folder listing and the files put in the way.
 */
#include "temp_dir.hpp"

#include <orvane/minecraft/instance_store.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include <sys/stat.h>

using namespace orvane::minecraft;
using orvane::core::ErrorKind;
using orvane::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// A valid request that other cases alter. The blanks around the name are deliberate: creation has
// to store it as "Survival".
NewInstance survival()
{
    return NewInstance { .name = "  Survival ", .mc_version = "1.20.4", .memory_mb = 4096 };
}

// Folders get a trailing slash, so a file standing where a folder belongs makes the comparison
// fail. The set removes the order of directory_iterator, which is unspecified.
std::set<std::string> entries(fs::path const& dir)
{
    std::set<std::string> names;
    for (auto const& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
    return names;
}

// Makes the parent folders first and replaces what an existing file held, so one test can put
// several contents in the same place in turn.
void write_file(fs::path const& path, std::string const& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace

TEST(CreateInstance, MakesExactlyTheConfigAndTheSevenFolders)
{
    TempDir temp;
    auto const instances = temp.path() / "instances";
    auto const config = create_instance(instances, survival());
    ASSERT_TRUE(config) << config.error().message();

    auto const dir = instances / config->id;
    // The sets must be equal, so a leftover temporary file would fail this as surely as a missing
    // folder.
    EXPECT_EQ(entries(dir), (std::set<std::string> { "instance.json", "mods/", "resourcepacks/", "shaderpacks/",
                                                     "saves/", "logs/", "config/", "datapacks/" }));
    EXPECT_EQ(config->name, "Survival");
    EXPECT_EQ(config->notes, "");
    EXPECT_EQ(config->playtime_seconds, 0u);
    EXPECT_FALSE(config->width || config->height);
    // Reading the file back shows that the returned config is what was stored, not just what was
    // asked for.
    auto const read = read_instance_config(dir);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(*read, *config);
}

TEST(CreateInstance, RefusesBadValuesBeforeMakingAFolder)
{
    TempDir temp;
    auto const instances = temp.path() / "instances";
    struct Case {
        NewInstance instance;
        std::string_view message;
    };
    // Changes one field of a fresh valid request, so just the rule under test can refuse it.
    auto with = [](auto change) {
        auto instance = survival();
        change(instance);
        return instance;
    };
    Case const cases[] = {
        { with([](NewInstance& i) { i.memory_mb = 511; }), "invalid input: instance memory must be at least 512 MB" },
        { with([](NewInstance& i) { i.mc_version = "1.20.1 "; }), "invalid input: invalid Minecraft version" },
        { with([](NewInstance& i) { i.loader_version = "../0.16"; }), "invalid input: invalid loader version" },
        { with([](NewInstance& i) { i.name = "nul"; }), "invalid input: nul is a reserved Windows device name" },
    };
    for (auto const& [instance, message] : cases) {
        SCOPED_TRACE(message);
        auto const config = create_instance(instances, instance);
        ASSERT_FALSE(config);
        EXPECT_EQ(config.error().message(), message);
        // The instances folder itself may exist by now, but nothing may be in it. is_empty throws
        // on a missing path, hence the exists before it.
        EXPECT_FALSE(fs::exists(instances) && !fs::is_empty(instances));
    }
    // 512 is the lowest value accepted; 511 was refused above.
    auto minimum = survival();
    minimum.memory_mb = 512;
    EXPECT_TRUE(create_instance(instances, minimum));
}

TEST(CreateInstance, ReportsAFileInTheWayOfTheInstancesFolder)
{
    TempDir temp;
    write_file(temp.path() / "instances", "not a folder");
    auto const config = create_instance(temp.path() / "instances", survival());
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error().kind(), ErrorKind::Io);
    EXPECT_EQ(config.error().path(), temp.path() / "instances");
}

TEST(InstanceConfigFile, ReadFailuresNameTheFile)
{
    TempDir temp;
    auto const dir = temp.path();
    auto const file = dir / "instance.json";

    auto const missing = read_instance_config(dir);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), ErrorKind::Io);
    EXPECT_EQ(missing.error().path(), file);

    // The byte FF never occurs in UTF-8. This counts as a failure to read the file, Io, while the
    // well-formed text below that lacks a key is InvalidInput.
    write_file(file, "{\"name\":\"\xFF\"}");
    auto const not_utf8 = read_instance_config(dir);
    ASSERT_FALSE(not_utf8);
    EXPECT_EQ(not_utf8.error().kind(), ErrorKind::Io);
    EXPECT_EQ(not_utf8.error().path(), file);

    write_file(file, R"({"id":"a","name":"A","mcVersion":"1.20.4","createdAt":"2024-01-01T00:00:00Z"})");
    auto const invalid = read_instance_config(dir);
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().kind(), ErrorKind::InvalidInput);
    EXPECT_EQ(invalid.error().text(),
              file.string() + " is not a valid instance manifest: missing field `memoryMb` at line 1 column 77");

    // A FIFO in its place used to hang the command that read it.
    fs::remove(file);
    // mkfifo fails if the path exists, so the file had to go first. Nothing opens the FIFO for
    // writing, so a plain blocking open to read it would wait forever.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    auto const fifo = read_instance_config(dir);
    ASSERT_FALSE(fifo);
    EXPECT_EQ(fifo.error().text(), file.string() + " is not a regular file");
}

TEST(InstanceConfigFile, AFailedWriteNamesTheFileAndLeavesNoTemporary)
{
    TempDir temp;
    auto const config = create_instance(temp.path(), survival());
    ASSERT_TRUE(config);
    auto const dir = temp.path() / config->id;
    // A folder in the place of the file makes the rename fail.
    fs::remove(dir / "instance.json");
    fs::create_directories(dir / "instance.json" / "inside");
    auto const written = write_instance_config(dir, *config);
    ASSERT_FALSE(written);
    // The error names the file the caller asked for, not the temporary one that could not be
    // renamed.
    EXPECT_EQ(written.error().path(), dir / "instance.json");
    for (auto const& entry : fs::directory_iterator(dir))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
}

TEST(EnsureInstanceFolders, AddsWhatALaunchNeedsButNotDatapacks)
{
    TempDir temp;
    auto const dir = temp.path() / "instance";
    // One folder is there beforehand: finding it must not be an error or stop the others from
    // being made.
    fs::create_directories(dir / "saves");
    ASSERT_TRUE(ensure_instance_folders(dir));
    EXPECT_EQ(entries(dir), (std::set<std::string> { "mods/", "resourcepacks/", "shaderpacks/", "saves/", "logs/",
                                                     "config/" }));
}

TEST(GameLogRelativePath, PrefersTheLaunchersOwnCapture)
{
    TempDir temp;
    auto const dir = temp.path();
    // With neither log present the answer is still a path, so a caller cannot take it as proof
    // that the file exists.
    EXPECT_EQ(game_log_relative_path(dir), "logs/latest.log");
    fs::create_directories(dir / "logs/launcher-output.log"); // A folder does not count.
    write_file(dir / "logs/latest.log", "x");
    EXPECT_EQ(game_log_relative_path(dir), "logs/latest.log");
    // The folder must go before a file can take its name; remove manages that because it is empty.
    fs::remove(dir / "logs/launcher-output.log");
    write_file(dir / "logs/launcher-output.log", "y");
    EXPECT_EQ(game_log_relative_path(dir), "logs/launcher-output.log");
}

// Another program may make a folder of the same id at any moment, even after a look found none: the rename itself
// refuses to replace it, so neither folder loses anything.
TEST(PublishInstanceFolder, NeverReplacesAFolderAtItsId)
{
    TempDir temp;
    auto const instances = temp.path() / "instances";
    auto const unfinished = create_unfinished_instance_folders(instances, "Imported");
    ASSERT_TRUE(unfinished) << unfinished.error().message();
    write_file(unfinished->dir / "saves" / "level.dat", "imported");
    // Left empty on purpose: a plain POSIX rename silently replaces an empty folder, so this is
    // the case that needs a rename which refuses.
    fs::create_directories(instances / unfinished->id);

    auto const published = publish_instance_folder(instances, *unfinished);
    ASSERT_FALSE(published);
    EXPECT_EQ(published.error().kind(), ErrorKind::AlreadyExists);
    EXPECT_EQ(published.error().text(), (instances / unfinished->id).string());
    EXPECT_TRUE(fs::is_empty(instances / unfinished->id));
    EXPECT_TRUE(fs::is_regular_file(unfinished->dir / "saves" / "level.dat"));

    // Once the id is free, the same unfinished folder is published, so a refusal leaves it fit for
    // another try.
    fs::remove(instances / unfinished->id);
    auto const moved = publish_instance_folder(instances, *unfinished);
    ASSERT_TRUE(moved) << moved.error().message();
    EXPECT_TRUE(fs::is_regular_file(*moved / "saves" / "level.dat"));
}
