// Modpack manifests, the path rules of every path a pack names, the checks of its download sources, and the
// bounded reads of pack archives, hostile ones included.
#include "file_text.hpp"
#include "temp_dir.hpp"
#include "zip_writer.hpp"

#include <orvane/core/error.hpp>
#include <orvane/mods/modpack.hpp>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <filesystem>
#include <set>
#include <string>

namespace orvane::mods {
namespace {

namespace fs = std::filesystem;
using core::ErrorKind;
using testing::TempDir;
using testing::write_text;
using testing::write_zip;

// Gathers folders as well as files, relative to `root` and with forward slashes, so a lone
// `config/a.txt` yields both "config" and "config/a.txt". The set sorts the names, which keeps
// comparisons independent of the unspecified order of the directory walk.
std::set<std::string> listing(fs::path const& root)
{
    std::set<std::string> names;
    for (auto const& entry : fs::recursive_directory_iterator(root))
        names.insert(fs::relative(entry.path(), root).generic_string());
    return names;
}

// Runs the shape faults through `reject_instance_metadata` too, which pins that this one call
// applies the general path rules as well as the metadata rule. `validate_pack_path` is called
// directly just for the length limit at the end.
TEST(PackPaths, EveryPathOfAPackPassesTheShapeAndNameRules)
{
    struct Case {
        std::string path;
        // No kind means the path must be accepted.
        std::optional<ErrorKind> kind;
        // Left empty where only the kind is pinned; the text is then not compared.
        std::string message;
    };
    // A malformed path gives PathTraversal, a well-formed one with a forbidden name InvalidInput.
    // The metadata rule ignores letter case and looks at the top component: "instance.json.tmp/x"
    // is refused, while "saves/instance.json" and "instance.jsonl" pass.
    Case const cases[] = {
        { "mods/a.jar", std::nullopt, "" },
        { "saves/instance.json", std::nullopt, "" },
        { "config/sub/x.toml", std::nullopt, "" },
        { "mods//a.jar", ErrorKind::PathTraversal, "" },
        { "mods/a.jar/", ErrorKind::PathTraversal, "" },
        { "./a.jar", ErrorKind::PathTraversal, "" },
        { "../a.jar", ErrorKind::PathTraversal, "" },
        { "/mods/a.jar", ErrorKind::PathTraversal, "" },
        { "mods\\a.jar", ErrorKind::PathTraversal, "" },
        { "C:/a.jar", ErrorKind::PathTraversal, "" },
        { "mods/a\x01.jar", ErrorKind::PathTraversal, "" },
        { "mods/a\xC2\x85.jar", ErrorKind::PathTraversal, "" },
        { std::string(1025, 'a'), ErrorKind::PathTraversal, "" },
        { "", ErrorKind::PathTraversal, "" },
        { "Instance.JSON", ErrorKind::InvalidInput, "a modpack cannot replace launcher instance metadata" },
        { "instance.json.tmp/x", ErrorKind::InvalidInput, "a modpack cannot replace launcher instance metadata" },
        { "INSTANCE.json.x7Qa2b.tmp", ErrorKind::InvalidInput, "a modpack cannot replace launcher instance metadata" },
        { "instance.jsonl", std::nullopt, "" },
        { "mods/a.jar.", ErrorKind::InvalidInput, "" },
        // Shows as config/exe.png.
        { "config/\u202Egnp.exe", ErrorKind::InvalidInput, "file name contains bidirectional override characters" },
        { "\u2067config/a.txt", ErrorKind::InvalidInput, "file name contains bidirectional override characters" },
    };
    for (auto const& c : cases) {
        // Cut to 40 bytes so that the 1025-byte path does not flood a failure message.
        SCOPED_TRACE(c.path.substr(0, 40));
        auto const checked = reject_instance_metadata(c.path);
        if (!c.kind) {
            EXPECT_TRUE(checked.has_value());
            continue;
        }
        // Reading `error()` needs a failed result, so a wrongly accepted path ends the test here
        // instead of reaching the lines below.
        ASSERT_FALSE(checked.has_value());
        EXPECT_EQ(checked.error().kind(), *c.kind);
        if (!c.message.empty()) {
            EXPECT_EQ(checked.error().text(), c.message);
        }
    }
    // 1024 bytes is the longest path; its parts stay within the file-name limit.
    std::string longest;
    // Each round adds 101 bytes, a 100-byte folder name and its slash. Ten rounds give 1010 bytes;
    // an eleventh would make 1111, so the loop stops there.
    while (longest.size() + 101 <= 1024)
        longest += std::string(100, 'a') + "/";
    // Fills up with a 14-byte file name, 1010 + 14 = 1024. One byte more would break the limit, as
    // the 1025-byte case above shows.
    longest += std::string(1024 - longest.size(), 'b');
    EXPECT_TRUE(validate_pack_path(longest));
}

// Pins that hosts are compared whole: a subdomain of an allowed host is refused, and so are user
// info and a port other than 443, while a spelled-out 443 passes.
TEST(PackSources, OnlyHttpsOnTheFixedHostsWithASha1)
{
    // Upper-case digits here and the lower-case `f` row below show that either letter case is
    // accepted; the `g` row has the right length but is no hexadecimal digit.
    std::string const sha1(40, 'A');
    struct Case {
        std::string url;
        std::optional<std::string> sha1;
        std::string error;
    };
    Case const cases[] = {
        { "https://cdn.modrinth.com/data/a.jar", sha1, "" },
        { "https://cdn.modrinth.com:443/data/a.jar", sha1, "" },
        { "https://github.com/x/y/releases/a.jar", sha1, "" },
        { "https://raw.githubusercontent.com/x/a.jar", std::string(40, 'f'), "" },
        { "http://cdn.modrinth.com/a.jar", sha1, "mods/a.jar uses a download source that is not allowed" },
        { "https://cdn.modrinth.com:8443/a.jar", sha1, "mods/a.jar uses a download source that is not allowed" },
        { "https://u:p@cdn.modrinth.com/a.jar", sha1, "mods/a.jar uses a download source that is not allowed" },
        { "https://evil.cdn.modrinth.com/a.jar", sha1, "mods/a.jar uses a download source that is not allowed" },
        { "https://example.com/a.jar", sha1, "mods/a.jar uses a download source that is not allowed" },
        { "not a url", sha1, "mods/a.jar uses a download source that is not allowed" },
        { "https://cdn.modrinth.com/a.jar", std::string(39, 'a'), "mods/a.jar must declare a valid SHA-1 checksum" },
        { "https://cdn.modrinth.com/a.jar", std::string(41, 'a'), "mods/a.jar must declare a valid SHA-1 checksum" },
        { "https://cdn.modrinth.com/a.jar", std::string(39, 'a') + "g", "mods/a.jar must declare a valid SHA-1 checksum" },
        { "https://cdn.modrinth.com/a.jar", std::nullopt, "mods/a.jar must declare a valid SHA-1 checksum" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.url);
        auto const checked = validate_pack_file("mods/a.jar", c.url, c.sha1);
        // The conditional in the last branch turns a wrongly accepted source into an empty text,
        // so it shows up as a mismatch rather than as a read of an error that is not there.
        if (c.error.empty())
            EXPECT_TRUE(checked.has_value());
        else
            EXPECT_EQ(checked ? "" : checked.error().text(), c.error);
    }
}

// Both files of the pack can be at fault, so the path in the message tells which one stopped the
// check. Files are taken in order: `mods/b.jar` is named only once `mods/a.jar` has passed.
TEST(PackSources, CatalogueEntriesNeedPlainIdsAndTheFirstFaultDecides)
{
    // The first file carries identifiers and no address, so the identifiers decide its fate. The
    // second has a plain http address and fails in each pack built here.
    auto const pack_with = [](std::optional<std::string> project, std::optional<std::string> version) {
        Modpack pack;
        pack.files.push_back({ .path = "mods/a.jar", .project_id = std::move(project), .version_id = std::move(version) });
        pack.files.push_back({ .path = "mods/b.jar", .url = "http://example.com/b.jar" });
        return pack;
    };
    // An error about `mods/b.jar` is the proof that a 64-character project and a mixed-case
    // version were accepted for `mods/a.jar`.
    EXPECT_EQ(validate_pack_mod(pack_with(std::string(64, 'a'), "AbC12345")).error().text(),
              "mods/b.jar uses a download source that is not allowed");
    // In turn: one character past the 64 allowed, an empty project, a missing one, a hyphen, and
    // an underscore in the version with a good project, so both identifiers are shown to be
    // checked.
    for (auto const& [project, version] : std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> {
             { std::string(65, 'a'), "abc" }, { "", "abc" }, { std::nullopt, "abc" }, { "ab-c", "abc" }, { "abc", "a_b" } }) {
        SCOPED_TRACE(project.value_or("(none)"));
        auto const checked = validate_pack_mod(pack_with(project, version));
        ASSERT_FALSE(checked.has_value());
        EXPECT_EQ(checked.error().text(), "mods/a.jar needs valid Modrinth project and version identifiers");
    }
    // With no files there is no source to refuse.
    EXPECT_TRUE(validate_pack_mod(Modpack {}).has_value());
}

// The first component is compared whole and with its letter case: "Mods" and "shaderpack" name no
// kind. A bare "mods" counts without a slash after it, and deeper folders do not change the
// answer.
TEST(PackPaths, TheTopFolderNamesTheContentKind)
{
    EXPECT_EQ(split_pack_path("mods/sodium.jar"), ContentKind::Mod);
    EXPECT_EQ(split_pack_path("mods/sub/a.jar"), ContentKind::Mod);
    EXPECT_EQ(split_pack_path("mods"), ContentKind::Mod);
    EXPECT_EQ(split_pack_path("shaderpacks/x.zip"), ContentKind::Shader);
    EXPECT_EQ(split_pack_path("config/a.txt"), std::nullopt);
    EXPECT_EQ(split_pack_path("Mods/a.jar"), std::nullopt);
    EXPECT_EQ(split_pack_path("shaderpack/x.zip"), std::nullopt);
}

TEST(PackManifests, ModrinthIndexReadsIntoAPack)
{
    // The index has no `name`, several downloads, and both `forge` and `fabric-loader`. The checks
    // below pin the choices: `versionId` stands in for the name, the first download is kept,
    // fabric wins over forge, and the unknown dependency is ignored.
    auto const pack = parse_mrpack_index(R"({"formatVersion":1,"game":"minecraft","versionId":"2.1","summary":"s",
        "files":[{"path":"mods/a.jar","hashes":{"sha1":"ab","sha512":"cd"},"downloads":["https://cdn.modrinth.com/a","https://x"],"fileSize":7},
                 {"path":"config/b.txt"}],
        "dependencies":{"minecraft":"1.21.1","forge":"47","fabric-loader":"0.16.5","other":"x"}})");
    ASSERT_TRUE(pack.has_value()) << pack.error().text();
    EXPECT_EQ(pack->name, "2.1");
    EXPECT_EQ(pack->mc_version, "1.21.1");
    EXPECT_EQ(pack->loader, "fabric");
    EXPECT_EQ(pack->loader_version, "0.16.5");
    EXPECT_EQ(pack->source, "mrpack");
    ASSERT_EQ(pack->files.size(), 2U);
    // Filled by position, so the order of the fields matters: path, SHA-1, address, project,
    // version, size, SHA-512. The two-letter digests come through unchanged, since parsing does
    // not judge their form; `validate_pack_file` does that for SHA-1.
    EXPECT_EQ(pack->files[0],
              (PackFile { "mods/a.jar", "ab", "https://cdn.modrinth.com/a", std::nullopt, std::nullopt, 7, "cd" }));
    EXPECT_EQ(pack->files[1], (PackFile { .path = "config/b.txt" }));

