// The world backup archive: its name, its entries and their order, the links and limits it refuses, and that a
// refused backup leaves no file behind.
#include "temp_dir.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/zip/zip_writer.hpp>
#include <orvane/servers/world_backup.hpp>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <gtest/gtest.h>
#include <zip.h>

#include <ctime>
#include <functional>
#include <fstream>

using namespace orvane;
using namespace orvane::servers;
namespace fs = std::filesystem;

namespace {

// Every backup_world() call here passes this stamp, so the archive path is known in advance:
// 20260131-070405-900-world.zip under the destination. Since the name never varies, loops that
// back up repeatedly must clear the backups folder between passes.
constexpr std::string_view stamp = "20260131-070405-900";

// Creates the parent folders first, because opening an ofstream does not. The stream is a
// temporary that closes at the end of its statement, so the whole file is in place, with its exact
// byte count, when this returns.
void write(fs::path const& file, std::string const& text)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

struct Entry {
    std::string name;
    std::string data;
    std::time_t modified;
    std::uint16_t method;
};

// Entries come back in index order, the order they have in the archive, which lets a test compare
// the packing order. A failed open is recorded with ADD_FAILURE, since a fatal ASSERT needs a
// function returning void, and gives an empty list. Callers therefore check the size before they
// use front() or an index.
std::vector<Entry> read_archive(fs::path const& file)
{
    std::vector<Entry> entries;
    int code = 0;
    zip_t* archive = zip_open(file.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) {
        ADD_FAILURE() << "cannot open " << file;
        return entries;
    }
    for (zip_int64_t index = 0; index < zip_get_num_entries(archive, 0); ++index) {
        zip_stat_t stat;
        zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat);
        // The stat size is the uncompressed length, so one zip_fread fills the buffer with the
        // unpacked data. A short read or a read error (-1) fails the comparison below.
        std::string data(stat.size, '\0');
        zip_file_t* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
        EXPECT_EQ(zip_fread(entry, data.data(), data.size()), static_cast<zip_int64_t>(data.size()));
        zip_fclose(entry);
        // The name in the stat belongs to the open archive; Entry copies it into a string before
        // zip_discard frees it.
        entries.push_back({ stat.name, data, stat.mtime, stat.comp_method });
    }
    zip_discard(archive);
    return entries;
}

// What libzip reports for the DOS time 1980-01-01 00:00 (it reads DOS times as local time).
std::time_t earliest_zip_time()
{
    std::tm tm {};
    // tm_year counts from 1900, so 80 is 1980. The month stays 0, which is January, and the time
    // stays midnight from the zero initialisation.
    tm.tm_year = 80;
    tm.tm_mday = 1;
    // A negative value lets mktime work out whether daylight saving applied on that date in the
    // local zone.
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

std::vector<std::string> files_in(fs::path const& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a folder that does not exist gives an empty range instead of an
    // exception, so refusal checks work whether or not the destination was ever created. The order
    // is unspecified, so callers compare against one name at most.
    for (auto const& item : fs::directory_iterator(folder, error))
        names.push_back(item.path().filename().string());
    return names;
}

class WorldBackupTest : public ::testing::Test {
protected:
    fs::path server() const { return dir.path() / "server"; }
    core::DataLayout layout() const { return { .root = dir.path() }; }
    fs::path backups() const { return layout().backups_dir(); }
    // Two levels below the backups folder, so a link can be tried at the top, in the middle and at
    // the end of the path.
    fs::path dest() const { return backups() / "servers" / "main"; }

    // world/: level.dat, session.lock; world/DIM/: session.lock (kept, not at the top); world/DIM/region/r.0.0.mca.
    void make_world(std::string const& name = "world")
    {
        // Tests rely on these lengths: 5 for level.dat, 11 for the deeper lock and 5000 for the
        // region file make 5016 bytes in three files. The 4 bytes of the top session.lock are
        // never counted.
        write(server() / name / "level.dat", "level");
        write(server() / name / "session.lock", "lock");
        write(server() / name / "DIM" / "session.lock", "deeper lock");
        write(server() / name / "DIM" / "region" / "r.0.0.mca", std::string(5000, 'r'));
    }

    orvane::testing::TempDir dir;
};

} // namespace

