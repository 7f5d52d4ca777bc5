// The instance commands end to end: the real orvane-cmd on a temporary data folder, one process per command, so
// every answer comes from what the previous process left in the database and the folders.
#include "bridge/command_error.hpp"
#include "orvane_cmd_runner.hpp"
#include "temp_dir.hpp"

#include <orvane/core/std_regex.hpp>
#include <orvane/db/activity.hpp>
#include <orvane/minecraft/instance_config.hpp>
#include <orvane/minecraft/instances.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::launcher;
using launcher::testing::parse;
namespace fs = std::filesystem;

namespace {

// Covers creating, listing, updating, duplicating and deleting instances, reading their logs and
// removing a mod. The helpers create an instance, build the id argument and name the folder that
// holds instances; the tests then plant or look for files in the folders that the answers point
// to. Refused commands are followed by a look at the stored state, to show that nothing changed.
// Where the exact JSON matters, as with null fields or an empty list, the raw answer is compared
// instead of the parsed one.
class InstanceCommandsCmd : public launcher::testing::OrvaneCmdTest {
protected:
    // Gives only a name and a version, so loader and memory take their defaults. The name goes
    // into the JSON unescaped and must not hold quotes or backslashes.
    minecraft::Instance create(std::string const& name)
    {
        return resolved<minecraft::CreatedInstance>(
                   "instance_create", fmt::format(R"({{"name":"{}","mcVersion":"1.21.4"}})", name))
            .instance;
    }

    static std::string id_argument(std::string const& id) { return fmt::format(R"({{"id":"{}"}})", id); }

    fs::path instances_dir() const { return m_data / "instances"; }
};

// Folders get a trailing slash, so a plain file called mods would not pass for "mods/". A missing
// dir throws and fails the test.
std::set<std::string> entries_of(fs::path const& dir)
{
    std::set<std::string> names;
    for (auto const& entry : fs::directory_iterator(dir))
        names.insert(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
    return names;
}

} // namespace

TEST_F(InstanceCommandsCmd, CreateListUpdateAndConfigKeepRowAndFileInStep)
{
    // The input is untidy on purpose: the name's outer spaces are dropped and the loader is stored
    // in lower case.
    auto const created = resolved<minecraft::CreatedInstance>(
        "instance_create", R"({"name":"  Survival ","mcVersion":"1.21.4","loader":"Vanilla","loaderVersion":"0.16.0"})");
    EXPECT_TRUE(created.needs_install);
    auto const& instance = created.instance;
    EXPECT_EQ(instance.name, "Survival");
    EXPECT_EQ(instance.loader, "vanilla");
    EXPECT_EQ(instance.loader_version, std::nullopt); // Vanilla keeps no loader version, whatever was given.
    EXPECT_EQ(instance.memory_mb, 4096U);             // The settings' default.
    EXPECT_FALSE(instance.ready);
    EXPECT_EQ(fs::path(instance.dir).parent_path(), instances_dir());
    // The set is compared as a whole, so a folder added to new instances has to be added here too.
    EXPECT_EQ(entries_of(instance.dir),
              (std::set<std::string> { "instance.json", "mods/", "resourcepacks/", "shaderpacks/", "saves/", "logs/",
                                       "config/", "datapacks/" }));

    // Compares every field that Instance's equality covers, so the row read by a new process must
    // match what creation answered, defaults included.
    EXPECT_EQ(resolved<std::vector<minecraft::Instance>>("instances_list", "{}"),
              std::vector<minecraft::Instance> { instance });

    auto const updated = resolved<minecraft::Instance>(
        "instance_update",
        fmt::format(R"({{"id":"{}","name":" Hard ","memoryMb":2048,"jvmArgs":["-Xss4M"],"notes":"mine"}})",
                    instance.id));
    EXPECT_EQ(updated.name, " Hard "); // An update stores the name as given.
    EXPECT_EQ(updated.memory_mb, 2048U);
    EXPECT_EQ(updated.notes, "mine");
    // The update is read back through another command in another process, so these values were
    // stored and not just echoed. The result is kept as the reference for the refused updates
    // below.
    auto const config = resolved<minecraft::InstanceConfig>("instance_config", id_argument(instance.id));
    EXPECT_EQ(config.name, " Hard ");
    EXPECT_EQ(config.memory_mb, 2048U);
    EXPECT_EQ(config.jvm_args, std::vector<std::string> { "-Xss4M" });
    EXPECT_EQ(config.notes, "mine");
    // An update must leave the creation time alone.
    EXPECT_EQ(config.created_at, instance.created_at);

    // Refused updates write nothing.
    auto const low = rejected("instance_update",
                              fmt::format(R"({{"id":"{}","name":"A","memoryMb":511,"jvmArgs":[]}})", instance.id));
    EXPECT_EQ(low, command_error("invalid_input", "invalid input: memory must be at least 512 MB"));
    // The memory is valid this time, so the refusal can only come from the Java agent option.
    auto const agent = rejected(
        "instance_update",
        fmt::format(R"({{"id":"{}","name":"A","memoryMb":1024,"jvmArgs":["-javaagent:x.jar"]}})", instance.id));
    EXPECT_EQ(agent.code, "invalid_input");
    // Both refused updates carried the name "A" and other memory sizes, so a partial write would
    // make this differ.
    EXPECT_EQ(resolved<minecraft::InstanceConfig>("instance_config", id_argument(instance.id)), config);
}

TEST_F(InstanceCommandsCmd, RefusedCreationsMakeNoFolder)
{
    struct Case {
        std::string arguments;
        CommandError error;
    };
    // Each case breaks one rule: 511 is one below the minimum, "fabric " has a trailing space that
    // is not trimmed as a name's would be, and the last version would climb out of its folder if
    // used in a path.
    for (auto const& [arguments, error] : {
             Case { R"({"name":"Low","mcVersion":"1.21.4","memoryMb":511})",
                    command_error("invalid_input", "invalid input: instance memory must be at least 512 MB") },
             Case { R"({"name":"Spaced","mcVersion":"1.21.4","loader":"fabric "})",
                    command_error("invalid_loader", "unknown loader fabric ") },
             Case { R"({"name":"Climb","mcVersion":"../1.21.4"})",
                    command_error("invalid_input", "invalid input: invalid Minecraft version") },
         }) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(rejected("instance_create", arguments), error);
        // Checked after each case, so a stray folder is reported with the arguments that made it.
        // fs::is_empty throws for a missing path, so the instances folder itself must exist even
        // after a refused creation.
        EXPECT_TRUE(fs::is_empty(instances_dir()));
    }
    EXPECT_EQ(command("instances_list", "{}").answer, "[]");
}

