/*
 * Checks that an instance folder packed into a zip and unpacked again keeps its content, and that
 * a refused export or import leaves nothing new behind. Helpers build an instance folder, a
 * manifest and an archive; a test then exports, inspects or imports and reads the result back from
 * disk or from the archive's entries. Ordinary archives come from the shared write_zip, while
 * those with odd names or false sizes are assembled byte by byte by write_raw_zip. Tests work in a
 * TempDir of their own and share no state. Where nothing may be written, the folder is set up and
 * recorded before the call.
 */
#include "emptying_rename.hpp"
#include "other_disk.hpp"
#include "temp_dir.hpp"
#include "zip_writer.hpp"

#include <orvane/core/paths.hpp>
#include <orvane/core/walk_errors.hpp>
#include <orvane/db/database.hpp>
#include <orvane/minecraft/instance_archive.hpp>
#include <orvane/minecraft/instance_store.hpp>
#include <orvane/minecraft/instances.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <zip.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace orvane::minecraft;
using orvane::core::ErrorKind;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// Replaces what the file held before. The stream is a temporary that closes at the end of its
// statement, so the bytes can be read back as soon as this returns.
void write_file(fs::path const& path, std::string const& bytes)
{
    // An ofstream creates a file but no folder, so without this a path such as mods/a.jar in a new
    // instance would not be written.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A missing file reads as an empty string, the same as an empty file. A test that must tell the
// two apart has to ask fs::exists as well.
std::string read_file(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Every path under `root` with its content ("/" for folders), to compare a tree before and after.
std::map<std::string, std::string> tree(fs::path const& root)
{
    // The map sorts by relative path, so two trees compare equal whatever order the file system
    // lists them in.
    std::map<std::string, std::string> files;
    for (auto const& entry : fs::recursive_directory_iterator(root)) {
        auto const relative = fs::relative(entry.path(), root).string();
        // The "/" keeps an empty folder apart from an empty file, whose value is "". Paths are
        // relative to the root so that trees under different parents can be compared.
        files[relative] = entry.is_directory() ? "/" : read_file(entry.path());
    }
    return files;
}

// The fixed values come back as literals in the export and inspection tests, among them the name,
// 4096 MB, loader version 0.16.9 and the notes. Changing one here means changing those
// expectations too.
InstanceConfig sample_config(std::string id)
{
    return InstanceConfig {
        .id = std::move(id),
        .name = "My World",
        .mc_version = "1.21.4",
        .loader = Loader::Fabric,
        .loader_version = "0.16.9",
        .memory_mb = 4096,
        .java_path = "/opt/java/bin/java",
        .jvm_args = { "-XX:+UseG1GC" },
        .created_at = "2026-01-02T03:04:05Z",
        .notes = "survival",
        .playtime_seconds = 77,
        .width = std::nullopt,
        .height = std::nullopt,
    };
}

// The instance's id is taken from the folder's last component, so "inst" gets the id "inst". A
// failed write is recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value.
fs::path make_instance(fs::path const& dir)
{
    fs::create_directories(dir);
    EXPECT_TRUE(write_instance_config(dir, sample_config(dir.filename().string())));
    return dir;
}

// Joins the JSON by hand without escaping, so loader must need no escapes. Whatever is in extra
// lands right after the notes field and has to bring its own leading comma to stay valid JSON.
std::string fmt_manifest(std::uint32_t format, std::string const& loader, std::uint32_t memory, std::string const& extra)
{
    return "{\"format\":" + std::to_string(format)
        + R"(,"appVersion":"1.0.0","exportedAt":"2026-01-01T00:00:00Z","name":"Shared","mcVersion":"1.20.1",)"
        + "\"loader\":\"" + loader + "\",\"loaderVersion\":\"0.15.0\",\"memoryMb\":" + std::to_string(memory)
        + R"(,"jvmArgs":["-Xmx1G"],"notes":"")" + extra + "}";
}

// Takes extra first where fmt_manifest takes it last. Called without arguments it gives format 1,
// fabric and 2048 MB, which the import tests expect along with the name "Shared".
std::string manifest_json(std::string const& extra = "", std::uint32_t format = 1, std::string const& loader = "fabric",
                          std::uint32_t memory = 2048)
{
    return fmt_manifest(format, loader, memory, extra);
}

// The archive's entry names in order, through the same reader the launcher uses.
std::vector<std::string> entry_names(fs::path const& archive)
{
    int code = 0;
    // zip_discard closes the archive without writing to it, so looking at the entries cannot
    // change the file under test.
    std::unique_ptr<zip_t, decltype(&zip_discard)> zip(zip_open(archive.c_str(), ZIP_RDONLY, &code), &zip_discard);
    EXPECT_NE(zip, nullptr);
    std::vector<std::string> names;
    // A failed EXPECT does not leave the function, so the loop checks the handle itself and then
    // returns no names. Each name is copied into a string because libzip's pointer ends with the
    // archive handle.
    for (zip_int64_t i = 0; zip && i < zip_get_num_entries(zip.get(), 0); ++i)
        names.emplace_back(zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), 0));
    return names;
}