    struct Case {
        std::string text;
        ErrorKind kind;
        std::string message;
    };
    // A missing `formatVersion` reads as 0 and is refused as such. A missing `game` is no fault,
    // as the third row gets past it to the Minecraft version, but a given one must match in letter
    // case. File paths are already checked while parsing.
    Case const faults[] = {
        { R"({"dependencies":{"minecraft":"1"}})", ErrorKind::Unsupported, "mrpack format version 0" },
        { R"({"formatVersion":1,"game":"Minecraft","dependencies":{"minecraft":"1"}})", ErrorKind::Unsupported,
          "pack game: Minecraft" },
        { R"({"formatVersion":1,"dependencies":{}})", ErrorKind::InvalidInput,
          "the pack does not declare a Minecraft version" },
        { R"({"formatVersion":1,"name":"a","name":"b"})", ErrorKind::InvalidInput, "" },
        { R"({"formatVersion":1,"dependencies":{"minecraft":"1"},"files":[{"path":"Instance.json"}]})",
          ErrorKind::InvalidInput, "a modpack cannot replace launcher instance metadata" },
    };
    for (auto const& c : faults) {
        SCOPED_TRACE(c.text);
        auto const read = parse_mrpack_index(c.text);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().kind(), c.kind);
        // For the duplicate key only a part of the text is looked for, so the wording around it
        // may change without breaking this test.
        if (!c.message.empty())
            EXPECT_EQ(read.error().text(), c.message);
        else
            EXPECT_NE(read.error().text().find("duplicate field `name`"), std::string::npos) << read.error().text();
    }
}

