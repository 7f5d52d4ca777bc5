/*
 * Runs extract_natives on small zip archives written into a temporary data folder and inspects
 * what reaches the version's natives folder. Each test builds its archives with the fixture's
 * helper, extracts them for version 1.20.4, then checks the result's error kind and the files on
 * disk. Together they cover which entries are unpacked, which names are refused, the size limits,
 * and the marker that keeps a half-unpacked version from counting as installed. Several tests run
 * the extraction more than once on the same folder, so the order of steps inside a test matters.
 */
#include "temp_dir.hpp"
#include "temporary_files.hpp"
#include "zip_writer.hpp"

#include <orvane/core/file_io.hpp>
#include <orvane/core/error.hpp>
#include <orvane/minecraft/installed_versions.hpp>
#include <orvane/minecraft/natives.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

using namespace orvane;
using namespace orvane::minecraft;
namespace fs = std::filesystem;

namespace {

// Gives each test its own data folder. The members are initialised in declaration order, and each
// path is built from the one before it, so that order must stay.
class ExtractNativesTest : public ::testing::Test {
protected:
    orvane::testing::TempDir temp;
    core::DataLayout layout { temp.path() / "data" };
    fs::path natives = layout.versions_dir() / "1.20.4" / "natives";

    // Writes the zip where extract_natives looks for it, under the libraries folder, and returns
    // the artifact that names it. The path is moved into the artifact only after write_zip has
    // used it. The address is a filler, because the archive is already on disk.
    NativeArtifact archive(std::string path, std::vector<std::pair<std::string, std::string>> const& entries,
                           std::vector<std::string> exclude = {})
    {
        orvane::testing::write_zip(layout.libraries_dir() / path, entries);
        return { std::nullopt, std::move(path), "https://libraries.minecraft.net/x.jar", std::nullopt,
            std::move(exclude) };
    }
};

TEST_F(ExtractNativesTest, UnpacksEntriesButNotSignaturesOrExcludedPrefixes)
{
    fs::create_directories(natives);
    std::ofstream(natives / "liblwjgl.so") << "old content";
    // The signature folder is matched by exact case, so meta-inf/x.so is unpacked. The exclusion
    // "lib/" is a prefix with its slash: it drops lib/skip.so but leaves liblwjgl.so alone.
    auto const native = archive("org/lwjgl/lwjgl-natives-linux.jar",
                                { { "META-INF/", "" }, { "META-INF/MANIFEST.MF", "manifest" },
                                    { "meta-inf/x.so", "lower-case folder" }, { "lib/skip.so", "excluded" },
                                    { "liblwjgl.so", "new content" }, { "sub/", "" }, { "sub/a.so", "nested" } },
                                { "lib/" });
    ASSERT_TRUE(extract_natives(layout, "1.20.4", { native }));
    // A library from an earlier run is replaced, not kept.
    EXPECT_EQ(core::read_file_bytes(natives / "liblwjgl.so").value_or(""), "new content");
    EXPECT_EQ(core::read_file_bytes(natives / "sub" / "a.so").value_or(""), "nested");
    EXPECT_EQ(core::read_file_bytes(natives / "meta-inf" / "x.so").value_or(""), "lower-case folder");
    // Skipped entries must not even leave an empty folder behind.
    EXPECT_FALSE(fs::exists(natives / "META-INF"));
    EXPECT_FALSE(fs::exists(natives / "lib"));
}

TEST_F(ExtractNativesTest, EntryNamesCannotLeaveTheFolder)
{
    // The three names climb out directly, start at the root, and climb out after first entering a
    // subfolder. The last one shows that looking only at the start of a name would not be enough.
    for (std::string name : { "../escape.so", "/etc/escape.so", "sub/../../escape.so" }) {
        SCOPED_TRACE(name);
        auto const native = archive("evil.jar", { { "first.so", "kept" }, { name, "escaped" } });
        auto const result = extract_natives(layout, "1.20.4", { native });
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().kind(), core::ErrorKind::PathTraversal);
        EXPECT_FALSE(fs::exists(layout.versions_dir() / "1.20.4" / "escape.so"));
        EXPECT_FALSE(fs::exists(temp.path() / "escape.so"));
        EXPECT_TRUE(fs::exists(natives / "first.so")); // What came before the bad entry stays.
    }
}