TEST(WorldBackupNames, StampAndFileName)
{
    // sys_days starts from midnight UTC, and the expected stamp keeps the same hour, so no local
    // offset is applied. The 9 milliseconds must be padded to 009 to keep the field three digits
    // wide.
    auto const instant = std::chrono::sys_days { std::chrono::year { 2026 } / 1 / 31 } + std::chrono::hours(7)
        + std::chrono::minutes(4) + std::chrono::seconds(5) + std::chrono::milliseconds(9);
    EXPECT_EQ(backup_stamp(instant), "20260131-070405-009");

    struct Case {
        std::string world;
        std::string name;
    };
    // "My World!" turns its space and its exclamation mark into underscores and loses the trailing
    // one. Names with nothing left fall back to "world". The two bytes of the accented letter
    // leave one underscore, while hyphens stay, even at the ends. The 48-character cut comes
    // before the trimming: 47 letters plus "!b" is cut to 47 letters and an underscore, which is
    // then dropped.
    for (auto const& c : std::vector<Case> {
             { "world", "world" },
             { "My World!", "My_World" },
             { "____", "world" },
             { "", "world" },
             { "-Caf\xc3\xa9-", "-Caf_-" },
             { std::string(47, 'a') + "!b", std::string(47, 'a') },
             { std::string(60, 'x'), std::string(48, 'x') },
         }) {
        SCOPED_TRACE(c.world);
        EXPECT_EQ(backup_file_name(c.world, stamp), fmt::format("{}-{}.zip", stamp, c.name));
    }
}

TEST_F(WorldBackupTest, EntriesInWalkOrderWithFixedTimesAndDeflate)
{
    make_world();
    // A sibling folder named after the world is packed too. No world_nether exists here, and its
    // absence must not fail the backup.
    write(server() / "world_the_end" / "DIM1" / "data.dat", "end");
    write(server() / "server.properties", "motd=x\n");
    write(server() / "ops.json", "[]");
    write(server() / "banned-players.json", "[]");
    write(server() / "eula.txt", "eula=true\n"); // Not part of a world backup.
    write(server() / "logs" / "latest.log", "log");
    // Gives level.dat a time of its own, so the check for one fixed time per entry would fail if
    // file times reached the archive.
    fs::last_write_time(server() / "world" / "level.dat", fs::file_time_type::clock::now() - std::chrono::hours(50));

    auto const backup = backup_world(server(), "world", layout(), dest(), stamp);
    ASSERT_TRUE(backup) << backup.error().message();
    EXPECT_EQ(backup->path, (dest() / "20260131-070405-900-world.zip").string());
    EXPECT_EQ(backup->files, 7U);
    // Sizes before compression, in entry order, 5030 in total. The 5000 repeated letters count in
    // full although they deflate to far less.
    EXPECT_EQ(backup->bytes, 5U + 11U + 5000U + 3U + 7U + 2U + 2U);
    // Also shows that no temporary file stays beside the finished archive.
    EXPECT_EQ(files_in(dest()), std::vector<std::string> { "20260131-070405-900-world.zip" });

    auto const entries = read_archive(backup->path);
    std::vector<std::string> names;
    for (auto const& entry : entries) {
        names.push_back(entry.name);
        EXPECT_EQ(entry.modified, earliest_zip_time()) << entry.name;
        EXPECT_EQ(entry.method, ZIP_CM_DEFLATE) << entry.name;
    }
    // Names are relative to the server folder. In both world folders a file comes ahead of the
    // subfolder beside it: level.dat precedes DIM, although plain byte order would put the capital
    // D first. The sibling world follows, then the settings files.
    EXPECT_EQ(names, (std::vector<std::string> { "world/level.dat", "world/DIM/session.lock",
                                                  "world/DIM/region/r.0.0.mca", "world_the_end/DIM1/data.dat",
                                                  "server.properties", "ops.json", "banned-players.json" }));
    ASSERT_EQ(entries.size(), 7U);
    EXPECT_EQ(entries[2].data, std::string(5000, 'r'));
}