TEST(PackManifests, OwnManifestIsReadAsFormatOneFromThisLauncherAndWrittenWithEveryKey)
{
    // The 7 and the "x" differ from what must come out, so the checks below show that both values
    // are replaced rather than read.
    auto const pack = parse_modpack_manifest(R"({"format":7,"source":"x","mcVersion":"1.20.1","loader":"fabric"})");
    ASSERT_TRUE(pack.has_value());
    EXPECT_EQ(pack->format, 1U);
    EXPECT_EQ(pack->source, "orvane");
    auto const text = write_modpack_manifest(*pack);
    // An absent value is written as an explicit null instead of being left out. The search text
    // includes the single space after the colon, so it also depends on how the JSON is laid out.
    EXPECT_NE(text.find("\"loaderVersion\": null"), std::string::npos) << text;
    EXPECT_EQ(parse_modpack_manifest(text), pack);
}

// Gives each test its own temporary folder. `temp` must stay the first member: the initialisers of
// `archive` and `instance` read it, and members are initialised in the order of their declaration.
struct PackArchives : ::testing::Test {
    TempDir temp;
    fs::path archive = temp.path() / "pack.zip";
    fs::path instance = temp.path() / "instance";
    // Creates the instance folder only; `archive` is just a path until a test writes it.
    void SetUp() override { fs::create_directories(instance); }
};