// Runs the command through the shell and returns its standard output; the exit status is dropped.
// If the tool cannot be run the result is empty, so an expected substring is then reported as not
// found.
std::string run(std::string const& command)
{
    std::string output;
    std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
    std::array<char, 4096> buffer {};
    // fgets stops at a line end or after 4095 characters, so a longer line arrives in pieces that
    // the append joins again.
    while (pipe && fgets(buffer.data(), buffer.size(), pipe.get()) != nullptr)
        output += buffer.data();
    return output;
}

// Stored entries written byte by byte, so tests can make what a zip library refuses to write: empty and duplicate
// names, and sizes that lie.
struct RawEntry {
    std::string name;
    std::string data;
    // The uncompressed size to put in the headers in place of the true one; unset, written as {}
    // in the tables, means the true size. The stored size and the checksum stay correct, so this
    // is the only false value in the entry.
    std::optional<std::uint32_t> declared_size;
};

// Computes the CRC-32 that zip headers carry, bit by bit and without a table, which is quick
// enough for the few kilobytes used here.
std::uint32_t crc32_of(std::string const& data)
{
    std::uint32_t crc = 0xFFFFFFFFU;
    // The bytes are read as unsigned because a negative char would be sign-extended and flip the
    // upper 24 bits of crc as well.
    for (unsigned char const c : data) {
        crc ^= c;
        // The subtraction gives a mask of ones when the lowest bit is set and zero otherwise, so
        // the constant is mixed in only for a set bit: a crc of 1 becomes 0xEDB88320, while 2 just
        // becomes 1.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1U) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
    // The closing inversion undoes the starting value when there is no data, so an empty entry
    // gets a checksum of 0.
    return ~crc;
}

// Appends the low byte first, as zip requires: 0x1234 becomes 34 12. Bits above the sixteenth are
// dropped, so lengths and counts passed here must stay below 65536.
void put16(std::string& out, std::uint32_t value)
{
    out += static_cast<char>(value & 0xFFU);
    out += static_cast<char>((value >> 8U) & 0xFFU);
}

// Writes the low half first. For 0x04034b50 the halves are 4b50 and 0403, which gives the bytes 50
// 4b 03 04, the "PK" mark at the start of a zip.
void put32(std::string& out, std::uint32_t value)
{
    put16(out, value & 0xFFFFU);
    put16(out, value >> 16U);
}

// Builds the three parts of a zip side by side: local headers with their data, the central
// directory and the closing record. Names, duplicates and declared sizes go in unchecked, since
// the refusal has to come from the importer. The field order is the zip format's and must not be
// rearranged.
void write_raw_zip(fs::path const& file, std::vector<RawEntry> const& entries)
{
    std::string body;
    std::string central;
    for (auto const& entry : entries) {
        // Must be taken before this entry's header is appended, as it marks where that header
        // starts. With a 30-byte header, a one-letter name and three data bytes, the second entry
        // starts at 34.
        auto const offset = static_cast<std::uint32_t>(body.size());
        auto const size = static_cast<std::uint32_t>(entry.data.size());
        auto const declared = entry.declared_size.value_or(size);
        auto const crc = crc32_of(entry.data);
        auto const name_size = static_cast<std::uint32_t>(entry.name.size());
        put32(body, 0x04034b50U);
        put16(body, 20);
        put16(body, 0);
        put16(body, 0);
        put16(body, 0);
        put16(body, 0x21);
        put32(body, crc);
        // The stored size is always the true one, so a reader finds the whole data and the next
        // header even when the declared size after it is false.
        put32(body, size);
        put32(body, declared);
        put16(body, name_size);
        put16(body, 0);
        body += entry.name + entry.data;
        put32(central, 0x02014b50U);
        put16(central, 20);
        put16(central, 20);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, crc);
        put32(central, size);
        // Repeats the same declared size as the local header, so the two headers agree with each
        // other and only the data contradicts them.
        put32(central, declared);
        put16(central, name_size);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        // The body comes first in the file, so an offset within it is also the offset within the
        // file.
        put32(central, offset);
        central += entry.name;
    }
    std::string end;
    put32(end, 0x06054b50U);
    put16(end, 0);
    put16(end, 0);
    put16(end, static_cast<std::uint32_t>(entries.size()));
    put16(end, static_cast<std::uint32_t>(entries.size()));
    put32(end, static_cast<std::uint32_t>(central.size()));
    // The central directory follows the body directly, so the body's length is also the place
    // where the directory starts.
    put32(end, static_cast<std::uint32_t>(body.size()));
    put16(end, 0);
    write_file(file, body + central + end);
}

} // namespace

