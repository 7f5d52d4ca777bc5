// Instance archives end to end: the real orvane-cmd on a temporary data folder, one process per command.
#include "bridge/command_error.hpp"
#include "file_text.hpp"
#include "orvane_cmd_runner.hpp"
#include "bridge/records/archive_summary.hpp"
#include "temp_dir.hpp"
#include "zip_writer.hpp"

#include <orvane/core/paths.hpp>
#include <orvane/db/activity.hpp>
#include <orvane/minecraft/archive_manifest.hpp>
#include <orvane/minecraft/instance_archive.hpp>
#include <orvane/minecraft/instances.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstddef>
#include <fstream>
#include <set>
#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::launcher;
using launcher::testing::incompressible;
using launcher::testing::listing;
using launcher::testing::parse;
namespace fs = std::filesystem;

namespace {

// Takes instance archives through export, inspection and import, with files planted straight into
// the instance folders and JSON arguments built by hand. Answers come back typed through resolved,
// and refusals through rejected as a code and message. Two tests end a process in the middle of a
// write with run_cut_off, check what it left on disk, then run further commands to see the
// leftovers go. Since no process outlives its command, the data folder and the archive are all
// that one step hands to the next.
void write_file(fs::path const& path, std::string const& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The doubled braces are fmt's escape for single ones, so id "a" and dest "/x" give
// {"id":"a","destPath":"/x"}. Both values go in without JSON escaping, so a quote or backslash in
// either would break the document.
std::string export_arguments(std::string const& id, std::string const& dest)
{
    return fmt::format(R"({{"id":"{}","destPath":"{}"}})", id, dest);
}

constexpr std::size_t mib = 1024 * 1024;
// 2048 blocks of 512 bytes are 1,048,576 bytes, a third of the 3 * mib files below. A run that has
// to write one of those in full cannot finish; raising this to 6144 or more would let it.
constexpr std::size_t cut_off_blocks = 2048; // 512-byte blocks: every file the run writes stops at 1 MiB.

// Fixes one size limit for the tests here, so that a cut-off import and a cut-off export both stop
// at the same file size.
class InstanceArchiveCmd : public launcher::testing::OrvaneCmdTest {
protected:
    // Runs the command in a process that the kernel ends part-way through writing a 3 MiB file.
    void run_cut_off(std::string name, std::string arguments)
    {
        // The qualified name is needed: the two-argument function declared here hides the base's
        // three-argument one from an unqualified call.
        OrvaneCmdTest::run_cut_off(std::move(name), std::move(arguments), cut_off_blocks);
    }
};

} // namespace

TEST_F(InstanceArchiveCmd, ExportInspectAndImportTwiceGiveTwoInstancesWithTheSameFiles)
{
    auto const source = resolved<minecraft::CreatedInstance>("instance_create", R"({"name":"Survival","mcVersion":"1.21.4"})")
                            .instance;
    write_file(fs::path(source.dir) / "mods/a.jar", "jar bytes");
    write_file(fs::path(source.dir) / "config/a.toml", "x = 1");
    write_file(fs::path(source.dir) / "saves/World/level.dat", std::string(5000, '\x01'));
    // The log is the counterexample: it is left out of the counts below and must be absent from
    // the imported folders.
    write_file(fs::path(source.dir) / "logs/latest.log", "not exported");

    // The name has no extension on purpose: the answer must give this exact path back, and the
    // archive must be found under it with nothing appended.
    auto const dest = m_dir.path() / "out" / "pack";
    auto const exported = resolved<ArchiveSummary>("instance_export", export_arguments(source.id, dest.string()));
    // The bytes are the sizes before packing: 9 for "jar bytes", 5 for "x = 1" and 5000 for
    // level.dat make 5014. The log would have made it four files.
    EXPECT_EQ(exported, (ArchiveSummary { .path = dest.string(), .files = 3, .bytes = 5014 }));
    EXPECT_TRUE(fs::is_regular_file(dest));
    EXPECT_FALSE(fs::exists(m_dir.path() / "out" / "pack.zip.part"));
    // The newest entry comes first, so front() is the export that has just ended and not the
    // creation before it.
    auto const activity = resolved<std::vector<db::ActivityEntry>>("activity_recent", "{}");
    ASSERT_FALSE(activity.empty());
    EXPECT_EQ(activity.front().message, "exported instance Survival (3 files)");
    EXPECT_EQ(activity.front().details, dest.string());

    auto const manifest = resolved<minecraft::ArchiveManifest>("instance_archive_inspect",
                                                              fmt::format(R"({{"path":"{}"}})", dest.string()));
    EXPECT_EQ(manifest.name, "Survival");
    // The version is spelled out here, so a change to the one that exports write into the manifest
    // has to be made here as well.
    EXPECT_EQ(manifest.app_version, "1.0.0");

    auto const first = resolved<minecraft::Instance>("instance_import", fmt::format(R"({{"path":"{}"}})", dest.string()));
    // A name of nothing but spaces counts as no name: this import must also be called Survival,
    // after the manifest.
    auto const second = resolved<minecraft::Instance>(
        "instance_import", fmt::format(R"({{"path":"{}","name":"   "}})", dest.string()));
    EXPECT_NE(first.id, second.id);
    // Both imports are checked only after the second has run, so a second import that wrote into
    // the first one's folder or changed its files would show here.
    for (auto const& imported : { first, second }) {
        EXPECT_EQ(imported.name, "Survival");
        EXPECT_EQ(imported.notes, "Imported from Survival");
        EXPECT_FALSE(imported.ready);
        EXPECT_FALSE(imported.running);
        EXPECT_EQ(fs::path(imported.dir).parent_path(), m_data / "instances");
        for (auto const* file : { "mods/a.jar", "config/a.toml", "saves/World/level.dat" })
            EXPECT_EQ(orvane::testing::file_text(fs::path(imported.dir) / file), orvane::testing::file_text(fs::path(source.dir) / file)) << file;
        EXPECT_FALSE(fs::exists(fs::path(imported.dir) / "logs/latest.log"));
    }
    // The source and its two imports make three.
    EXPECT_EQ(resolved<std::vector<minecraft::Instance>>("instances_list", "{}").size(), 3U);
    EXPECT_EQ(resolved<std::vector<db::ActivityEntry>>("activity_recent", "{}").front().message,
              "imported instance Survival (3 files)");
}

TEST_F(InstanceArchiveCmd, RefusalsNameWhatIsWrong)
{
    auto const source = resolved<minecraft::CreatedInstance>("instance_create", R"({"name":"Gone","mcVersion":"1.21.4"})")
                            .instance;
    // Three spaces must be refused as an empty choice, not taken as a file name.
    EXPECT_EQ(rejected("instance_export", export_arguments(source.id, "   ")),
              command_error("invalid_path", "choose where to save the archive"));
    EXPECT_EQ(rejected("instance_export", export_arguments("nope", "/tmp/x.zip")),
              command_error("not_found", "not found: instance nope"));
    // A destination inside the exported folder would put the archive among the files it is
    // packing. Only the code is compared here, not the message.
    EXPECT_EQ(rejected("instance_export", export_arguments(source.id, (fs::path(source.dir) / "self.zip").string())).code,
              "invalid_input");

    auto const missing = m_dir.path() / "missing.zip";
    // An explicit null for the name is accepted like a missing one, so the refusal is about the
    // archive. Import answers not_found with a message of its own, while inspecting the same
    // missing path answers the plainer io.
    EXPECT_EQ(rejected("instance_import", fmt::format(R"({{"path":"{}","name":null}})", missing.string())),
              command_error("not_found", fmt::format("no archive at {}", missing.string())));
    EXPECT_EQ(rejected("instance_archive_inspect", fmt::format(R"({{"path":"{}"}})", missing.string())).code, "io");
    write_file(m_dir.path() / "text.zip", "not a zip");
    EXPECT_EQ(rejected("instance_import", fmt::format(R"({{"path":"{}"}})", (m_dir.path() / "text.zip").string())).code,
              "invalid_input");
    EXPECT_EQ(fs::path(source.dir).parent_path(), m_data / "instances");
    // Only the source's folder may be there. The iterator also returns names that start with a
    // dot, so a hidden leftover of a refused import would raise the count to 2.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_data / "instances"), fs::directory_iterator()), 1);

    // The folder goes without the program being told, so the instance is still known but has no
    // files. This has to come after the count above, which expects the folder.
    fs::remove_all(source.dir);
    EXPECT_EQ(rejected("instance_export", export_arguments(source.id, "/tmp/x.zip")),
              command_error("instance_missing", fmt::format("the instance folder is missing: {}", source.dir)));
}

// An import cut off half-way used to leave its half-written folder under the instance's id for good. It is now made
// under a name that no listing takes, also when a new database lists the folders again, and the next start
// removes it.
TEST_F(InstanceArchiveCmd, AKilledImportLeavesNoInstanceAndTheNextStartRemovesWhatItWrote)
{
    auto const archive = m_dir.path() / "big.zip";
    // The manifest is written by hand, so no instance is created first and whatever turns up in
    // the instances folder comes from the import.
    std::string const manifest = R"({"format":1,"appVersion":"1.0.0","exportedAt":"2026-01-01T00:00:00Z",)"
                                 R"("name":"Big","mcVersion":"1.21.4","loader":"vanilla","memoryMb":2048})";
    // One repeated byte will do here, because the limit is met by the unpacked file of 3 MiB,
    // whatever size the archive has.
    orvane::testing::write_zip(archive, { { "orvane-instance.json", manifest },
                                          { "saves/World/region/r.0.0.mca", std::string(3 * mib, '\x01') } });
    auto const arguments = fmt::format(R"({{"path":"{}"}})", archive.string());
    run_cut_off("instance_import", arguments);
    auto const left = listing(m_data / "instances");
    // Without this the loop below would pass on an empty folder, and the test would prove nothing
    // about an interrupted import.
    ASSERT_FALSE(left.empty());
    for (auto const& name : left)
        EXPECT_TRUE(name.starts_with('.')) << name << " looks like an instance";

    // A fresh database lists the instance folders again.
    auto const database = core::DataLayout { m_data }.database_path();
    ASSERT_TRUE(fs::remove(database)) << database;
    // These are SQLite's side files, which belong to the database just removed and must not be
    // found beside a new one. They may be absent, which fs::remove reports as false and not as an
    // error, so the result is not checked.
    for (auto const* suffix : { "-wal", "-shm" })
        fs::remove(database.string() + suffix);
    // This is the first start after the cut-off run, so it both lists the folders afresh and has
    // to clear the leftover that the next line looks for.
    EXPECT_TRUE(resolved<std::vector<minecraft::Instance>>("instances_list", "{}").empty());
    EXPECT_TRUE(listing(m_data / "instances").empty());

    auto const imported = resolved<minecraft::Instance>("instance_import", arguments);
    // Comparing the whole set shows two things at once: the folder is named by the instance's id,
    // and no temporary name stays beside it.
    EXPECT_EQ(listing(m_data / "instances"), std::set<std::string> { imported.id });
}

// An export cut off half-way leaves its unfinished "pack.zip.part"; the next export to the same destination takes
// it over, so nothing stays beside the archive.
TEST_F(InstanceArchiveCmd, AKilledExportLeavesNothingBesideTheArchiveAfterTheNextExport)
{
    auto const source
        = resolved<minecraft::CreatedInstance>("instance_create", R"({"name":"Big","mcVersion":"1.21.4"})").instance;
    // The bytes must not compress, because here the limit applies to the archive being written: 3
    // MiB of one repeated byte could shrink below 1 MiB, and the export would then finish.
    write_file(fs::path(source.dir) / "saves/World/region/r.0.0.mca", incompressible(3 * mib));
    auto const out = m_dir.path() / "out";
    fs::create_directories(out);
    auto const arguments = export_arguments(source.id, (out / "pack.zip").string());

    run_cut_off("instance_export", arguments);
    EXPECT_FALSE(fs::exists(out / "pack.zip"));
    // Something must be left over here, or the last check would not show that the next export
    // clears it.
    EXPECT_FALSE(listing(out).empty());

    // Only the planted region file counts; the instance.json that creation puts in the folder is
    // not included.
    EXPECT_EQ(resolved<ArchiveSummary>("instance_export", arguments).files, 1U);
    EXPECT_EQ(listing(out), std::set<std::string> { "pack.zip" });
}