TEST_F(PackArchives, OpenReadsEitherManifestPreferringTheOwn)
{
    auto const own = R"({"name":"own","mcVersion":"1.20.1","loader":"vanilla"})";
    auto const index = R"({"formatVersion":1,"name":"mr","dependencies":{"minecraft":"1.21"}})";
    // The index comes first in the archive, so choosing the other manifest cannot be a matter of
    // entry order.
    write_zip(archive, { { "modrinth.index.json", index }, { "orvane-modpack.json", own } });
    auto opened = open_modpack_archive(archive);
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    EXPECT_EQ(opened->pack.name, "own");
    // With the launcher's own manifest the overrides lie at the root of the archive, hence the
    // empty prefix; with a Modrinth index they lie under `overrides/`.
    EXPECT_EQ(opened->overrides_prefix, "");

    write_zip(archive, { { "modrinth.index.json", index } });
    opened = open_modpack_archive(archive);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->pack.name, "mr");
    EXPECT_EQ(opened->overrides_prefix, "overrides/");

    // Two near misses: the right name inside a folder, and the right name in other letter case. A
    // manifest counts only at the root and under its exact name.
    write_zip(archive, { { "sub/modrinth.index.json", index }, { "Orvane-Modpack.json", own } });
    EXPECT_EQ(open_modpack_archive(archive).error().text(),
              "not a modpack: no orvane-modpack.json or modrinth.index.json inside");

    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the archive is opened below.
    std::ofstream(archive, std::ios::trunc) << "not a zip";
    auto const plain = open_modpack_archive(archive);
    ASSERT_FALSE(plain.has_value());
    EXPECT_TRUE(plain.error().text().starts_with("this file is not a zip archive: ")) << plain.error().text();
}

TEST_F(PackArchives, EntryCountIsBoundedAtTheLimit)
{
    // Three entries are still allowed and the fourth is refused. The count covers the whole
    // archive, the manifest and the stray `c` outside `overrides/` included.
    core::UnpackLimits const limits { .max_entries = 3 };
    auto const index = R"({"formatVersion":1,"dependencies":{"minecraft":"1.21"}})";
    write_zip(archive, { { "modrinth.index.json", index }, { "overrides/a", "a" }, { "overrides/b", "b" } });
    EXPECT_TRUE(open_modpack_archive(archive, limits).has_value());
    write_zip(archive, { { "modrinth.index.json", index }, { "overrides/a", "a" }, { "overrides/b", "b" }, { "c", "c" } });
    EXPECT_EQ(open_modpack_archive(archive, limits).error().text(), "this archive has too many entries to be a modpack");
    // Built by hand because the refused open yields no pack. It shows that `extract_overrides`
    // counts for itself and does not rely on an earlier open.
    auto const pack = PackArchive { Modpack {}, "overrides/" };
    EXPECT_EQ(extract_overrides(archive, pack, instance, limits).error().text(),
              "this archive has too many entries to be a modpack");
}