TEST(InstanceArchiveExport, WritesManifestFirstThenTheFolderInOrderLeavingOutLogsAndTemporaries)
{
    orvane::testing::TempDir temp;
    auto const dir = make_instance(temp.path() / "inst");
    write_file(dir / "logs/latest.log", "log");
    // A logs folder below config is left out like the one at the top, so the skipped names count
    // at any depth. Only the then empty config/ is expected in the listing.
    write_file(dir / "config/logs/a.txt", "nested logs");
    write_file(dir / "saves/world/level.tmp", "tmp");
    write_file(dir / "natives/x.dll", "native");
    write_file(dir / ".cache/c", "cache");
    write_file(dir / "crash-reports/r.txt", "crash");
    write_file(dir / "mods/a.jar", "jar bytes");
    write_file(dir / "mods/instance.json", "skipped at any depth");

    auto const dest = temp.path() / "out" / "pack";
    auto const result = export_instance_archive(dir, dest, "1.0.0");
    ASSERT_TRUE(result) << result.error().message();
    // Only mods/a.jar counts, and "jar bytes" is 9 bytes long; neither the manifest nor folder
    // entries add to the totals. The path comes back as given, with no .zip appended.
    EXPECT_EQ(*result, (ArchiveSummary { .path = dest.string(), .files = 1, .bytes = 9 }));
    EXPECT_TRUE(fs::is_regular_file(dest));
    EXPECT_FALSE(fs::exists(temp.path() / "out" / "pack.zip.part"));

    auto names = entry_names(dest);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "orvane-instance.json");
    names.erase(names.begin());
    // Listing order is the file system's; only a folder before its content and the set are fixed.
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    // config/ and saves/world/ are listed although their content was skipped, so a folder gets an
    // entry even when nothing in it is packed.
    EXPECT_EQ(sorted, (std::vector<std::string> { "config/", "mods/", "mods/a.jar", "saves/", "saves/world/" }));
    auto const position = [&](std::string const& name) { return std::find(names.begin(), names.end(), name); };
    // Compares iterators, and a missing name would yield the end iterator. The check of the whole
    // set above rules that out, so this tests the order alone.
    EXPECT_LT(position("mods/"), position("mods/a.jar"));
    EXPECT_LT(position("saves/"), position("saves/world/"));

    // zipinfo: every entry deflated (folders stored empty) and dated 1980-01-01 00:00.
    auto const listing = run("zipinfo -T '" + dest.string() + "'");
    EXPECT_THAT(listing, HasSubstr("defN 19800101.000000 orvane-instance.json"));
    EXPECT_THAT(listing, HasSubstr("defN 19800101.000000 mods/a.jar"));
    EXPECT_THAT(listing, HasSubstr("19800101.000000 saves/world/"));

    auto const manifest = inspect_instance_archive(dest);
    ASSERT_TRUE(manifest) << manifest.error().message();
    EXPECT_EQ(manifest->format, 1U);
    EXPECT_EQ(manifest->app_version, "1.0.0");
    EXPECT_EQ(manifest->name, "My World");
    EXPECT_EQ(manifest->loader, "fabric");
    EXPECT_EQ(manifest->loader_version, "0.16.9");
    EXPECT_EQ(manifest->memory_mb, 4096U);
    EXPECT_EQ(manifest->jvm_args, std::vector<std::string> { "-XX:+UseG1GC" });
    EXPECT_EQ(manifest->notes, "survival");
}