TEST_F(InstanceCommandsCmd, DuplicateCopiesTheGameFoldersAndNamesTheCopy)
{
    auto const source = create("Survival");
    fs::create_directories(fs::path(source.dir) / "saves" / "World");
    std::ofstream(fs::path(source.dir) / "saves" / "World" / "level.dat") << "world";
    // The log belongs to the source's past sessions: the copy gets the world but must not get this
    // file.
    std::ofstream(fs::path(source.dir) / "logs" / "latest.log") << "old session";

    auto const copy = resolved<minecraft::Instance>("instance_duplicate", id_argument(source.id));
    EXPECT_EQ(copy.name, "Survival (copy)");
    EXPECT_EQ(copy.notes, "Copy of Survival");
    EXPECT_NE(copy.id, source.id);
    EXPECT_TRUE(fs::is_regular_file(fs::path(copy.dir) / "saves" / "World" / "level.dat"));
    EXPECT_FALSE(fs::exists(fs::path(copy.dir) / "logs" / "latest.log"));
    // The source must keep its world: this is a copy, not a move.
    EXPECT_TRUE(fs::is_regular_file(fs::path(source.dir) / "saves" / "World" / "level.dat"));
    EXPECT_EQ(resolved<std::vector<minecraft::Instance>>("instances_list", "{}").size(), 2U);

    EXPECT_EQ(rejected("instance_duplicate", id_argument("nope")),
              command_error("not_found", "not found: instance nope"));
}

TEST_F(InstanceCommandsCmd, DeleteMovesFilesToTheirOwnBackupOrKeepsThem)
{
    // Two instances may share a name, and their backups are named after it, so these two deletions
    // compete for the same backup name.
    auto const first = create("My World");
    auto const second = create("My World");
    auto const kept = create("Kept");
    // Marks the first instance, so that its backup can be told from the other one of the same
    // name.
    std::ofstream(fs::path(first.dir) / "saves" / "first.txt") << "1";

    auto const one = resolved<minecraft::RemovedInstance>(
        "instance_delete", fmt::format(R"({{"id":"{}","deleteFiles":true}})", first.id));
    auto const two = resolved<minecraft::RemovedInstance>(
        "instance_delete", fmt::format(R"({{"id":"{}","deleteFiles":true}})", second.id));
    ASSERT_TRUE(one.backup_path && two.backup_path);
    // Two deletions of the same name, even within one second, never share a backup folder.
    EXPECT_NE(*one.backup_path, *two.backup_path);
    // Matches a name such as "My World-20260101T120000", or the same with "-2" after it. The
    // optional number leaves room for a second deletion within the same second.
    std::regex const backup_name(R"(My World-\d{8}T\d{6}(-\d+)?)");
    for (auto const& path : { *one.backup_path, *two.backup_path }) {
        SCOPED_TRACE(path);
        EXPECT_EQ(fs::path(path).parent_path(), m_data / "backups" / "instances");
        EXPECT_TRUE(std::regex_match(fs::path(path).filename().string(), backup_name));
        EXPECT_TRUE(fs::is_regular_file(fs::path(path) / "instance.json"));
    }
    // The marker must be in the backup that the first deletion named, which shows that each answer
    // points to its own instance's files.
    EXPECT_TRUE(fs::is_regular_file(fs::path(*one.backup_path) / "saves" / "first.txt"));
    EXPECT_FALSE(fs::exists(first.dir));

    auto const activity = resolved<std::vector<db::ActivityEntry>>("activity_recent", "{}");
    ASSERT_FALSE(activity.empty());
    EXPECT_EQ(activity.front().message, "deleted instance My World");
    // The newest entry is the second deletion, so its details are compared with the second path.
    EXPECT_EQ(activity.front().details, two.backup_path);

    auto const without_files = command("instance_delete", fmt::format(R"({{"id":"{}","deleteFiles":false}})", kept.id));
    EXPECT_EQ(without_files.status, 0);
    // Compared as raw text because both fields must be present as null, not left out.
    EXPECT_EQ(without_files.answer, R"({"backupPath":null,"linkedTo":null})");
    // Without deleteFiles the instance leaves the list, but its folder stays where it was.
    EXPECT_TRUE(fs::is_regular_file(fs::path(kept.dir) / "instance.json"));
    EXPECT_EQ(command("instances_list", "{}").answer, "[]");
    EXPECT_EQ(rejected("instance_delete", R"({"id":"nope","deleteFiles":true})").code, "not_found");
}