// The CRC-32 that zip records carry, worked out bit by bit without a table. Empty data skips the
// loop and gives ~0xFFFFFFFF = 0, the right value for the empty entries.
std::uint32_t crc32_of(std::string_view data)
{
    std::uint32_t crc = 0xFFFFFFFFU;
    for (char const c : data) {
        // Without the cast a negative `char` would be sign-extended: byte 0xC2 would become
        // 0xFFFFFFC2 and disturb the upper 24 bits.
        crc ^= static_cast<unsigned char>(c);
        // `0U - (crc & 1U)` is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is mixed in only when a one is shifted out.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1U) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
    return ~crc;
}

// Zip fields are little-endian whatever the host: 0x1234 is appended as 0x34, 0x12. Bits above the
// lower 16 are dropped silently.
void put16(std::string& out, std::uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xFFU));
    out.push_back(static_cast<char>((value >> 8U) & 0xFFU));
}

// Low half first, so 0x04034b50 comes out as the bytes 50 4B 03 04, which begin with "PK".
void put32(std::string& out, std::uint32_t value)
{
    put16(out, value & 0xFFFFU);
    put16(out, value >> 16U);
}

// A Modrinth pack of `entries` entries in all, the index and empty stored files, laid out byte by byte: a zip
// library adding 200,000 entries one at a time takes far longer.
void write_wide_pack(fs::path const& file, std::size_t entries)
{
    std::string const index = R"({"formatVersion":1,"dependencies":{"minecraft":"1.21"}})";
    std::string body;
    // Built in the same pass as `body`, because each directory record repeats the checksum, sizes
    // and name of its entry and points back to its offset.
    std::string directory;
    for (std::size_t i = 0; i < entries; ++i) {
        // The counter in the name keeps the entries distinct: `overrides/1`, `overrides/2` and so
        // on after the index.
        auto const name = i == 0 ? std::string(mrpack_index_entry) : fmt::format("overrides/{}", i);
        std::string_view const data = i == 0 ? std::string_view(index) : std::string_view();
        auto const crc = crc32_of(data);
        auto const size = static_cast<std::uint32_t>(data.size());
        // Must be taken before the header is appended, since the directory has to point at the
        // first byte of that header.
        auto const offset = static_cast<std::uint32_t>(body.size());
        put32(body, 0x04034b50U);
        put16(body, 20);
        put16(body, 0);
        put16(body, 0); // stored
        put32(body, 0); // no time stamp
        put32(body, crc);
        // Written twice, as compressed and as full size; for a stored entry the two are equal.
        put32(body, size);
        put32(body, size);
        put16(body, static_cast<std::uint32_t>(name.size()));
        put16(body, 0);
        body += name;
        body += data;
        put32(directory, 0x02014b50U);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, size);
        put32(directory, size);
        put16(directory, static_cast<std::uint32_t>(name.size()));
        put32(directory, 0); // extra and comment lengths
        put32(directory, 0); // disk, internal attributes
        put32(directory, 0); // external attributes
        put32(directory, offset);
        directory += name;
    }
    // 200,001 entries need the zip64 end records: the plain count field holds at most 65,535.
    auto const directory_offset = body.size();
    std::string end;
    put32(end, 0x06064b50U);
    // The length of this record without its first 12 bytes: 4 for the two versions, 8 for the disk
    // numbers and 32 for four 64-bit fields.
    put32(end, 44);
    put32(end, 0);
    put16(end, 45);
    put16(end, 45);
    put32(end, 0);
    put32(end, 0);
    // The counts, the size and the offset are 64 bits wide here, each written as its low half
    // followed by a zero high half. The count appears twice, for this disk and in total.
    put32(end, static_cast<std::uint32_t>(entries));
    put32(end, 0);
    put32(end, static_cast<std::uint32_t>(entries));
    put32(end, 0);
    put32(end, static_cast<std::uint32_t>(directory.size()));
    put32(end, 0);
    put32(end, static_cast<std::uint32_t>(directory_offset));
    put32(end, 0);
    put32(end, 0x07064b50U);
    put32(end, 0);
    // Where the zip64 end record starts: `end` is written right after `body` and `directory`, so
    // their sizes add up to its offset.
    put32(end, static_cast<std::uint32_t>(directory_offset + directory.size()));
    put32(end, 0);
    put32(end, 1);
    put32(end, 0x06054b50U);
    put32(end, 0);
    // The highest 16-bit value sends the reader to the zip64 record for the count. The size and
    // offset after it still fit 32 bits and are given as they are.
    put16(end, 0xFFFFU);
    put16(end, 0xFFFFU);
    put32(end, static_cast<std::uint32_t>(directory.size()));
    put32(end, static_cast<std::uint32_t>(directory_offset));
    put16(end, 0);
    // The order must be body, directory, end, or the offsets recorded above point to the wrong
    // place. Binary mode keeps newline translation from shifting them.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << body << directory << end;
}