TEST(InstanceArchiveExport, ReplacesAnEarlierArchiveAndRefusesADestinationInsideTheInstance)
{
    orvane::testing::TempDir temp;
    auto const dir = make_instance(temp.path() / "inst");
    write_file(dir / "mods/a.jar", "jar");
    auto const dest = temp.path() / "pack.zip";
    write_file(dest, "old archive");
    write_file(temp.path() / "pack.zip.part", "left over from a failed export");
    ASSERT_TRUE(export_instance_archive(dir, dest, "1.0.0"));
    // The three are the manifest, mods/ and mods/a.jar. The old text at the destination was no
    // zip, so being able to list the entries also shows that it was replaced.
    EXPECT_EQ(entry_names(dest).size(), 3U);
    EXPECT_FALSE(fs::exists(temp.path() / "pack.zip.part"));

    // One path lies directly in the instance and one in a subfolder, so comparing just the
    // destination's parent with the instance folder would miss the second.
    for (auto const& inside : { dir / "self.zip", dir / "mods" / "self.zip" }) {
        auto const refused = export_instance_archive(dir, inside, "1.0.0");
        ASSERT_FALSE(refused) << inside;
        EXPECT_EQ(refused.error().kind(), ErrorKind::InvalidInput);
        EXPECT_FALSE(fs::exists(inside));
    }
}

// A shared mods folder the player mounted into the instance: the export packed another disk's files as the
// instance's own. It refuses naming the mount point before it writes anything.
TEST(InstanceArchiveExport, RefusesAFolderMountedInsideTheInstance)
{
    orvane::testing::TempDir temp;
    auto const dir = make_instance(temp.path() / "inst");
    write_file(temp.path() / "shared mods" / "a.jar", "jar");
    auto const mounted = orvane::testing::OtherDisk::bind(temp.path() / "shared mods", dir / "mods");
    if (!mounted)
        GTEST_SKIP() << "no mount namespace of the test's own here";
    auto const dest = temp.path() / "pack.zip";

    auto const refused = export_instance_archive(dir, dest, "1.0.0");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().os_error(), orvane::core::WalkErrc::OtherFileSystem) << refused.error().message();
    // The error names the mount point itself and not a.jar below it, which tells the player which
    // folder to unmount.
    EXPECT_EQ(refused.error().path(), dir / "mods");
    EXPECT_FALSE(fs::exists(dest));
    EXPECT_FALSE(fs::exists(temp.path() / "pack.zip.part"));
}

TEST(InstanceArchiveExport, FollowsNoLinkOutOfTheInstanceAndEndsALoop)
{
    orvane::testing::TempDir temp;
    auto const dir = make_instance(temp.path() / "inst");
    write_file(temp.path() / "outside/secret.txt", "not yours");
    write_file(dir / "mods/a.jar", "jar");
    fs::create_directory_symlink(temp.path() / "outside", dir / "config");
    // This link leads back to the instance, so a walk that followed it would meet mods/a.jar again
    // under mods/loop/mods and so on without end.
    fs::create_directory_symlink(dir, dir / "mods" / "loop");
    auto const dest = temp.path() / "pack.zip";
    auto const result = export_instance_archive(dir, dest, "1.0.0");
    ASSERT_TRUE(result) << result.error().message();
    for (auto const& name : entry_names(dest))
        EXPECT_THAT(name, ::testing::Not(HasSubstr("secret"))) << name;
    // The one file is mods/a.jar. The two links add nothing to the count, and neither does what
    // lies behind them.
    EXPECT_EQ(result->files, 1U);
}

TEST(InstanceArchiveImport, MakesANewInstanceFromTheManifestEachTime)
{
    orvane::testing::TempDir temp;
    auto const archive = temp.path() / "shared.zip";
    orvane::testing::write_zip(archive, { { "orvane-instance.json", manifest_json() },
                                          { "mods/", "" },
                                          { "mods/a.jar", "jar" },
                                          { "Orvane-Instance.json", "other case: neither manifest nor file" },
                                          { "INSTANCE.JSON", "{}" } });
    auto const instances = temp.path() / "instances";
    auto const first = import_instance_archive(archive, instances, std::nullopt);
    auto const second = import_instance_archive(archive, instances, std::string("Named"));
    ASSERT_TRUE(first) << first.error().message();
    ASSERT_TRUE(second) << second.error().message();
    EXPECT_NE(first->config.id, second->config.id);
    EXPECT_EQ(first->config.name, "Shared");
    EXPECT_EQ(second->config.name, "Named");
    EXPECT_EQ(first->config.loader, Loader::Fabric);
    EXPECT_EQ(first->config.memory_mb, 2048U);
    // JVM arguments from an archive are not taken over into the new instance's settings. They stay
    // readable in the returned manifest, so a caller can still show them.
    EXPECT_TRUE(first->config.jvm_args.empty());
    EXPECT_EQ(first->manifest.jvm_args, std::vector<std::string> { "-Xmx1G" });
    // Just mods/a.jar with its 3 bytes counts. The manifest, the folder entry and the two names
    // that differ from the launcher's own files only by case do not.
    EXPECT_EQ(first->files, 1U);
    EXPECT_EQ(first->bytes, 3U);

    auto const folder = instances / first->config.id;
    EXPECT_EQ(read_file(folder / "mods/a.jar"), "jar");
    EXPECT_FALSE(fs::exists(folder / "Orvane-Instance.json"));
    EXPECT_FALSE(fs::exists(folder / "INSTANCE.JSON"));
    auto const stored = read_instance_config(folder);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, first->config);
}