TEST_F(WorldBackupTest, FolderRefusalsLeaveNothingBehind)
{
    // One refusal: `arrange` builds the faulty server folder, and the rest is the expected error.
    // An empty message means that only the kind is checked.
    struct Case {
        std::string label;
        std::string level_name;
        std::function<void()> arrange;
        core::ErrorKind kind;
        std::string message;
    };
    // Sits beside the server folder and holds a real file, so links to it resolve and "../outside"
    // names a folder that exists. Those cases are then refused for the link or the name, not for a
    // missing target.
    auto const outside = dir.path() / "outside";
    write(outside / "secret.txt", "secret");
    std::vector<Case> const cases {
        { "no world yet", "world", [] {}, core::ErrorKind::NotFound,
          "the world folder `world` (the server may never have started)" },
        { "only the lock", "world", [&] { write(server() / "world" / "session.lock", "x"); },
          core::ErrorKind::InvalidInput, fmt::format("the world folder {} has no backup data", (server() / "world").string()) },
        { "world is a file", "world", [&] { write(server() / "world", "x"); }, core::ErrorKind::InvalidInput,
          fmt::format("{} is not a world folder", (server() / "world").string()) },
        { "nether is a file", "world",
          [&] {
              // A complete world first, so only the sibling can cause the refusal.
              make_world();
              write(server() / "world_nether", "x");
          },
          core::ErrorKind::InvalidInput, fmt::format("{} is not a world folder", (server() / "world_nether").string()) },
        { "world is a link", "world", [&] { fs::create_directory_symlink(outside, server() / "world"); },
          core::ErrorKind::InvalidInput,
          fmt::format("backup cannot follow the linked path {}", (server() / "world").string()) },
        { "linked file inside", "world",
          [&] {
              make_world();
              fs::create_symlink(outside / "secret.txt", server() / "world" / "DIM" / "region" / "r.1.0.mca");
          },
          core::ErrorKind::InvalidInput,
          fmt::format("backup cannot follow the linked path {}", (server() / "world/DIM/region/r.1.0.mca").string()) },
        { "linked folder inside", "world",
          [&] {
              make_world();
              fs::create_directory_symlink(outside, server() / "world" / "DIM" / "stolen");
          },
          core::ErrorKind::InvalidInput,
          fmt::format("backup cannot follow the linked path {}", (server() / "world/DIM/stolen").string()) },
        { "linked settings file", "world",
          [&] {
              make_world();
              fs::create_symlink(outside / "secret.txt", server() / "ops.json");
          },
          core::ErrorKind::InvalidInput,
          fmt::format("backup cannot follow the linked path {}", (server() / "ops.json").string()) },
        { "settings name is a folder", "world",
          [&] {
              make_world();
              fs::create_directories(server() / "whitelist.json");
          },
          core::ErrorKind::InvalidInput, fmt::format("{} is not a backup file", (server() / "whitelist.json").string()) },
        { "level name leaves the folder", "../outside",
          [&] { fs::create_directories(server()); }, core::ErrorKind::InvalidInput, "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.label);
        // The stamp and folders are shared by all cases, so each starts from an empty server and
        // no backups. remove_all deletes a link itself and does not follow it, which keeps
        // `outside` intact for the next case.
        fs::remove_all(server());
        fs::remove_all(dir.path() / "backups");
        fs::create_directories(server());
        c.arrange();
        auto const backup = backup_world(server(), c.level_name, layout(), dest(), stamp);
        ASSERT_FALSE(backup);
        EXPECT_EQ(backup.error().kind(), c.kind) << backup.error().message();
        if (!c.message.empty()) {
            EXPECT_EQ(backup.error().text(), c.message);
        }
        EXPECT_TRUE(files_in(dest()).empty()) << fmt::format("{}", fmt::join(files_in(dest()), ", "));
        EXPECT_TRUE(fs::is_regular_file(outside / "secret.txt"));
    }

    fs::remove_all(server());
    make_world();
    // The world is valid again, so the destination alone is at fault: it lies above the layout's
    // root, outside the backups folder.
    EXPECT_EQ(backup_world(server(), "world", layout(), dir.path().parent_path() / "elsewhere", stamp).error().kind(),
              core::ErrorKind::PathTraversal);
}

// A link the player placed at the backups folder or a folder below it (backups kept on another disk) is followed;
// the world being packed still never goes through one (above).
TEST_F(WorldBackupTest, TheBackupGoesThroughTheFoldersThePlayerLinked)
{
    make_world();
    auto const elsewhere = dir.path() / "other-disk";
    for (auto const& linked_folder : { backups(), backups() / "servers", dest() }) {
        SCOPED_TRACE(linked_folder.string());
        // Removes the previous pass's link, then the line below clears its target. Otherwise the
        // earlier archive could still be there when the files are listed.
        fs::remove_all(backups());
        fs::remove_all(elsewhere);
        fs::create_directories(elsewhere);
        // The link needs an existing parent. For the backups folder itself that is the temporary
        // root, and this call does nothing.
        fs::create_directories(linked_folder.parent_path());
        fs::create_directory_symlink(elsewhere, linked_folder);
        auto const backup = backup_world(server(), "world", layout(), dest(), stamp);
        ASSERT_TRUE(backup) << backup.error().message();
        // The result keeps the path as the caller spelled it, through the link, not the resolved
        // location on the other folder.
        EXPECT_EQ(backup->path, (dest() / "20260131-070405-900-world.zip").string());
        EXPECT_EQ(read_archive(backup->path).size(), 3U);
        EXPECT_EQ(files_in(dest()), std::vector<std::string> { "20260131-070405-900-world.zip" });
        // The backup must write through the link, not replace it with a real folder.
        EXPECT_TRUE(fs::is_symlink(linked_folder));
    }

    // What the player's start cannot fix is named: a backups folder that is a plain file or a dangling link.
    for (auto const& arrange : std::vector<std::function<void()>> {
             [&] { write(backups(), "a file"); },
             [&] { fs::create_directory_symlink(dir.path() / "unplugged", backups()); },
         }) {
        // Clears the link left by the loop above, and on the second pass the plain file, so that
        // `arrange` can put its own entry at that path.
        fs::remove_all(backups());
        arrange();
        auto const backup = backup_world(server(), "world", layout(), dest(), stamp);
        ASSERT_FALSE(backup);
        EXPECT_EQ(backup.error().kind(), core::ErrorKind::Io);
        // Both arrangements must give the same error, naming the backups folder itself and not the
        // deeper destination that could not be made.
        EXPECT_EQ(backup.error().path(), backups());
        EXPECT_EQ(backup.error().os_error(), std::make_error_code(std::errc::not_a_directory));
    }
}

// Two backups of one world in one millisecond write one archive name: the one that cannot take it fails and leaves
// the other's file where it is.
TEST_F(WorldBackupTest, AFailedBackupLeavesAnotherWritersFile)
{
    make_world();
    fs::create_directories(dest());
    auto const final_path = dest() / "20260131-070405-900-world.zip";
    // Stays open across the backup below, so its temporary file occupies the name that the backup
    // needs.
    auto other = zip::ZipWriter::create(final_path);
    ASSERT_TRUE(other) << other.error().message();
    ASSERT_TRUE(other->add_buffer("level.dat", "the other writer's"));

    auto const backup = backup_world(server(), "world", layout(), dest(), stamp);
    ASSERT_FALSE(backup);
    EXPECT_EQ(backup.error().kind(), core::ErrorKind::Other) << backup.error().message();
    EXPECT_TRUE(fs::is_regular_file(zip::ZipWriter::temporary_path(final_path)));

    // The first writer can still finish after the failed backup: the archive appears under the
    // final name with its own entry, and the temporary file is gone.
    ASSERT_TRUE(other->finish());
    ASSERT_EQ(read_archive(final_path).size(), 1U);
    EXPECT_EQ(read_archive(final_path).front().data, "the other writer's");
    EXPECT_EQ(files_in(dest()), std::vector<std::string> { "20260131-070405-900-world.zip" });
}

TEST_F(WorldBackupTest, LimitsRefuseBeforeReading)
{
    struct Case {
        std::string label;
        BackupLimits limits;
        std::string message; // Empty: the backup succeeds.
    };
    make_world(); // 5 + 11 + 5000 bytes in three files.
    auto const region = server() / "world" / "DIM" / "region" / "r.0.0.mca";
    // The limits are inclusive: 3 files, 5000 bytes for the largest and 5016 in total just pass.
    // The later rows tighten them, so 5000 against 4999 and 5016 against 5015 are each refused by
    // one byte.
    for (auto const& c : std::vector<Case> {
             { "exactly the file limit", { .max_files = 3, .max_file_bytes = 5000, .max_total_bytes = 5016 }, "" },
             { "one file too many", { .max_files = 2, .max_file_bytes = 5000, .max_total_bytes = 5016 },
               "the backup has too many files" },
             // Every file is counted before the first is packed: the count refuses before the packing would have
             // met the second file's size.
             { "one file too many after a large one", { .max_files = 2, .max_file_bytes = 10, .max_total_bytes = 5016 },
               "the backup has too many files" },
             { "one byte past the file limit", { .max_files = 3, .max_file_bytes = 4999, .max_total_bytes = 5016 },
               fmt::format("{} is too large to back up", region.string()) },
             { "one byte past the total", { .max_files = 3, .max_file_bytes = 5000, .max_total_bytes = 5015 },
               "the backup expands beyond the size limit" },
         }) {
        SCOPED_TRACE(c.label);
        // The first row leaves an archive behind, which would break the empty-folder check of the
        // rows after it.
        fs::remove_all(dir.path() / "backups");
        auto const backup = backup_world(server(), "world", layout(), dest(), stamp, c.limits);
        if (c.message.empty()) {
            ASSERT_TRUE(backup) << backup.error().message();
            EXPECT_EQ(backup->files, 3U);
            continue;
        }
        ASSERT_FALSE(backup);
        EXPECT_EQ(backup.error().kind(), core::ErrorKind::InvalidInput);
        EXPECT_EQ(backup.error().text(), c.message);
        EXPECT_TRUE(files_in(dest()).empty());
    }

    // With the real limits: a sparse file one byte past 8 GiB is refused from its size, without reading it.
    fs::resize_file(region, 8'589'934'593ULL);
    auto const sparse = backup_world(server(), "world", layout(), dest(), stamp);
    ASSERT_FALSE(sparse);
    EXPECT_EQ(sparse.error().text(), fmt::format("{} is too large to back up", region.string()));
    EXPECT_TRUE(files_in(dest()).empty());
}

// The checks above read sizes before the archive is written; the writer itself holds the line when a file grows
// or turns into a link between the check and the read.
TEST_F(WorldBackupTest, TheWriterStopsAtTheLimitAndAtALinkMetWhenReading)
{
    auto const grown = dir.path() / "grown.mca";
    write(grown, std::string(101, 'g'));
    auto const swapped = dir.path() / "swapped.mca";
    // The link's target is 101 bytes, well under the limit of 1000 used for it, so size cannot be
    // what stops that case.
    fs::create_symlink(grown, swapped);
    auto const archive_path = dir.path() / "out.zip";
    struct Case {
        std::string label;
        fs::path file;
        std::uint64_t limit;
        std::string message;
    };
    for (auto const& c : std::vector<Case> {
             { "exactly the limit", grown, 101, "" },
             { "one byte more", grown, 100, "grew" },
             { "a link", swapped, 1000, fmt::format("backup cannot follow the linked path {}", swapped.string()) },
         }) {
        SCOPED_TRACE(c.label);
        // The first row leaves a finished out.zip at this path, and creating a writer there again
        // must still succeed.
        auto archive = orvane::zip::ZipWriter::create(archive_path);
        ASSERT_TRUE(archive);
        // Adding succeeds even for the file that is too long and for the link. The failure only
        // shows in finish(), so a caller must check that result too. The last argument is the
        // error text for a file over its limit, which is why that row expects "grew", while the
        // link row gets a message naming the path.
        ASSERT_TRUE(archive->add_unlinked_file("a.mca", c.file, c.limit, "grew"));
        auto const finished = archive->finish();
        if (c.message.empty()) {
            ASSERT_TRUE(finished) << finished.error().message();
            ASSERT_EQ(read_archive(archive_path).size(), 1U);
            EXPECT_EQ(read_archive(archive_path).front().data, std::string(101, 'g'));
            continue;
        }
        ASSERT_FALSE(finished);
        EXPECT_EQ(finished.error().kind(), core::ErrorKind::InvalidInput);
        EXPECT_EQ(finished.error().text(), c.message);
    }
}