// Passes no limits, so the defaults are what is tested here, on both sides of the boundary.
TEST_F(PackArchives, TheRealEntryLimitAdmitsTwoHundredThousand)
{
    write_wide_pack(archive, 200000);
    auto const opened = open_modpack_archive(archive);
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    write_wide_pack(archive, 200001);
    EXPECT_EQ(open_modpack_archive(archive).error().text(), "this archive has too many entries to be a modpack");
    // Uses the pack opened from the 200,000-entry archive on the larger one now standing at the
    // same path, so extraction is reached although opening refuses it.
    EXPECT_EQ(extract_overrides(archive, *opened, instance).error().text(),
              "this archive has too many entries to be a modpack");
    EXPECT_TRUE(fs::is_empty(instance));
}

TEST_F(PackArchives, OverridesCopyFromThePrefixAndSkipWhatIsFetched)
{
    write_zip(archive, { { "modrinth.index.json", "{}" }, { "overrides/", "" }, { "overrides/mods/x.jar", "x" },
                         { "overrides/config/a.txt", "a" }, { "readme.txt", "r" } });
    auto copied = extract_overrides(archive, PackArchive { Modpack {}, "overrides/" }, instance);
    ASSERT_TRUE(copied.has_value()) << copied.error().text();
    // Counts files, not folders: two were copied though the listing has four names. The prefix is
    // cut off on the way, and neither the entry for `overrides/` itself nor `readme.txt` beside it
    // is copied.
    EXPECT_EQ(*copied, 2U);
    EXPECT_EQ(listing(instance), (std::set<std::string> { "config", "config/a.txt", "mods", "mods/x.jar" }));

    // A fresh target, so the files of the first half cannot show up in the second listing.
    TempDir other;
    write_zip(archive, { { "orvane-modpack.json", "{}" }, { "mods/fetched.jar", "f" }, { "options.txt", "o" } });
    Modpack own;
    // Naming the file in the pack is what keeps it from being copied. With the empty prefix the
    // manifest lies among the overrides as well and is also skipped, which leaves one file of
    // three.
    own.files.push_back({ .path = "mods/fetched.jar" });
    copied = extract_overrides(archive, PackArchive { own, "" }, other.path());
    ASSERT_TRUE(copied.has_value());
    EXPECT_EQ(*copied, 1U);
    EXPECT_EQ(listing(other.path()), (std::set<std::string> { "options.txt" }));
}

TEST_F(PackArchives, HostileEntriesWriteNothingOutsideTheInstance)
{
    // The folder has to exist: otherwise a write to `../outside/x.txt` could fail merely for want
    // of it and the test would prove nothing.
    fs::create_directories(temp.path() / "outside");
    // Covers the whole temporary folder with the instance in it, so an entry that lands inside the
    // instance is noticed too.
    auto const before = listing(temp.path());
    for (auto const& name : { "../outside/x.txt", "/etc/x.txt", "mods/../../x.txt", "mods\\..\\x.txt", "Instance.json",
                              "C:/x.txt" }) {
        SCOPED_TRACE(name);
        // One name per archive, so that each has to be refused by itself and not because of a
        // neighbour.
        write_zip(archive, { { name, "evil" } });
        auto const copied = extract_overrides(archive, PackArchive { Modpack {}, "" }, instance);
        EXPECT_FALSE(copied.has_value());
        auto after = listing(temp.path());
        // The archive is written by the test itself, after the first snapshot. Erasing its name
        // from both sets leaves only what extraction could have added; erasing an absent name does
        // nothing.
        after.erase("pack.zip");
        auto expected = before;
        expected.erase("pack.zip");
        EXPECT_EQ(after, expected);
    }
    for (auto const& entry : fs::recursive_directory_iterator(temp.path()))
        EXPECT_FALSE(entry.is_symlink()) << entry.path();
}