// A FAT32 driver over FUSE answers the rename of a folder with success and leaves it empty: the import used to
// answer success with an empty instance. The instance is read again under its id; what does not hold all that was
// written is taken away and the import fails, so nothing is listed.
TEST(InstanceArchiveImport, AnInstanceTheDiskEmptiedInItsRenameIsRefused)
{
    orvane::testing::TempDir temp;
    auto const archive = temp.path() / "world.zip";
    orvane::testing::write_zip(archive, { { "orvane-instance.json", manifest_json() },
                                          { "mods/a.jar", "jar" },
                                          { "saves/world/level.dat", "level" } });
    auto const instances = temp.path() / "instances";
    {
        // Renames are emptied only within this block. The same archive imports after it, which
        // shows that the refusal came from the rename and not from the archive.
        orvane::testing::EmptyingRenames const emptying(instances);
        auto const imported = import_instance_archive(archive, instances, std::nullopt);
        ASSERT_FALSE(imported);
        EXPECT_THAT(imported.error().message(), HasSubstr("does not hold"));
        EXPECT_TRUE(fs::is_empty(instances));
    }
    auto const imported = import_instance_archive(archive, instances, std::nullopt);
    ASSERT_TRUE(imported) << imported.error().message();
    EXPECT_EQ(read_file(instances / imported->config.id / "saves/world/level.dat"), "level");
}

TEST(InstanceArchiveImport, MapsLoaderAndMemoryAndRefusesNewerFormats)
{
    struct Case {
        std::uint32_t format;
        std::string loader;
        std::uint32_t memory;
        std::optional<Loader> loader_kind; // None: refused.
        // The memory expected after the import has brought the manifest's value into 512 to 65536
        // MB: 256 rises to 512, 4294967295 falls to 65536, and 4096 stays. The refused case does
        // not use it.
        std::uint32_t memory_mb;
    };
    // Loader names match in any case, and an unknown one such as liteloader becomes Vanilla
    // instead of failing. Format 0 is still accepted; format 2 is the first one refused.
    std::vector<Case> const cases {
        { 1, "FABRIC", 4096, Loader::Fabric, 4096 },
        { 1, "liteloader", 256, Loader::Vanilla, 512 },
        { 0, "NeoForge", 1024, Loader::NeoForge, 1024 },
        { 1, "fabric", 4294967295U, Loader::Fabric, 65536 },
        { 2, "fabric", 2048, std::nullopt, 0 },
    };
    for (auto const& c : cases) {
        orvane::testing::TempDir temp;
        auto const archive = temp.path() / "a.zip";
        orvane::testing::write_zip(archive, { { "orvane-instance.json", fmt_manifest(c.format, c.loader, c.memory, "") } });
        // Inspecting also succeeds for format 2, so a newer archive can still be shown to the
        // player. Only the import refuses it.
        auto const inspected = inspect_instance_archive(archive);
        ASSERT_TRUE(inspected) << c.loader;
        EXPECT_EQ(inspected->format, c.format);
        auto const imported = import_instance_archive(archive, temp.path() / "instances", std::nullopt);
        if (!c.loader_kind) {
            ASSERT_FALSE(imported);
            EXPECT_EQ(imported.error().kind(), ErrorKind::Unsupported);
            EXPECT_THAT(imported.error().message(),
                        HasSubstr("this archive was written by a newer launcher (format 2), update Orvane Launcher first"));
            // The refusal comes before even the instances folder is made. This holds as a check
            // because each case has a TempDir of its own.
            EXPECT_FALSE(fs::exists(temp.path() / "instances"));
            continue;
        }
        ASSERT_TRUE(imported) << c.loader << ": " << imported.error().message();
        EXPECT_EQ(imported->config.loader, *c.loader_kind) << c.loader;
        EXPECT_EQ(imported->config.memory_mb, c.memory_mb) << c.loader;
    }
}