TEST_F(ExtractNativesTest, ReportsMissingAndUnreadableArchives)
{
    // Nothing is written for this artifact, so its path leads to no file. That has its own error
    // kind, separate from a file that exists but is no archive.
    NativeArtifact const missing { std::nullopt, "org/missing.jar", "", std::nullopt, {} };
    auto const absent = extract_natives(layout, "1.20.4", { missing });
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().kind(), core::ErrorKind::NotFound);
    EXPECT_NE(absent.error().message().find("was not downloaded"), std::string::npos);

    // The fixture's archive helper is not used here, so the libraries folder has to be made by
    // hand.
    fs::create_directories(layout.libraries_dir());
    std::ofstream(layout.libraries_dir() / "garbage.jar") << "not a zip at all";
    auto const garbage = extract_natives(layout, "1.20.4", { { std::nullopt, "garbage.jar", "", std::nullopt, {} } });
    ASSERT_FALSE(garbage);
    EXPECT_EQ(garbage.error().kind(), core::ErrorKind::InvalidInput);
    EXPECT_NE(garbage.error().message().find("is not a readable archive"), std::string::npos);

    // No file stands at this path either, yet the answer is PathTraversal and not NotFound: the
    // path is judged before the file is looked for.
    auto const escaping = extract_natives(layout, "1.20.4", { { std::nullopt, "../outside.jar", "", std::nullopt, {} } });
    ASSERT_FALSE(escaping);
    EXPECT_EQ(escaping.error().kind(), core::ErrorKind::PathTraversal);
}

TEST_F(ExtractNativesTest, AFileInTheWayIsAnIoError)
{
    fs::create_directories(natives);
    std::ofstream(natives / "sub") << "a file where a folder goes";
    // Unpacking sub/a.so needs a folder named sub, which cannot be made while a plain file has
    // that name.
    auto const native = archive("n.jar", { { "sub/a.so", "nested" } });
    auto const result = extract_natives(layout, "1.20.4", { native });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), core::ErrorKind::Io);
}