// A bomb declares what it expands to: past either limit it is refused before a single file is written (a 37 MB
// pack used to write 8.5 GB before the refusal).
TEST_F(PackArchives, PacksPastTheLimitsAreRefusedBeforeAnythingIsWritten)
{
    // Both limits include their own value: 10 bytes in one file pass and 11 do not, 10 + 10 + 5 =
    // 25 in total pass and 10 + 10 + 6 = 26 do not.
    core::UnpackLimits const limits { .max_entries = 100, .max_entry_bytes = 10, .max_total_bytes = 25 };
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> entries;
        std::string refusal; // Empty: extracted.
    };
    Case const cases[] = {
        { "one file past the per-file limit",
          { { "a.txt", std::string(10, 'a') }, { "b.txt", std::string(11, 'b') } },
          "b.txt is larger than the per-file limit" },
        { "all files past the total",
          { { "a.txt", std::string(10, 'a') }, { "b.txt", std::string(10, 'b') }, { "c.txt", std::string(6, 'c') } },
          "the pack expands beyond the size limit" },
        { "the total reached exactly",
          { { "a.txt", std::string(10, 'a') }, { "b.txt", std::string(10, 'b') }, { "c.txt", std::string(5, 'c') } },
          "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A new target per case; files from an earlier one would spoil the check for an empty
        // folder.
        TempDir target;
        write_zip(archive, c.entries);
        auto const copied = extract_overrides(archive, PackArchive { Modpack {}, "" }, target.path(), limits);
        if (c.refusal.empty()) {
            EXPECT_EQ(copied, 3U);
            continue;
        }
        ASSERT_FALSE(copied.has_value());
        EXPECT_EQ(copied.error().text(), c.refusal);
        // In both refused cases `a.txt` comes first and fits, so an empty folder shows that the
        // sizes of the later entries were weighed before the first write.
        EXPECT_TRUE(fs::is_empty(target.path()));
    }
}

TEST_F(PackArchives, PlainArchivesFindTheirWrappingFolder)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> entries;
        std::optional<std::string> root;
    };
    // A root is found only when a single folder holds everything: one file beside it or a second
    // top folder rules it out. So does a lone `Mods/`, and a folder entry with nothing in it.
    Case const cases[] = {
        { { { "Pack/", "" }, { "Pack/mods/a.jar", "a" }, { "Pack/options.txt", "o" } }, "Pack/" },
        { { { "Pack/mods/a.jar", "a" }, { "readme.txt", "r" } }, std::nullopt },
        { { { "Mods/a.jar", "a" } }, std::nullopt },
        { { { "a/x", "a" }, { "b/y", "b" } }, std::nullopt },
        { { { "empty/", "" } }, std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.entries.front().first);
        write_zip(archive, c.entries);
        auto const root = find_archive_root(archive);
        // Two layers: the outer result says that the archive could be read, the inner optional
        // whether it has a wrapping folder. Having none is an answer, not an error.
        ASSERT_TRUE(root.has_value());
        EXPECT_EQ(*root, c.root);
    }
    write_zip(archive, { { "empty/", "" } });
    // Folder entries alone do not count as content; one file among them turns the answer to true.
    // A failed scan equals neither value and fails the check.
    EXPECT_EQ(scan_pack_entries(archive), false);
    write_zip(archive, { { "empty/", "" }, { "empty/x", "x" } });
    EXPECT_EQ(scan_pack_entries(archive), true);
}

TEST_F(PackArchives, OverrideWalkNeverFollowsLinks)
{
    write_text(instance / "config/a/b.json", "{}");
    write_text(instance / "config/top.toml", "x");
    write_text(temp.path() / "outside/secret.txt", "secret");
    fs::create_directory_symlink(temp.path() / "outside", instance / "config/away");
    // Points back to a folder above itself, so a walk that followed it would go round in circles.
    fs::create_directory_symlink(instance / "config", instance / "config/a/loop");
    fs::create_symlink(temp.path() / "outside/secret.txt", instance / "config/linked.txt");
    // Here the starting folder is itself a link, a case that checking only the entries found
    // during the walk would miss.
    fs::create_directory_symlink(temp.path() / "outside", instance / "defaultconfigs");

    // The walk appends to the list it is given, so this entry must survive. The added paths are
    // relative to the instance, not to the folder walked.
    std::vector<std::string> overrides { "options.txt" };
    collect_override_paths(instance / "config", instance, overrides);
    collect_override_paths(instance / "defaultconfigs", instance, overrides);
    collect_override_paths(instance / "missing", instance, overrides);
    // A directory walk has no fixed order, so the list is sorted before it is compared.
    std::ranges::sort(overrides);
    EXPECT_EQ(overrides, (std::vector<std::string> { "config/a/b.json", "config/top.toml", "options.txt" }));
}