TEST(InstanceArchiveImport, ReadsAnInstanceJsonAsTheManifestWhenItComesFirst)
{
    orvane::testing::TempDir temp;
    auto const archive = temp.path() / "plain.zip";
    // Both names are present and instance.json comes first, so it is the one read: the expected
    // name is "My World" and not "Shared".
    orvane::testing::write_zip(archive, { { "instance.json", write_instance_config(sample_config("old-id")) },
                                          { "orvane-instance.json", manifest_json() } });
    auto const manifest = inspect_instance_archive(archive);
    ASSERT_TRUE(manifest) << manifest.error().message();
    EXPECT_EQ(manifest->format, 1U);
    // An instance config has no launcher version or export time, so the version reads "unknown"
    // and the creation time stands in for the export time.
    EXPECT_EQ(manifest->app_version, "unknown");
    EXPECT_EQ(manifest->exported_at, "2026-01-02T03:04:05Z");
    EXPECT_EQ(manifest->name, "My World");
    EXPECT_EQ(manifest->loader, "fabric");

    auto const none = temp.path() / "none.zip";
    // A manifest in a subfolder does not count; it has to lie at the root of the archive.
    orvane::testing::write_zip(none, { { "sub/orvane-instance.json", manifest_json() } });
    auto const missing = inspect_instance_archive(none);
    ASSERT_FALSE(missing);
    EXPECT_THAT(missing.error().message(),
                HasSubstr("does not contain orvane-instance.json; it was probably not exported by this launcher"));
}

TEST(InstanceArchiveImport, RefusesHostileArchivesAndLeavesNothingBehind)
{
    struct Case {
        std::string label;
        std::vector<RawEntry> entries;
        ArchiveLimits limits;
        std::string message;
    };
    std::string const big(8192, 'x');
    // An empty limits entry means the defaults. In the total case a.bin uses 3000 of 5000 bytes,
    // so 2000 remain and b.bin with 3000 is refused; the manifest does not count towards the sum.
    // Some cases put a good file before the bad one, so the import has something to take back.
    std::vector<Case> const cases {
        { "parent", { { "../evil.txt", "evil", {} } }, {}, "../evil.txt" },
        { "absolute", { { "/abs.txt", "abs", {} } }, {}, "/abs.txt" },
        { "drive", { { "C:\\x.txt", "x", {} } }, {}, "C:\\x.txt" },
        { "empty name", { { "", "x", {} } }, {}, "invalid input" },
        { "duplicate", { { "mods/a.jar", "one", {} }, { "mods/a.jar", "two", {} } }, {}, "mods/a.jar" },
        { "over a folder", { { "mods", "file where a folder is", {} } }, {}, "mods" },
        { "right-to-left override",
          { { "mods/a.jar", "written before the bad name comes", {} }, { "config/\u202Egnp.exe", "x", {} } },
          {},
          "file name contains bidirectional override characters" },
        { "isolate",
          { { "\u2067config/a.txt", "x", {} } },
          {},
          "file name contains bidirectional override characters" },
        // The free-space check weighs the declared sizes, so no entry is read past its own, whatever the limits.
        { "holds more than it declares",
          { { "mods/a.jar", "written before the lying entry", {} }, { "big.bin", big, 1000 } },
          {},
          "the zip entry big.bin holds more than the 1000 bytes it declares" },
        { "declares nothing", { { "big.bin", big, 0 } }, {}, "the zip entry big.bin holds more than the 0 bytes it declares" },
        { "declared size",
          { { "big.bin", big, {} } },
          { .max_entry_bytes = 4096 },
          "big.bin exceeds the archive's remaining 4096 byte limit for this entry" },
        { "total",
          { { "a.bin", std::string(3000, 'a'), {} }, { "b.bin", std::string(3000, 'b'), {} } },
          { .max_total_bytes = 5000 },
          "b.bin exceeds the archive's remaining 2000 byte limit for this entry" },
    };
    for (auto const& c : cases) {
        orvane::testing::TempDir temp;
        auto const instances = temp.path() / "data" / "instances";
        // Made beforehand so that the folder is part of the recorded tree; otherwise an import
        // that merely created it would look like a leftover.
        fs::create_directories(instances);
        write_file(temp.path() / "data" / "keep.txt", "untouched");
        auto entries = c.entries;
        // A valid manifest goes first in each archive, so the import gets past reading it and
        // fails on the entry under test.
        entries.insert(entries.begin(), RawEntry { "orvane-instance.json", manifest_json(), {} });
        auto const archive = temp.path() / "hostile.zip";
        write_raw_zip(archive, entries);
        auto const before = tree(temp.path());

        auto const imported = import_instance_archive(archive, instances, std::nullopt, c.limits);
        ASSERT_FALSE(imported) << c.label;
        EXPECT_THAT(imported.error().message(), HasSubstr(c.message)) << c.label;
        EXPECT_EQ(tree(temp.path()), before) << c.label;
    }
}