// A run cut off mid-file (a kill, a full disk) must leave no short library under the name the game loads, and
// the version must not count as installed until a later run has unpacked everything.
TEST_F(ExtractNativesTest, OnlyWholeFilesReachTheirNamesAndACutOffRunLeavesTheVersionUninstalled)
{
    fs::create_directories(layout.versions_dir() / "1.20.4");
    std::ofstream(layout.versions_dir() / "1.20.4" / "1.20.4.json") << "{}"; // An earlier install's document.
    fs::create_directories(natives);
    std::ofstream(natives / "liblwjgl.so.AbC123.tmp") << "left by a killed run";
    // Confirms the starting point: the document alone makes the version count as installed, so the
    // later change to false comes from the cut-off run.
    ASSERT_TRUE(version_installed(layout, "1.20.4"));

    auto const good = archive("good.jar", { { "liblwjgl.so", "whole library" } });
    auto const broken = archive("broken.jar", { { "libopenal.so", std::string(300'000, 'x') } });
    // The 300,000-byte library passes this limit partway through being written, which stands in
    // for a run that stops mid-file.
    core::UnpackLimits const small { .max_entry_bytes = 100'000 };
    auto const cut = extract_natives(layout, "1.20.4", { good, broken }, small);
    ASSERT_FALSE(cut);
    // The first archive was finished before the second failed, and its library stays in place.
    EXPECT_EQ(core::read_file_bytes(natives / "liblwjgl.so").value_or(""), "whole library");
    EXPECT_FALSE(fs::exists(natives / "libopenal.so"));
    // Only the killed run's temporary stays: another program may still be writing it.
    EXPECT_EQ(orvane::testing::temporary_files_in(natives), std::vector<std::string> { "liblwjgl.so.AbC123.tmp" });
    // The document is still there, so something besides it has to record that the unpacking did
    // not finish.
    EXPECT_FALSE(version_installed(layout, "1.20.4"));

    // The same archives under the default limits complete the work, and the version counts as
    // installed again.
    ASSERT_TRUE(extract_natives(layout, "1.20.4", { good, broken }));
    EXPECT_EQ(fs::file_size(natives / "libopenal.so"), 300'000U);
    EXPECT_TRUE(version_installed(layout, "1.20.4"));
}

// A small archive must not fill the disk: each entry and the whole set are counted as they are written, whatever
// sizes the archive declares.
TEST_F(ExtractNativesTest, StopsAtTheEntryCountAndSizeLimits)
{
    auto const three = archive("three.jar", { { "a.so", std::string(40, 'a') }, { "b.so", std::string(40, 'b') },
                                              { "c.so", std::string(40, 'c') } });
    // A million zero bytes compress to very little, so the archive's own size says nothing about
    // what it expands to.
    auto const big = archive("big.jar", { { "big.so", std::string(1'000'000, '\0') } });
    struct Case {
        char const* what;
        core::UnpackLimits limits;
        std::vector<NativeArtifact> archives;
        std::string_view message;
        std::vector<std::string> written;
    };
    // Limits are inclusive: the last case writes 3 * 40 + 1,000,000 = 1,000,120 bytes, exactly its
    // total. It also holds four entries under a limit of three, so entries are counted per
    // archive. In the total case two files make 80 bytes and the third would make 120, over 100,
    // so only two remain. Too many entries are noticed before the first file is written.
    Case const cases[] = {
        { "entries", { .max_entries = 2 }, { three }, "has too many entries", {} },
        { "entry size", { .max_entry_bytes = 999'999 }, { three, big }, "big.so is larger than the per-file limit",
          { "a.so", "b.so", "c.so" } },
        { "total", { .max_total_bytes = 100 }, { three }, "expand beyond the size limit", { "a.so", "b.so" } },
        { "within", { .max_entries = 3, .max_entry_bytes = 1'000'000, .max_total_bytes = 1'000'120 }, { three, big },
          "", { "a.so", "b.so", "big.so", "c.so" } },
    };
    for (auto const& [what, limits, archives, message, written] : cases) {
        SCOPED_TRACE(what);
        // Files left by the previous case would otherwise show up in this one's list.
        fs::remove_all(natives);
        auto const result = extract_natives(layout, "1.20.4", archives, limits);
        if (message.empty()) {
            EXPECT_TRUE(result) << result.error().message();
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().kind(), core::ErrorKind::InvalidInput);
            EXPECT_NE(result.error().message().find(message), std::string::npos) << result.error().message();
        }
        std::vector<std::string> found;
        // The iterator throws when the folder does not exist, so the folder must be there even
        // when an archive is refused before any file is written.
        for (auto const& entry : fs::directory_iterator(natives))
            found.push_back(entry.path().filename().string());
        // Directory order is unspecified, so the names are sorted before they are compared.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, written);
    }
}

// The marker was opened with fopen("w"): a link another program put at its name had the file it led to emptied,
// or created where it pointed. The marker now replaces whatever stands at its name.
TEST_F(ExtractNativesTest, ALinkAtTheMarkersNameIsNeverWrittenThrough)
{
    auto const outside = temp.path() / "outside";
    std::ofstream(outside) << "the player's";
    auto const nowhere = temp.path() / "created-outside";
    // The marker stands beside the natives folder, not in it, so it never mixes with the
    // libraries.
    auto const marker = layout.versions_dir() / "1.20.4" / "natives.incomplete";
    fs::create_directories(marker.parent_path());
    auto const native = archive("n.jar", { { "a.so", "library" } });
    // One link leads to an existing file, which must keep its content, and the other to a path
    // that must not come into being.
    for (auto const& target : { outside, nowhere }) {
        SCOPED_TRACE(target.filename().string());
        fs::create_symlink(target, marker);
        ASSERT_TRUE(extract_natives(layout, "1.20.4", { native }));
        // symlink_status looks at the link itself. A plain exists would follow it and answer false
        // for a dangling link that was still there. The marker must also be gone for the next
        // round to create its own link.
        EXPECT_FALSE(fs::exists(fs::symlink_status(marker)));
    }
    EXPECT_EQ(core::read_file_bytes(outside).value_or(""), "the player's");
    EXPECT_FALSE(fs::exists(nowhere));
    EXPECT_EQ(core::read_file_bytes(natives / "a.so").value_or(""), "library");
}

TEST_F(ExtractNativesTest, AVersionIdMustBeOneName)
{
    // The id is refused even with no archives to unpack, so the check does not depend on reaching
    // an entry.
    auto const result = extract_natives(layout, "../1.20.4", {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), core::ErrorKind::PathTraversal);
    EXPECT_FALSE(fs::exists(layout.root / "minecraft" / "1.20.4"));
}

} // namespace