TEST_F(PackArchives, OverrideWalkStopsAtItsBound)
{
    fs::create_directories(instance / "config/many");
    for (std::size_t i = 0; i < 10; ++i)
        write_text(instance / fmt::format("config/many/{}.txt", i), "");
    // Entries added before the walk count against the bound; the walk never grows the list past it.
    std::vector<std::string> overrides(max_collected_overrides - 3, "x");
    // Room is left for three entries while ten files wait: three are added and seven left out.
    collect_override_paths(instance / "config", instance, overrides);
    EXPECT_EQ(overrides.size(), max_collected_overrides);
    // Already five past the bound, where an unsigned "bound minus size" would wrap to a huge
    // number. The walk must neither add to such a list nor shorten it.
    std::vector<std::string> full(max_collected_overrides + 5, "x");
    collect_override_paths(instance / "config", instance, full);
    EXPECT_EQ(full.size(), max_collected_overrides + 5);
}

TEST_F(PackArchives, WrittenPackReadsBackWithEachFileOnceAndNothingLinked)
{
    write_text(instance / "mods/a.jar", "aaaa");
    write_text(instance / "options.txt", "fov:90");
    write_text(temp.path() / "outside/secret.txt", "secret");
    fs::create_symlink(temp.path() / "outside/secret.txt", instance / "servers.dat");
    fs::create_directory_symlink(temp.path() / "outside", instance / "config");
    // The overrides hold one good file twice, a missing one, a link, and a file reached through a
    // linked folder. Only `options.txt` may end up in the archive, and once.
    Modpack pack { .format = 1, .name = "P", .summary = "", .mc_version = "1.20.1", .loader = "fabric",
                   .loader_version = std::nullopt, .source = "orvane",
                   .files = { { .path = "mods/a.jar", .sha1 = std::nullopt, .url = std::nullopt,
                                .project_id = "p", .version_id = "v", .size = 4 } },
                   .overrides = { "options.txt", "options.txt", "gone.txt", "servers.dat", "config/secret.txt" } };
    // The folder `out` does not exist yet, so writing the archive has to create it.
    auto const dest = temp.path() / "out/pack.zip";
    auto const bytes = write_modpack_archive(dest, pack, instance);
    ASSERT_TRUE(bytes.has_value()) << bytes.error().text();
    // The manifest, the 4 bytes of `a.jar` and the 6 of `options.txt`. A second copy, or anything
    // read through a link, would raise the sum.
    EXPECT_EQ(*bytes, write_modpack_manifest(pack).size() + 4 + 6);
    EXPECT_FALSE(fs::exists(temp.path() / "out/pack.zip.part"));
    auto const opened = open_modpack_archive(dest);
    ASSERT_TRUE(opened.has_value()) << opened.error().text();
    EXPECT_EQ(opened->pack, pack);
    TempDir copy;
    // The catalogue file travels in the archive but is fetched, not copied, on import.
    EXPECT_EQ(extract_overrides(dest, *opened, copy.path()), 1U);
    EXPECT_EQ(listing(copy.path()), (std::set<std::string> { "options.txt" }));

    // A pack that breaks the path rules fails before the old archive is touched.
    auto broken = pack;
    // A name ending in a dot breaks the name rule, like "mods/a.jar." in the path cases above.
    broken.overrides.emplace_back("mods/bad.");
    EXPECT_FALSE(write_modpack_archive(dest, broken, instance).has_value());
    // Starts again from the good pack, so that the blank version is the only fault left. A single
    // space counts as no version.
    broken = pack;
    broken.mc_version = " ";
    EXPECT_EQ(write_modpack_archive(dest, broken, instance).error().text(), "the pack does not name a Minecraft version");
    // Neither failed write may have changed the archive from the first one, nor left a `.part`
    // file beside it.
    EXPECT_EQ(open_modpack_archive(dest)->pack, pack);
    EXPECT_FALSE(fs::exists(temp.path() / "out/pack.zip.part"));
}

} // namespace
} // namespace orvane::mods