// A 40 MB archive declaring 5 x 8 GiB used to be written until the disk was full. What the entries declare is now
// weighed against the free space before anything is written; the copy still holds each entry to its limit.
TEST(InstanceArchiveImport, AnArchiveLargerThanTheFreeSpaceIsRefusedBeforeAnythingIsWritten)
{
    orvane::testing::TempDir temp;
    auto const instances = temp.path() / "instances";
    auto const archive = temp.path() / "large.zip";
    write_raw_zip(archive, { { "orvane-instance.json", manifest_json(), {} },
                             { "saves/a.mca", std::string(1500, 'a'), {} },
                             { "saves/b.mca", std::string(1500, 'b'), {} } });

    std::vector<fs::path> asked;
    ArchiveLimits limits;
    // Stands in for the disk's real free space. fs::is_empty throws for a missing folder, so the
    // import must have made the instances folder before it asks. The answer of 2999 is one byte
    // short of the 2 x 1500 bytes the entries declare.
    limits.free_space = [&](fs::path const& folder) -> orvane::Result<std::uint64_t> {
        asked.push_back(folder);
        EXPECT_TRUE(fs::is_empty(folder)) << "written before the free space was asked";
        return 2999;
    };
    auto const refused = import_instance_archive(archive, instances, std::nullopt, limits);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), ErrorKind::Other);
    EXPECT_THAT(refused.error().message(), HasSubstr("not enough free space in " + instances.string()));
    EXPECT_EQ(asked, std::vector<fs::path> { instances });
    EXPECT_TRUE(fs::is_empty(instances));

    // Exactly 3000 bytes are enough, so the comparison allows equality and the manifest's own size
    // is not added to the need.
    limits.free_space = [](fs::path const&) -> orvane::Result<std::uint64_t> { return 3000; };
    auto const imported = import_instance_archive(archive, instances, std::nullopt, limits);
    ASSERT_TRUE(imported) << imported.error().message();
    EXPECT_EQ(imported->bytes, 3000U);
}

// A folder a process left half-way (it was killed while importing) is neither an instance for the listing nor kept
// at the next lone start; nothing else under the instances folder is touched, and a link is taken away only itself.
TEST(InstanceArchiveImport, UnfinishedInstancesAreNotListedAndGoAtTheNextStart)
{
    orvane::testing::TempDir temp;
    orvane::core::DataLayout const layout { temp.path() / "data" };
    auto const instances = layout.instances_dir();
    auto const unfinished = create_unfinished_instance_folders(instances, "Cut Off");
    ASSERT_TRUE(unfinished) << unfinished.error().message();
    write_file(unfinished->dir / "saves/world/region.mca", "half");
    // Gives the half-made folder a complete config, so the listing has to leave it out by its name
    // and not because the config is missing.
    ASSERT_TRUE(write_instance_config(unfinished->dir, sample_config(unfinished->id)));
    auto const kept = make_instance(instances / "kept-0000abcd");
    write_file(temp.path() / "outside/world.dat", "not the launcher's");
    fs::create_directory_symlink(temp.path() / "outside", instances / ".unfinished-linked-0000abcd");
    // An instance whose id begins as an unfinished folder's name does, set aside by a deletion a kill cut short: the
    // next start settles it, and the clean-up must not take it for one of its own.
    auto const set_aside = instances / ".unfinished-world-0000abcd.deleting-Ab12Cd";
    ASSERT_TRUE(write_instance_config(set_aside, sample_config("unfinished-world-0000abcd")));

    auto database = orvane::db::Database::open(layout.database_path());
    ASSERT_TRUE(database) << database.error().message();
    auto const listed = relist_instance_folders(layout, *database);
    ASSERT_TRUE(listed) << listed.error().message();
    // Only the kept instance counts. Listing has to run before the clean-up, or the number would
    // say nothing about how unfinished folders are treated.
    EXPECT_EQ(*listed, 1U);

    remove_unfinished_instance_folders(instances);
    EXPECT_FALSE(fs::exists(unfinished->dir));
    EXPECT_FALSE(fs::exists(instances / unfinished->id));
    // symlink_status looks at the link itself. A plain exists would follow it and report a link
    // that was left in place as gone if its target had been deleted.
    EXPECT_FALSE(fs::exists(fs::symlink_status(instances / ".unfinished-linked-0000abcd")));
    EXPECT_EQ(read_file(temp.path() / "outside/world.dat"), "not the launcher's");
    EXPECT_TRUE(read_instance_config(kept));
    EXPECT_TRUE(read_instance_config(set_aside));
}