TEST_F(InstanceCommandsCmd, LogTailKeepsToItsLimit)
{
    auto const logged = create("Logged");
    auto const quiet = create("Quiet");
    {
        std::ofstream log(fs::path(logged.dir) / "logs" / "latest.log", std::ios::binary);
        // Every line ends in CRLF, the last one too. The enclosing block closes the stream, so the
        // whole log is on disk before a command reads it.
        for (int i = 0; i < 6000; ++i)
            log << "line " << i << "\r\n";
    }

    auto const tail = resolved<std::string>("instance_log_tail", fmt::format(R"({{"id":"{}","lines":10000}})", logged.id));
    EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 4999);
    EXPECT_TRUE(tail.starts_with("line 1000\n"));
    EXPECT_TRUE(tail.ends_with("\nline 5999"));
    EXPECT_EQ(tail.find('\r'), std::string::npos);

    // With no count given the answer is the last 200 lines, hence 199 newlines.
    auto const fallback = resolved<std::string>("instance_log_tail", id_argument(logged.id));
    EXPECT_EQ(std::count(fallback.begin(), fallback.end(), '\n'), 199);

    // No log was ever written for this instance: the answer is an empty JSON string, not an error.
    EXPECT_EQ(command("instance_log_tail", id_argument(quiet.id)).answer, R"("")");
}

// The player keeps instances and backups on another disk through links at the data folder's own folders: a mod's
// removal and an instance's deletion follow them both ways and leave the links in place.
TEST_F(InstanceCommandsCmd, RemovalsFollowTheLinksThePlayerPlacedAtInstancesAndBackups)
{
    // An ordinary folder plays the other disk, so this tests the links and not a move between file
    // systems.
    auto const other_disk = m_dir.path() / "other-disk";
    // No command has run yet, so the data folder may not exist. The links must be in place before
    // the first one starts, so that the program finds them instead of making folders of its own.
    fs::create_directories(m_data);
    for (auto const* folder : { "instances", "backups" }) {
        fs::create_directories(other_disk / folder);
        fs::create_directory_symlink(other_disk / folder, m_data / folder);
    }
    auto const instance = create("Linked");
    // The answer keeps the path through the link and does not resolve it to the other disk.
    EXPECT_EQ(fs::path(instance.dir).parent_path(), instances_dir());
    std::ofstream(fs::path(instance.dir) / "mods" / "c.jar") << "mod";

    auto const removed = resolved<std::string>(
        "mod_remove", fmt::format(R"({{"instanceId":"{}","kind":"mods","filename":"c.jar"}})", instance.id));
    EXPECT_EQ(fs::path(removed).parent_path(), m_data / "backups" / "mods" / instance.id);
    // The backup's file name is taken from the answer, since it need not be c.jar. Finding it
    // below other-disk shows that the move went through the backups link.
    EXPECT_TRUE(fs::is_regular_file(other_disk / "backups" / "mods" / instance.id / fs::path(removed).filename()));

    auto const deleted = resolved<minecraft::RemovedInstance>(
        "instance_delete", fmt::format(R"({{"id":"{}","deleteFiles":true}})", instance.id));
    ASSERT_TRUE(deleted.backup_path);
    EXPECT_EQ(fs::path(*deleted.backup_path).parent_path(), m_data / "backups" / "instances");
    EXPECT_TRUE(fs::is_regular_file(other_disk / "backups" / "instances" / fs::path(*deleted.backup_path).filename()
                                    / "instance.json"));
    // The instance's folder must be gone from the link's target as well, with no temporary folder
    // left there.
    EXPECT_TRUE(fs::is_empty(other_disk / "instances"));
    // is_symlink looks at the entry itself, so a link that was replaced by a folder of the same
    // name would fail here.
    EXPECT_TRUE(fs::is_symlink(m_data / "instances"));
    EXPECT_TRUE(fs::is_symlink(m_data / "backups"));
}