TEST(InstanceArchiveImport, BoundsEntryCountAndManifestSize)
{
    orvane::testing::TempDir temp;
    auto const instances = temp.path() / "instances";
    // The manifest is one of the count, which is why the loop starts at 1: a count of 4 gives the
    // manifest and f1 to f3.
    auto const with_entries = [&](int count) {
        std::vector<std::pair<std::string, std::string>> entries { { "orvane-instance.json", manifest_json() } };
        for (int i = 1; i < count; ++i)
            entries.emplace_back("f" + std::to_string(i), "x");
        auto const file = temp.path() / ("n" + std::to_string(count) + ".zip");
        orvane::testing::write_zip(file, entries);
        return file;
    };
    ArchiveLimits const four_entries { .max_entries = 4 };
    // The limit is inclusive: four entries pass under a limit of four, and the fifth is refused.
    EXPECT_TRUE(import_instance_archive(with_entries(4), instances, std::nullopt, four_entries));
    auto const over = import_instance_archive(with_entries(5), instances, std::nullopt, four_entries);
    ASSERT_FALSE(over);
    EXPECT_THAT(over.error().message(), HasSubstr("the archive has more than 4 entries"));

    // White space after the JSON keeps it valid while the size reaches the limit exactly.
    auto const json = manifest_json();
    ArchiveLimits const manifest_limit { .max_manifest_bytes = json.size() + 10 };
    auto const exact = temp.path() / "exact.zip";
    orvane::testing::write_zip(exact, { { "orvane-instance.json", json + std::string(10, ' ') } });
    EXPECT_TRUE(inspect_instance_archive(exact, manifest_limit));
    // One byte more than the accepted archive. Padding with spaces leaves the JSON valid, so size
    // alone decides between the two.
    auto const larger = temp.path() / "larger.zip";
    orvane::testing::write_zip(larger, { { "orvane-instance.json", json + std::string(11, ' ') } });
    auto const refused = inspect_instance_archive(larger, manifest_limit);
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error().message(),
                HasSubstr("the archive manifest exceeds the " + std::to_string(json.size() + 10) + " byte limit"));

    auto const not_zip = temp.path() / "not.zip";
    write_file(not_zip, "plain text");
    auto const bad = inspect_instance_archive(not_zip);
    ASSERT_FALSE(bad);
    EXPECT_THAT(bad.error().message(), HasSubstr("is not a zip archive: "));
    // A file that cannot be found is an Io error, kept apart from a readable file that is no zip,
    // whose message says so.
    auto const absent = inspect_instance_archive(temp.path() / "absent.zip");
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().kind(), ErrorKind::Io);
}

TEST(InstanceArchiveRoundTrip, ModsConfigsAndAWorldArriveByteIdentical)
{
    orvane::testing::TempDir temp;
    auto const dir = make_instance(temp.path() / "one" / "instances" / "inst");
    std::string binary;
    // Gives repeatable data with line feeds, zeros and high bytes in it. The factor is odd, so
    // each run of 256 steps passes through all byte values; i = 1 gives 239. The largest product
    // is about 554 million and fits in an int.
    for (int i = 0; i < 70000; ++i)
        binary += static_cast<char>((i * 7919) & 0xFF);
    write_file(dir / "mods/sodium.jar", binary);
    write_file(dir / "config/sodium.properties", "a=1\n");
    write_file(dir / "saves/world/level.dat", binary.substr(100, 5000));
    write_file(dir / "saves/world/region/r.0.0.mca", binary + binary);
    fs::create_directories(dir / "resourcepacks");

    auto const archive = temp.path() / "pack.zip";
    auto const exported = export_instance_archive(dir, archive, "1.0.0");
    ASSERT_TRUE(exported) << exported.error().message();
    auto const imported = import_instance_archive(archive, temp.path() / "two" / "instances", std::nullopt);
    ASSERT_TRUE(imported) << imported.error().message();
    EXPECT_EQ(imported->files, exported->files);
    EXPECT_EQ(imported->bytes, exported->bytes);

    auto expected = tree(dir);
    // The two configs differ by design, since the import gives the instance a new id and takes its
    // name and settings from the manifest.
    expected.erase("instance.json");
    expected.erase("resourcepacks"); // Folder entries are not made; the standard folders are.
    auto actual = tree(temp.path() / "two" / "instances" / imported->config.id);
    // These are made by the import itself. Erasing removes just the folder's own key, so an
    // unexpected file below one of them would still make the comparison fail; a name that is
    // absent is no error.
    for (auto const* made : { "instance.json", "resourcepacks", "shaderpacks", "logs", "datapacks" })
        actual.erase(made);
    EXPECT_EQ(actual, expected);
}
